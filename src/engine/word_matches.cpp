#include "engine/word_matches.h"

FoundMatch FirstWordMatch(const RuleMatcher& matcher, const char* start, const char* at,
                          const char* end) {
    const TriePaths& trie = matcher.wordPaths.trie;
    FoundMatch allowed{nullptr, noRule};
    uint32_t node = 0;
    for (const char* next = at; next < end;) {
        node = TrieChild(trie, node, matcher.classOf[static_cast<unsigned char>(*next++)]);
        if (node == 0) break;
        const uint32_t rule = trie.matchRule[node];
        if (rule < allowed.rule && !RefusedInWords(matcher.wordPaths, rule, start, at, next, end)) {
            allowed = {next, rule};
        }
    }
    return allowed;
}
