// Building the matcher: the byte classes, the trie, its failure links, the rows and the
// prefilter's tables; and the rules that never fire, as the trie finds them.
#include "engine/rule_matcher.h"

#include <algorithm>
#include <cstring>

#include "engine/engine_assert.h"

namespace {

// As a failure link while building: the dead state, in which no match can begin any more.
constexpr uint32_t deadNode = UINT32_MAX;
constexpr uint32_t root = 0;

// Levels with fewer rules than this are sorted by insertion, since a counting sort would cost
// a pass over every class for a handful of rules.
constexpr size_t insertionSortLimit = 32;

// Bytes that occur in no search line share class 0; the others get classes in the order of
// how often they occur there, so that the columns a row is mostly read at lie close together.
void ComputeByteClasses(RuleMatcher& m, const RuleList& list) {
    size_t count[256] = {};
    for (ptrdiff_t r = 0; r < list.count; ++r) {
        const SearchLine& search = list.searches[r];
        for (ptrdiff_t i = 0; i < search.length; ++i) {
            ++count[static_cast<unsigned char>(search.start[i])];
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
}

// The trie of the search lines in breadth-first order, from which the states are laid out.
// The children of node n are the nodes from firstChild[n] up to firstChild[n + 1], in the
// order of their classes.
struct Trie {
    uint32_t nodeCount = 0;
    HeapArray<ByteClass> label;  // the class of the byte that leads into the node
    HeapArray<uint32_t> firstChild;
    HeapArray<uint32_t> failNode;   // the node that continues, or deadNode
    HeapArray<uint32_t> matchRule;  // the rule a match ending at the node applies, or noRule
    // By rule: whether its search line begins with an earlier rule's line or equals it, so that
    // the rule never fires and is left out.
    HeapArray<bool> neverFires;
    // The match that the walk holds at the node: the nearest node on its path that has a
    // match, and how many bytes before the node that match ends.
    HeapArray<uint32_t> heldRule;
    HeapArray<uint32_t> heldBack;
};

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
// of `classOf`, which must differ for any two bytes that occur in the lines. It is built level
// by level, so that the nodes come out in breadth-first order with the children of each node
// next to each other. A node records the first rule that ends at it. This is where the rules
// that never fire are found: a rule that reaches a node where an earlier rule's line ends
// begins with that line or equals it, and it stops there, marked in neverFires; a rule whose
// line no earlier line begins reaches its last node and is the first to end there. An empty
// line is marked too, and never enters the trie. Returns false when the heap refuses or the
// trie would outgrow the state numbers.
bool BuildTrie(Trie& t, const SearchLine* searches, size_t ruleCount, const ByteClass* classOf,
               uint32_t classCount) {
    uint64_t searchBytes = 0;
    for (size_t r = 0; r < ruleCount; ++r) searchBytes += searches[r].length;
    if (searchBytes >= UINT32_MAX - 1) return false;
    size_t nodeLimit = static_cast<size_t>(searchBytes) + 1;
    LevelRules level, scratch;
    HeapArray<uint32_t> counts;
    if (!t.label.Resize(nodeLimit) || !t.firstChild.Resize(nodeLimit + 1) ||
        !t.matchRule.Resize(nodeLimit) || !t.neverFires.Resize(ruleCount) ||
        !level.Resize(ruleCount) || !scratch.Resize(std::max<size_t>(ruleCount, 1)) ||
        !counts.Resize(std::max<size_t>(ruleCount, 256) + 1)) {
        return false;
    }

    // An empty search line (a .tsv rule read in Reverse with an empty replacement) would match
    // everywhere without consuming a byte; it never fires and takes no part in the trie.
    size_t active = 0;
    for (size_t r = 0; r < ruleCount; ++r) {
        t.neverFires[r] = searches[r].length == 0;
        if (t.neverFires[r]) continue;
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
                if (t.matchRule[child] != noRule) {
                    t.neverFires[rule] = true;
                } else if (level.lastByte[i]) {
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

// The child of `node` on class `c`, or the root (which is no node's child) when it has none.
uint32_t TrieChild(const Trie& t, uint32_t node, ByteClass c) {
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
// `fullRowBytes`, records for the others. Returns false when the heap refuses or the states
// would outgrow their numbers.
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
    return true;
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
// `asked` for. Returns false when the heap refuses.
bool SetPrefilter(RuleMatcher& m, const RuleList& list, const Trie& t, PrefilterChoice asked,
                  ShuffleWidth shuffles) {
    const uint32_t nodeCount = t.nodeCount;
    unsigned char byteOfClass[256] = {};
    for (int b = 0; b < 256; ++b) byteOfClass[m.classOf[b]] = static_cast<unsigned char>(b);
    std::fill(m.startsMatch, m.startsMatch + 256, false);
    if (nodeCount > 0) {
        if (!m.startPairs.Resize(65536)) return false;
        std::fill(m.startPairs.Data(), m.startPairs.Data() + 65536, false);
    }
    auto markPair = [&](unsigned first, unsigned second) {
        m.startPairs[first << 8 | second] = true;
    };
    for (uint32_t first = nodeCount > 0 ? t.firstChild[root] : 0;
         nodeCount > 0 && first < t.firstChild[root + 1]; ++first) {
        unsigned char firstByte = byteOfClass[t.label[first]];
        m.startsMatch[firstByte] = true;
        if (t.matchRule[first] != noRule) {
            for (unsigned second = 0; second < 256; ++second) markPair(firstByte, second);
        }
        for (uint32_t second = t.firstChild[first]; second < t.firstChild[first + 1]; ++second) {
            markPair(firstByte, byteOfClass[t.label[second]]);
        }
    }
    StartPrefixes listed;
    ListStartPrefixes(listed, t, byteOfClass);
    int groupOf[startGroupPrefixLimit];
    const bool groupsUsable = SetStartGroups(m.startGroups, listed.prefixes, listed.lengths,
                                             listed.count, shuffles, groupOf);
    m.firstByteCount = 0;
    m.firstByte = 0;
    for (int b = 0; b < 256; ++b) {
        if (m.startsMatch[b]) {
            ++m.firstByteCount;
            m.firstByte = static_cast<unsigned char>(b);
        }
    }
    m.prefilter = ApplyingPrefilter(asked, m.firstByteCount, groupsUsable);
    return m.prefilter != PrefilterChoice::StartGroups ||
           SetStartGroupLines(m.startGroups, list, t.neverFires.Data(), listed.prefixes,
                              listed.lengths, groupOf, listed.count);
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

}  // namespace

bool BuildRuleMatcher(RuleMatcher& matcher, const RuleList& list, size_t fullRowBytes,
                      PrefilterChoice prefilter, ShuffleWidth shuffles) {
    ComputeByteClasses(matcher, list);
    Trie trie;
    // Without rules there is nothing to match, and no table is needed.
    if (list.count > 0) {
        if (!BuildTrie(trie, list.searches.Data(), static_cast<size_t>(list.count), matcher.classOf,
                       matcher.classCount)) {
            return false;
        }
        if (!LinkFailures(trie)) return false;
        if (!SetHeldMatches(trie)) return false;
        if (!LayOutStates(matcher, trie, fullRowBytes)) return false;
    }
    return SetPrefilter(matcher, list, trie, prefilter, shuffles);
}

bool FindShadows(const SearchLine* lines, ptrdiff_t count, ptrdiff_t* shadows) {
    // The trie asks of its classes only that different bytes have different ones.
    ByteClass ownClass[256];
    for (int b = 0; b < 256; ++b) ownClass[b] = static_cast<ByteClass>(b);
    Trie trie;
    const size_t ruleCount = static_cast<size_t>(count);
    if (ruleCount > 0 && !BuildTrie(trie, lines, ruleCount, ownClass, 256)) return false;
    for (size_t r = 0; r < ruleCount; ++r) {
        shadows[r] = -1;
        // An empty line never fires of itself: no earlier rule hides it.
        if (trie.neverFires[r] && lines[r].length > 0) {
            shadows[r] = EarliestShadow(trie, ownClass, lines[r], static_cast<uint32_t>(r));
        }
    }
    return true;
}
