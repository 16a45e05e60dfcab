// Building the matcher: the byte classes, the trie, its failure links, the rows and the
// prefilter's tables; and the rules that never fire, as the trie finds them.
#include "engine/rule_matcher.h"

#include <algorithm>
#include <cstring>

#include "engine/engine_assert.h"
#include "engine/matcher_trie.h"
#include "engine/word_characters.h"

namespace {

constexpr uint32_t root = trieRoot;

// Levels with fewer rules than this are sorted by insertion, since a counting sort would cost
// a pass over every class for a handful of rules.
constexpr size_t insertionSortLimit = 32;

bool IsCapital(int b) { return b >= 'A' && b <= 'Z'; }
constexpr int caseDistance = 'a' - 'A';

// Bytes that occur in no search line share class 0; the others get classes in the order of
// how often they occur there, so that the columns a row is mostly read at lie close together.
// Where letter case is ignored, a capital takes its small letter's class, so that the trie and
// the automaton over the classes fold case with no work at all. Under whole words the bytes of
// no search line that may stand in a word take one class more than the rest, so that a cut,
// which follows a byte of class 0, always follows a byte that ends any word.
void ComputeByteClasses(RuleMatcher& m, const RuleList& list, const RuleOptions& options) {
    size_t count[256] = {};
    for (ptrdiff_t r = 0; r < list.count; ++r) {
        const SearchLine& search = list.searches[r];
        for (ptrdiff_t i = 0; i < search.length; ++i) {
            ++count[static_cast<unsigned char>(search.start[i])];
        }
    }
    const bool foldsCase = ComparesWithoutCase(options);
    if (foldsCase) {
        for (int b = 'A'; b <= 'Z'; ++b) {
            count[b + caseDistance] += count[b];
            count[b] = 0;
        }
    }
    unsigned char byOccurrence[256];
    for (int b = 0; b < 256; ++b) {
        int i = b;
        for (; i > 0 && count[byOccurrence[i - 1]] < count[b]; --i) {
            byOccurrence[i] = byOccurrence[i - 1];
        }
        byOccurrence[i] = static_cast<unsigned char>(b);
    }
    m.classCount = 1;
    for (unsigned char b : byOccurrence) {
        m.classOf[b] = count[b] > 0 ? static_cast<ByteClass>(m.classCount++) : 0;
    }
    if (foldsCase) {
        for (int b = 'A'; b <= 'Z'; ++b) m.classOf[b] = m.classOf[b + caseDistance];
    }
    if (options.wholeWords) {
        ByteClass wordClass = 0;
        for (int b = 0; b < 256; ++b) {
            if (m.classOf[b] != 0 || !MayStandInWord(static_cast<unsigned char>(b))) continue;
            if (wordClass == 0) wordClass = static_cast<ByteClass>(m.classCount++);
            m.classOf[b] = wordClass;
        }
    }
}

// The rules that reach one level of the trie, each with the node it has reached there, the
// class of its byte at the level, and whether its search line ends with that byte: read from
// the rules once a level, since the sorts look at them more than once.
struct LevelRules {
    HeapArray<uint32_t> rule;
    HeapArray<uint32_t> node;
    HeapArray<ByteClass> byteClass;
    HeapArray<bool> lastByte;

    bool Resize(size_t count) {
        return rule.Resize(count) && node.Resize(count) && byteClass.Resize(count) &&
               lastByte.Resize(count);
    }
    void Move(size_t to, const LevelRules& from, size_t at) {
        rule[to] = from.rule[at];
        node[to] = from.node[at];
        byteClass[to] = from.byteClass[at];
        lastByte[to] = from.lastByte[at];
    }
};

// Orders the first `count` entries of `level` by (node, class), keeping file order among
// equals. They arrive grouped by node, in node order; the nodes of the level are the
// `nodeCount` from `firstNode` on, and the classes the `classCount` from 0.
void SortLevel(uint32_t classCount, LevelRules& level, LevelRules& scratch, size_t count,
               uint32_t firstNode, uint32_t nodeCount, HeapArray<uint32_t>& counts) {
    if (count < insertionSortLimit) {
        for (size_t i = 1; i < count; ++i) {
            scratch.Move(0, level, i);
            size_t j = i;
            for (; j > 0 && level.node[j - 1] == scratch.node[0] &&
                   level.byteClass[j - 1] > scratch.byteClass[0];
                 --j) {
                level.Move(j, level, j - 1);
            }
            level.Move(j, scratch, 0);
        }
        return;
    }
    // Two stable counting sorts, by class into the scratch arrays and then by node back.
    std::fill(counts.Data(), counts.Data() + classCount + 1, 0);
    for (size_t i = 0; i < count; ++i) ++counts[level.byteClass[i] + 1];
    for (uint32_t c = 0; c < classCount; ++c) counts[c + 1] += counts[c];
    for (size_t i = 0; i < count; ++i) scratch.Move(counts[level.byteClass[i]]++, level, i);
    std::fill(counts.Data(), counts.Data() + nodeCount + 1, 0);
    for (size_t i = 0; i < count; ++i) ++counts[scratch.node[i] - firstNode + 1];
    for (uint32_t n = 0; n < nodeCount; ++n) counts[n + 1] += counts[n];
    for (size_t i = 0; i < count; ++i)
        level.Move(counts[scratch.node[i] - firstNode]++, scratch, i);
}

// Builds the trie of the `ruleCount` search lines at `searches` over the `classCount` classes
// of `classOf`, which must differ for any two bytes that occur in the lines unless they compare
// equal. It is built level by level, so that the nodes come out in breadth-first order with the
// children of each node next to each other. A node records the first rule that ends at it. This
// is where the rules that never fire are found: a rule that reaches a node where an earlier
// rule's line ends begins with that line or equals it, and it stops there, marked in
// neverFires; a rule whose line no earlier line begins reaches its last node and is the first
// to end there. An empty line is marked too, and never enters the trie. With `keepBegunLines` a
// rule goes on past the earlier rule's end to its own, and only a rule whose line equals an
// earlier one's stops and is marked: the trie of every line that whole words need. Returns
// false when the heap refuses or the trie would outgrow the state numbers.
bool BuildTrie(TriePaths& t, HeapArray<bool>& neverFires, const SearchLine* searches,
               size_t ruleCount, const ByteClass* classOf, uint32_t classCount,
               bool keepBegunLines) {
    uint64_t searchBytes = 0;
    for (size_t r = 0; r < ruleCount; ++r) searchBytes += searches[r].length;
    if (searchBytes >= UINT32_MAX - 1) return false;
    size_t nodeLimit = static_cast<size_t>(searchBytes) + 1;
    LevelRules level, scratch;
    HeapArray<uint32_t> counts;
    if (!t.label.Resize(nodeLimit) || !t.firstChild.Resize(nodeLimit + 1) ||
        !t.matchRule.Resize(nodeLimit) || !neverFires.Resize(ruleCount) ||
        !level.Resize(ruleCount) || !scratch.Resize(std::max<size_t>(ruleCount, 1)) ||
        !counts.Resize(std::max<size_t>(ruleCount, 256) + 1)) {
        return false;
    }

    // An empty search line (a .tsv rule read in Reverse with an empty replacement) would match
    // everywhere without consuming a byte; it never fires and takes no part in the trie.
    size_t active = 0;
    for (size_t r = 0; r < ruleCount; ++r) {
        neverFires[r] = searches[r].length == 0;
        if (neverFires[r]) continue;
        level.rule[active] = static_cast<uint32_t>(r);
        level.node[active] = root;
        ++active;
    }
    t.label[root] = 0;
    t.matchRule[root] = noRule;
    uint32_t count = 1;
    uint32_t levelStart = 0;
    uint32_t nextParent = 0;  // the nodes before it have the range of their children set
    for (ptrdiff_t depth = 0; active > 0; ++depth) {
        uint32_t levelEnd = count;
        for (size_t i = 0; i < active; ++i) {
            const SearchLine& search = searches[level.rule[i]];
            KESTROVA_ASSERT(search.length > depth);
            level.byteClass[i] = classOf[static_cast<unsigned char>(search.start[depth])];
            level.lastByte[i] = search.length == depth + 1;
        }
        SortLevel(classCount, level, scratch, active, levelStart, levelEnd - levelStart, counts);
        // Each run of rules with the same node and the same next class makes one child. The
        // rules that go on are written back over the ones already passed.
        size_t kept = 0;
        for (size_t i = 0; i < active;) {
            uint32_t parent = level.node[i];
            ByteClass childClass = level.byteClass[i];
            while (nextParent <= parent) t.firstChild[nextParent++] = count;
            uint32_t child = count++;
            t.label[child] = childClass;
            t.matchRule[child] = noRule;
            for (; i < active && level.node[i] == parent && level.byteClass[i] == childClass; ++i) {
                uint32_t rule = level.rule[i];
                const bool endsHere = level.lastByte[i];
                if (t.matchRule[child] != noRule && (endsHere || !keepBegunLines)) {
                    neverFires[rule] = true;
                } else if (endsHere) {
                    t.matchRule[child] = rule;
                } else {
                    level.rule[kept] = rule;
                    level.node[kept] = child;
                    ++kept;
                }
            }
        }
        active = kept;
        levelStart = levelEnd;
    }
    while (nextParent <= count) t.firstChild[nextParent++] = count;
    t.nodeCount = count;
    return true;
}

}  // namespace

uint32_t TrieChild(const TriePaths& t, uint32_t node, ByteClass c) {
    uint32_t low = t.firstChild[node], high = t.firstChild[node + 1];
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (t.label[middle] < c) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < t.firstChild[node + 1] && t.label[low] == c ? low : root;
}

namespace {

// The classic breadth-first computation of failure links, changed for leftmost-first: a node
// where a rule's search line ends fails to the dead state, and so, through their links, do
// the nodes below it. A node without a match of its own takes over the match of the node it
// fails to: the shorter search line ending there has matched too. Returns false when the heap
// refuses.
bool LinkFailures(Trie& t) {
    if (!t.failNode.Resize(t.nodeCount)) return false;
    for (uint32_t parent = 0; parent < t.nodeCount; ++parent) {
        for (uint32_t child = t.firstChild[parent]; child < t.firstChild[parent + 1]; ++child) {
            if (t.matchRule[child] != noRule) {
                t.failNode[child] = deadNode;
                continue;
            }
            uint32_t fail = root;
            if (parent != root) {
                fail = t.failNode[parent];
                while (fail != deadNode) {
                    uint32_t next = TrieChild(t, fail, t.label[child]);
                    if (next != root || fail == root) {
                        fail = next;
                        break;
                    }
                    fail = t.failNode[fail];
                }
            }
            t.failNode[child] = fail;
            if (fail != deadNode) t.matchRule[child] = t.matchRule[fail];
        }
    }
    return true;
}

// The match held at each node, from its parent's. Returns false when the heap refuses.
bool SetHeldMatches(Trie& t) {
    if (!t.heldRule.Resize(t.nodeCount) || !t.heldBack.Resize(t.nodeCount)) return false;
    t.heldRule[root] = noRule;
    t.heldBack[root] = 0;
    for (uint32_t parent = 0; parent < t.nodeCount; ++parent) {
        for (uint32_t child = t.firstChild[parent]; child < t.firstChild[parent + 1]; ++child) {
            bool ownMatch = t.matchRule[child] != noRule;
            t.heldRule[child] = ownMatch ? t.matchRule[child] : t.heldRule[parent];
            t.heldBack[child] =
                ownMatch || t.heldRule[parent] == noRule ? 0 : t.heldBack[parent] + 1;
        }
    }
    return true;
}

uint32_t ChildCount(const Trie& t, uint32_t node) {
    return t.firstChild[node + 1] - t.firstChild[node];
}

// Where the states go: the first nodes in breadth-first order get rows, as many as the
// budget allows (the start state always has one), and the others records.
struct StateLayout {
    uint32_t nodesWithRows;
    size_t stride;         // the words of a row
    uint64_t sparseBase;   // the rows' words, the dead state's included
    uint64_t sparseWords;  // the records' words, without the slack behind them
};

StateLayout PlanStates(const RuleMatcher& m, const Trie& t, size_t fullRowBytes) {
    const size_t stride = m.classCount + rowHeader;
    // The rows allowed, of which the dead state takes one.
    const size_t rowsAllowed = fullRowBytes / (stride * sizeof(uint32_t));
    const size_t nodesWithRows = rowsAllowed > 2 ? rowsAllowed - 1 : 1;
    StateLayout layout{static_cast<uint32_t>(std::min<size_t>(nodesWithRows, t.nodeCount)), stride,
                       0, 0};
    layout.sparseBase = (uint64_t{layout.nodesWithRows} + 1) * stride;
    for (uint32_t node = layout.nodesWithRows; node < t.nodeCount; ++node) {
        layout.sparseWords += SparseRecordWords(ChildCount(t, node));
    }
    return layout;
}

// Numbers the states: row 0 is the dead state's, row 1 the start state's, then the other rows
// in breadth-first order. Every sparse node lies below a node with a row; each such subtree is
// numbered in depth-first order, the first child right behind its parent, from a stack of the
// nodes still to number, which has room for every node.
void NumberStates(const Trie& t, const StateLayout& layout, uint32_t* stateOf, uint32_t* pending) {
    for (uint32_t node = 0; node < layout.nodesWithRows; ++node) {
        stateOf[node] = static_cast<uint32_t>((node + 1) * layout.stride);
    }
    uint32_t nextState = static_cast<uint32_t>(layout.sparseBase);
    for (uint32_t parent = 0; parent < layout.nodesWithRows; ++parent) {
        for (uint32_t top = std::max(t.firstChild[parent], layout.nodesWithRows);
             top < t.firstChild[parent + 1]; ++top) {
            size_t waiting = 0;
            pending[waiting++] = top;
            while (waiting > 0) {
                uint32_t node = pending[--waiting];
                stateOf[node] = nextState;
                nextState += SparseRecordWords(ChildCount(t, node));
                for (uint32_t child = t.firstChild[node + 1]; child-- > t.firstChild[node];) {
                    pending[waiting++] = child;
                }
            }
        }
    }
    KESTROVA_ASSERT(nextState == layout.sparseBase + layout.sparseWords);
}

// Fills the rows. A row starts as a copy of its failure state's row, which is complete
// already, or where the node fails to the dead state, as all dead, except that a node where a
// match ends reports it and goes on as the start state; then it gets the node's own children.
void FillRows(RuleMatcher& m, const Trie& t, const StateLayout& layout, const uint32_t* stateOf) {
    const uint32_t classCount = m.classCount;
    uint32_t* rows = m.rows.Data();
    rows[rowHeldRule] = noRule;
    rows[rowHeldBack] = 0;
    std::fill(rows + rowHeader, rows + layout.stride, deadState);
    const uint32_t* startCells = rows + m.startState + rowHeader;
    for (uint32_t node = 0; node < layout.nodesWithRows; ++node) {
        uint32_t* own = rows + stateOf[node];
        own[rowHeldRule] = t.heldRule[node];
        own[rowHeldBack] = t.heldBack[node];
        uint32_t* cells = own + rowHeader;
        if (node == root) {
            std::fill(cells, cells + classCount, m.startState);
        } else if (t.failNode[node] == deadNode && t.matchRule[node] != noRule) {
            for (uint32_t c = 0; c < classCount; ++c) cells[c] = emitsMatch | startCells[c];
        } else if (t.failNode[node] == deadNode) {
            std::fill(cells, cells + classCount, deadState);
        } else {
            std::memcpy(cells, rows + stateOf[t.failNode[node]] + rowHeader,
                        classCount * sizeof(uint32_t));
        }
        for (uint32_t child = t.firstChild[node]; child < t.firstChild[node + 1]; ++child) {
            cells[t.label[child]] = stateOf[child];
        }
    }
}

// Fills the records of the sparse states, and the zeros behind the last.
void FillRecords(RuleMatcher& m, const Trie& t, const StateLayout& layout,
                 const uint32_t* stateOf) {
    uint32_t* records = m.sparseStates.Data();
    std::fill(records + layout.sparseWords, records + layout.sparseWords + sparseSlackWords, 0);
    for (uint32_t node = layout.nodesWithRows; node < t.nodeCount; ++node) {
        uint32_t* record = records + (stateOf[node] - m.sparseBase);
        uint32_t fail = t.failNode[node];
        uint32_t first = t.firstChild[node], count = ChildCount(t, node);
        record[sparseFailState] = fail == deadNode ? deadState : stateOf[fail];
        record[sparseHeldRule] = t.heldRule[node];
        record[sparseHeldBack] = t.heldBack[node];
        uint32_t* classWords = record + sparseChildren;
        uint32_t* laterChildren = classWords + (count + 4) / 4;
        std::fill(classWords, laterChildren, 0);
        unsigned char* counted = reinterpret_cast<unsigned char*>(classWords);
        counted[0] = static_cast<unsigned char>(count);
        for (uint32_t i = 0; i < count; ++i) {
            counted[1 + i] = t.label[first + i];
            if (i > 0) laterChildren[i - 1] = stateOf[first + i];
        }
    }
}

// Numbers the states and fills their tables: rows for the states nearest the start within
// `fullRowBytes`, records for the others, and the resumes. Returns false when the heap refuses or
// the states would outgrow their numbers.
bool LayOutStates(RuleMatcher& m, const Trie& t, size_t fullRowBytes) {
    const StateLayout layout = PlanStates(m, t, fullRowBytes);
    if (layout.sparseBase + layout.sparseWords >= emitsMatch) return false;
    HeapArray<uint32_t> stateOf, pending;
    if (!stateOf.Resize(t.nodeCount) || !pending.Resize(t.nodeCount) ||
        !m.rows.Resize(static_cast<size_t>(layout.sparseBase)) ||
        !m.sparseStates.Resize(static_cast<size_t>(layout.sparseWords) + sparseSlackWords)) {
        return false;
    }
    NumberStates(t, layout, stateOf.Data(), pending.Data());
    m.startState = stateOf[root];
    m.sparseBase = static_cast<uint32_t>(layout.sparseBase);
    FillRows(m, t, layout, stateOf.Data());
    FillRecords(m, t, layout, stateOf.Data());
    return BuildResumeTable(m.resumes, m, t, stateOf.Data());
}

// The prefixes that a match begins with: the paths of the trie down to three bytes deep, or
// less where a match ends, at most startGroupPrefixLimit of them, and their count, which may
// be one more.
struct StartPrefixes {
    unsigned char prefixes[startGroupPrefixLimit][startGroupPrefixLength];
    int lengths[startGroupPrefixLimit];
    int count;
};

void ListStartPrefixes(StartPrefixes& listed, const Trie& t, const unsigned char* byteOfClass) {
    int count = 0;
    // The path down to the node looked at, as the child taken at each depth.
    uint32_t path[startGroupPrefixLength];
    int depth = 0;
    path[0] = t.nodeCount > 0 ? t.firstChild[root] : 0;
    uint32_t levelEnd[startGroupPrefixLength];
    levelEnd[0] = t.nodeCount > 0 ? t.firstChild[root + 1] : 0;
    while (depth >= 0 && count <= startGroupPrefixLimit) {
        uint32_t node = path[depth];
        if (node == levelEnd[depth]) {
            if (--depth >= 0) ++path[depth];
            continue;
        }
        if (depth + 1 == startGroupPrefixLength || t.matchRule[node] != noRule) {
            if (count < startGroupPrefixLimit) {
                for (int d = 0; d <= depth; ++d) {
                    listed.prefixes[count][d] = byteOfClass[t.label[path[d]]];
                }
                listed.lengths[count] = depth + 1;
            }
            ++count;
            ++path[depth];
        } else {
            ++depth;
            path[depth] = t.firstChild[node];
            levelEnd[depth] = t.firstChild[node + 1];
        }
    }
    listed.count = count;
}

// The prefilter that applies of the one `asked` for, falling back in the order of
// PrefilterChoice.
PrefilterChoice ApplyingPrefilter(PrefilterChoice asked, int firstByteCount, bool groupsUsable) {
    if (firstByteCount == 0 || asked == PrefilterChoice::None) return PrefilterChoice::None;
    if (asked == PrefilterChoice::FirstByte && firstByteCount == 1) {
        return PrefilterChoice::FirstByte;
    }
    if (asked != PrefilterChoice::BytePairs && groupsUsable) return PrefilterChoice::StartGroups;
    return PrefilterChoice::BytePairs;
}

// The prefilter's tables: the bytes that begin a search line, and the pairs of bytes that
// begin one, or begin a match of a single byte; and the prefilter that applies of the one
// `asked` for. They are found by class and given to every byte of the class, which is one
// byte but for a letter whose case is ignored; the start groups' prefixes hold such a letter
// small, the byte of its class that comes last. Returns false when the heap refuses.
bool SetPrefilter(RuleMatcher& m, const RuleList& list, const Trie& t, PrefilterChoice asked,
                  ShuffleWidth shuffles, bool foldsCase) {
    const uint32_t nodeCount = t.nodeCount;
    unsigned char byteOfClass[256] = {};
    for (int b = 0; b < 256; ++b) byteOfClass[m.classOf[b]] = static_cast<unsigned char>(b);
    bool startsClass[256] = {};
    HeapArray<bool> classPairs;
    const size_t classCount = m.classCount;
    if (nodeCount > 0) {
        if (!m.startPairs.Resize(65536) || !classPairs.Resize(classCount * classCount)) {
            return false;
        }
        std::fill(classPairs.Data(), classPairs.Data() + classCount * classCount, false);
    }
    for (uint32_t first = nodeCount > 0 ? t.firstChild[root] : 0;
         nodeCount > 0 && first < t.firstChild[root + 1]; ++first) {
        const ByteClass firstClass = t.label[first];
        startsClass[firstClass] = true;
        bool* pairs = classPairs.Data() + firstClass * classCount;
        if (t.matchRule[first] != noRule) std::fill(pairs, pairs + classCount, true);
        for (uint32_t second = t.firstChild[first]; second < t.firstChild[first + 1]; ++second) {
            pairs[t.label[second]] = true;
        }
    }
    m.firstByteCount = 0;
    m.firstByte = 0;
    for (int b = 0; b < 256; ++b) {
        m.startsMatch[b] = startsClass[m.classOf[b]];
        if (m.startsMatch[b]) {
            ++m.firstByteCount;
            m.firstByte = static_cast<unsigned char>(b);
        }
        if (nodeCount == 0) continue;
        const bool* pairs = classPairs.Data() + m.classOf[b] * classCount;
        for (int second = 0; second < 256; ++second) {
            m.startPairs[static_cast<size_t>(b) << 8 | second] = pairs[m.classOf[second]];
        }
    }
    StartPrefixes listed;
    ListStartPrefixes(listed, t, byteOfClass);
    int groupOf[startGroupPrefixLimit];
    const bool groupsUsable = SetStartGroups(m.startGroups, listed.prefixes, listed.lengths,
                                             listed.count, shuffles, foldsCase, groupOf);
    m.prefilter = ApplyingPrefilter(asked, m.firstByteCount, groupsUsable);
    return m.prefilter != PrefilterChoice::StartGroups ||
           SetStartGroupLines(m.startGroups, list, t.neverFires.Data(), listed.prefixes,
                              listed.lengths, groupOf, listed.count, foldsCase);
}

// The earliest rule before `rule` whose search line begins `line`, which the trie left out: the
// least rule that ends at a node on the line's path. Of the lines that begin it, the earliest is
// begun by no earlier line, so it reached its last node and is the rule recorded there.
uint32_t EarliestShadow(const Trie& t, const ByteClass* classOf, const SearchLine& line,
                        uint32_t rule) {
    uint32_t earliest = rule;
    uint32_t node = root;
    for (ptrdiff_t i = 0; i < line.length; ++i) {
        node = TrieChild(t, node, classOf[static_cast<unsigned char>(line.start[i])]);
        if (node == root) break;
        earliest = std::min(earliest, t.matchRule[node]);
    }
    KESTROVA_ASSERT(earliest < rule);
    return earliest;
}

// Which edges of `line` are word characters, each decoded from the line alone.
uint8_t WordEdgesOf(const SearchLine& line) {
    const char* end = line.start + line.length;
    return static_cast<uint8_t>((WordCharacterAt(line.start, end) ? wordAtStart : 0) |
                                (WordCharacterBefore(line.start, end) ? wordAtEnd : 0));
}

// The trie of every search line and the edges of each, for whole words.
bool BuildWordPaths(WordPaths& w, const RuleList& list, const RuleMatcher& m) {
    const size_t ruleCount = static_cast<size_t>(list.count);
    HeapArray<bool> equalsEarlier;
    if (!BuildTrie(w.trie, equalsEarlier, list.searches.Data(), ruleCount, m.classOf, m.classCount,
                   true) ||
        !w.edges.Resize(ruleCount) || !w.rivals.Resize(ruleCount)) {
        return false;
    }
    // Of the lines that end below each node, whether some start with a word character and
    // some do not (startsWord and startsOther), from the deepest nodes up; then the same of
    // the lines that end above a rule's own end, along its path.
    const TriePaths& t = w.trie;
    for (int b = 0; b < 256; ++b) w.firstNodeOf[b] = TrieChild(t, root, m.classOf[b]);
    enum : uint8_t { startsOther = 1, startsWord = 2 };
    auto startKind = [&](uint32_t rule) -> uint8_t {
        return (w.edges[rule] & wordAtStart) != 0 ? startsWord : startsOther;
    };
    for (size_t r = 0; r < ruleCount; ++r) w.edges[r] = WordEdgesOf(list.searches[r]);
    HeapArray<uint8_t> kindsBelow;
    if (!kindsBelow.Resize(t.nodeCount)) return false;
    for (uint32_t node = t.nodeCount; node-- > 0;) {
        kindsBelow[node] = 0;
        for (uint32_t child = t.firstChild[node]; child < t.firstChild[node + 1]; ++child) {
            kindsBelow[node] |= kindsBelow[child];
            if (t.matchRule[child] != noRule) kindsBelow[node] |= startKind(t.matchRule[child]);
        }
    }
    for (size_t r = 0; r < ruleCount; ++r) {
        const SearchLine& line = list.searches[r];
        const char* lineEnd = line.start + line.length;
        WordRivals& rivals = w.rivals[r];
        rivals.shorterRule = noRule;
        uint8_t kindsAbove = 0;
        uint32_t node = root;
        for (ptrdiff_t i = 0; i < line.length; ++i) {
            const uint32_t shorter = t.matchRule[node];
            if (shorter != noRule) {
                kindsAbove |= startKind(shorter);
                // A shorter line starts as this one does, so only its end can be refused.
                const bool endAllowed =
                    !(w.edges[shorter] & wordAtEnd) || !WordCharacterAt(line.start + i, lineEnd);
                if (endAllowed && shorter < rivals.shorterRule) {
                    rivals.shorterRule = shorter;
                    rivals.shorterLength = static_cast<uint32_t>(i);
                }
            }
            node = TrieChild(t, node, m.classOf[static_cast<unsigned char>(line.start[i])]);
        }
        rivals.node = node;
        rivals.childClasses = 0;
        for (uint32_t child = t.firstChild[node]; child < t.firstChild[node + 1]; ++child) {
            rivals.childClasses |= uint64_t{1} << (t.label[child] % 64);
        }
        const uint8_t others = kindsAbove | kindsBelow[node];
        const uint8_t own = startKind(static_cast<uint32_t>(r));
        if (others != 0) w.edges[r] |= sharesPath;
        if (kindsBelow[node] != 0) w.edges[r] |= longerLines;
        if ((others & ~own) != 0) w.edges[r] |= pathStartsOtherwise;
        if (line.length > 0 && static_cast<unsigned char>(lineEnd[-1]) >= 0x80) {
            w.edges[r] |= endsBeyondAscii;
        }
    }
    return true;
}

// Whether, under whole words, the rule of `earlier`, whose line begins the `later` one's and
// is `length` bytes long, is allowed wherever the later one is, so that the later never fires.
// Both start alike, so only the earlier one's end can be refused where the later one is
// allowed: where its last character and the later line's character after it are word
// characters. (An earlier line that ends inside the later one's first character starts
// otherwise, but it ends in a byte that is not UTF-8 alone, a letter, before a continuation
// byte, which counts as one too: it is refused at its end already.)
bool HidesInWords(const SearchLine& earlier, const SearchLine& later, ptrdiff_t length) {
    if (length == later.length) return true;
    return !(WordEdgesOf(earlier) & wordAtEnd) ||
           !WordCharacterAt(later.start + length, later.start + later.length);
}

// The earliest rule before `rule` that hides it under whole words, walking the trie of every
// line along its own; noRule where none does.
uint32_t EarliestShadowInWords(const TriePaths& t, const ByteClass* classOf,
                               const SearchLine* lines, uint32_t rule) {
    const SearchLine& line = lines[rule];
    uint32_t earliest = noRule;
    uint32_t node = root;
    for (ptrdiff_t i = 0; i < line.length; ++i) {
        node = TrieChild(t, node, classOf[static_cast<unsigned char>(line.start[i])]);
        const uint32_t ending = t.matchRule[node];
        if (ending < rule && ending < earliest && HidesInWords(lines[ending], line, i + 1)) {
            earliest = ending;
        }
    }
    return earliest;
}

}  // namespace

bool BuildRuleMatcher(RuleMatcher& matcher, const RuleList& list, size_t fullRowBytes,
                      PrefilterChoice prefilter, ShuffleWidth shuffles,
                      const RuleOptions& options) {
    ComputeByteClasses(matcher, list, options);
    Trie trie;
    // Without rules there is nothing to match, and no table is needed.
    if (list.count > 0) {
        if (!BuildTrie(trie, trie.neverFires, list.searches.Data(), static_cast<size_t>(list.count),
                       matcher.classOf, matcher.classCount, false)) {
            return false;
        }
        if (!LinkFailures(trie)) return false;
        if (!SetHeldMatches(trie)) return false;
        if (!LayOutStates(matcher, trie, fullRowBytes)) return false;
        if (options.wholeWords && !BuildWordPaths(matcher.wordPaths, list, matcher)) return false;
    }
    return SetPrefilter(matcher, list, trie, prefilter, shuffles, ComparesWithoutCase(options));
}

bool FindShadows(const SearchLine* lines, ptrdiff_t count, ptrdiff_t* shadows,
                 const RuleOptions& options) {
    // The trie asks of its classes only that different bytes have different ones, unless they
    // compare equal.
    ByteClass ownClass[256];
    for (int b = 0; b < 256; ++b) {
        ownClass[b] = static_cast<ByteClass>(
            ComparesWithoutCase(options) && IsCapital(b) ? b + caseDistance : b);
    }
    Trie trie;
    const size_t ruleCount = static_cast<size_t>(count);
    if (ruleCount > 0 &&
        !BuildTrie(trie, trie.neverFires, lines, ruleCount, ownClass, 256, options.wholeWords)) {
        return false;
    }
    for (size_t r = 0; r < ruleCount; ++r) {
        const uint32_t rule = static_cast<uint32_t>(r);
        shadows[r] = -1;
        // An empty line never fires of itself: no earlier rule hides it.
        if (options.wholeWords) {
            const uint32_t shadow = EarliestShadowInWords(trie, ownClass, lines, rule);
            if (shadow != noRule) shadows[r] = shadow;
        } else if (trie.neverFires[r] && lines[r].length > 0) {
            shadows[r] = EarliestShadow(trie, ownClass, lines[r], rule);
        }
    }
    return true;
}
