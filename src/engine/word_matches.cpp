#include "engine/word_matches.h"

FoundMatch FirstWordMatch(const RuleMatcher& matcher, const char* start, const char* at,
                          const char* end) {
    const TriePaths& trie = matcher.wordPaths.trie;
    FoundMatch allowed{nullptr, noRule};
    // The first step, which has the most children to choose among, is a table's.
    uint32_t node = 0;
    for (const char* next = at; next < end;) {
        const auto byte = static_cast<unsigned char>(*next++);
        node = node == 0 ? matcher.wordPaths.firstNodeOf[byte]
                         : TrieChild(trie, node, matcher.classOf[byte]);
        if (node == 0) break;
        const uint32_t rule = trie.matchRule[node];
        if (rule < allowed.rule && !RefusedInWords(matcher.wordPaths, rule, start, at, next, end)) {
            allowed = {next, rule};
        }
    }
    return allowed;
}
