#include "engine/mapper_rules.h"

int ruleNumber = 0;

namespace {

const char lineBreaks[] = "\r\n";

}  // namespace

int InCharSet(const char* set, char c) {
    for (; *set != '\0'; ++set) {
        if (*set == c) return 1;
    }
    return 0;
}

void SkipCharSet(const char*& cursor, const char* set, char** dest) {
    while (InCharSet(set, *cursor)) {
        if (dest != nullptr) *(*dest)++ = *cursor;
        ++cursor;
    }
}

void SkipToCharSet(const char*& cursor, const char* set, char** dest) {
    while (*cursor != '\0' && !InCharSet(set, *cursor)) {
        if (dest != nullptr) *(*dest)++ = *cursor;
        ++cursor;
    }
}

RuleResult RuleReader(ptrdiff_t& firstLength, const char*& firstStart, ptrdiff_t& secondLength,
                      const char*& secondStart, const char*& cursor) {
    // Only at the very top of the text can the cursor stand on a line break; after every
    // line the breaks that follow it are skipped at once.
    SkipCharSet(cursor, lineBreaks);
    bool holdsFirstLine = false;
    for (;;) {
        if (*cursor == '\0') return holdsFirstLine ? CorruptRule : EndOfRules;
        if (*cursor == ' ') {
            // A comment line; between the two lines of a rule it leaves the rule incomplete.
            if (holdsFirstLine) return CorruptRule;
            SkipToCharSet(cursor, lineBreaks);
            SkipCharSet(cursor, lineBreaks);
            continue;
        }
        const char* lineStart = cursor;
        SkipToCharSet(cursor, lineBreaks);
        const char* valueEnd = cursor;
        while (valueEnd > lineStart && valueEnd[-1] == ' ') --valueEnd;
        SkipCharSet(cursor, lineBreaks);
        if (holdsFirstLine) {
            secondStart = lineStart;
            secondLength = valueEnd - lineStart;
            return RuleFound;
        }
        firstStart = lineStart;
        firstLength = valueEnd - lineStart;
        holdsFirstLine = true;
        ++ruleNumber;
    }
}
