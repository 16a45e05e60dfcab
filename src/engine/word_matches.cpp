#include "engine/word_matches.h"

namespace {

// Goes down the trie from `node` as the target goes on from `next`, and gives the first rule
// in file order whose match from `at` whole words allow among those that end on the way, if it
// comes before `allowed`'s.
FoundMatch FirstAllowedBelow(const RuleMatcher& matcher, uint32_t node, const char* start,
                             const char* at, const char* next, const char* end,
                             FoundMatch allowed) {
    const TriePaths& trie = matcher.wordPaths.trie;
    while (next < end) {
        const auto byte = static_cast<unsigned char>(*next++);
        // The first step, which has the most children to choose among, is a table's.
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

}  // namespace

FoundMatch FirstWordMatch(const RuleMatcher& matcher, uint32_t refused, bool refusedAtStart,
                          const char* start, const char* at, const char* refusedEnd,
                          const char* end) {
    const WordPaths& words = matcher.wordPaths;
    if (refusedAtStart || (words.edges[refused] & endsBeyondAscii) != 0) {
        return FirstAllowedBelow(matcher, 0, start, at, at, end, {nullptr, noRule});
    }
    const WordRivals& rivals = words.rivals[refused];
    FoundMatch allowed{nullptr, noRule};
    if (rivals.shorterRule != noRule) allowed = {at + rivals.shorterLength, rivals.shorterRule};
    if ((words.edges[refused] & longerLines) == 0 || refusedEnd == end) return allowed;
    const ByteClass next = matcher.classOf[static_cast<unsigned char>(*refusedEnd)];
    if ((rivals.childClasses >> (next % 64) & 1) == 0) return allowed;
    return FirstAllowedBelow(matcher, rivals.node, start, at, refusedEnd, end, allowed);
}
