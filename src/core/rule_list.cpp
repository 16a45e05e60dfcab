/*
 * Calls RuleReader until it finds no further complete rule, keeping pointers to the lines rather
 * than copies, so the mapper text must outlive the list.
 */
#include "rule_list.h"

#include "mapper_rules.h"

int ReadRuleList(RuleList& list, int direction, const char* mapperText) {
    // The array keeps its size, so reading into the same list again reuses it.
    list.count = 0;
    list.corruptRule = 0;
    ruleNumber = 0;
    const char* cursor = mapperText;
    for (;;) {
        ptrdiff_t firstLength = 0, secondLength = 0;
        const char* firstStart = nullptr;
        const char* secondStart = nullptr;
        RuleResult result = RuleReader(firstLength, firstStart, secondLength, secondStart, cursor);
        if (result != RuleFound) {
            list.corruptRule = result == CorruptRule ? ruleNumber : 0;
            list.textEnd = cursor;
            return 1;
        }
        // The list doubles, so a mapper of n rules costs about log n requests.
        size_t used = static_cast<size_t>(list.count);
        // With 64 rules stored, the 65th requests 128 places; if that is refused, `count` still
        // covers the 64 and `textEnd` is left unset.
        if (used == list.rules.Size() && !list.rules.Resize(used == 0 ? 64 : 2 * used)) return 0;
        Rule& rule = list.rules[used];
        rule.search = direction ? firstStart : secondStart;
        rule.searchLength = direction ? firstLength : secondLength;
        rule.replacement = direction ? secondStart : firstStart;
        rule.replacementLength = direction ? secondLength : firstLength;
        ++list.count;
    }
}
