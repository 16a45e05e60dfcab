// Building the matcher: the byte classes, the trie, its failure links, the rows and the
// prefilter's tables.
#include "rule_matcher.h"

#include <algorithm>
#include <cstring>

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
        m.classOf[b] = count[b] > 0 ? static_cast<unsigned char>(m.classCount++) : 0;
    }
}

// The class of the byte at `depth` of a rule's search line.
unsigned char ClassAt(const RuleMatcher& m, const RuleList& list, uint32_t rule, ptrdiff_t depth) {
    return m.classOf[static_cast<unsigned char>(list.searches[rule].start[depth])];
}

// The rules that reach one level of the trie, each with the node it has reached there.
struct LevelRules {
    HeapArray<uint32_t> rule;
    HeapArray<uint32_t> node;
};

// Orders the first `count` entries of `level` by (node, class of the byte at `depth`), keeping
// file order among equals. They arrive grouped by node, in node order; the nodes of the level
// are the `nodeCount` from `firstNode` on.
void SortLevel(const RuleMatcher& m, const RuleList& list, ptrdiff_t depth, LevelRules& level,
               LevelRules& scratch, size_t count, uint32_t firstNode, uint32_t nodeCount,
               HeapArray<uint32_t>& counts) {
    if (count < insertionSortLimit) {
        for (size_t i = 1; i < count; ++i) {
            uint32_t rule = level.rule[i], node = level.node[i];
            unsigned char c = ClassAt(m, list, rule, depth);
            size_t j = i;
            for (; j > 0 && level.node[j - 1] == node &&
                   ClassAt(m, list, level.rule[j - 1], depth) > c;
                 --j) {
                level.rule[j] = level.rule[j - 1];
            }
            level.rule[j] = rule;
        }
        return;
    }
    // Two stable counting sorts, by class into the scratch arrays and then by node back.
    std::fill(counts.Data(), counts.Data() + m.classCount + 1, 0);
    for (size_t i = 0; i < count; ++i) ++counts[ClassAt(m, list, level.rule[i], depth) + 1];
    for (uint32_t c = 0; c < m.classCount; ++c) counts[c + 1] += counts[c];
    for (size_t i = 0; i < count; ++i) {
        uint32_t at = counts[ClassAt(m, list, level.rule[i], depth)]++;
        scratch.rule[at] = level.rule[i];
        scratch.node[at] = level.node[i];
    }
    std::fill(counts.Data(), counts.Data() + nodeCount + 1, 0);
    for (size_t i = 0; i < count; ++i) ++counts[scratch.node[i] - firstNode + 1];
    for (uint32_t n = 0; n < nodeCount; ++n) counts[n + 1] += counts[n];
    for (size_t i = 0; i < count; ++i) {
        uint32_t at = counts[scratch.node[i] - firstNode]++;
        level.rule[at] = scratch.rule[i];
        level.node[at] = scratch.node[i];
    }
}

// Builds the trie level by level, so that the nodes come out in breadth-first order with the
// children of each node next to each other. A rule stops at the node where an earlier rule's
// search line ends: it can never win there or below. A node records the first rule that ends
// at it. Returns 0 when the heap refuses or the trie would outgrow the state numbers.
int BuildTrie(RuleMatcher& m, const RuleList& list, uint32_t& nodeCount) {
    size_t ruleCount = static_cast<size_t>(list.count);
    uint64_t searchBytes = 0;
    for (size_t r = 0; r < ruleCount; ++r) searchBytes += list.searches[r].length;
    if (searchBytes >= UINT32_MAX - 1) return 0;
    size_t nodeLimit = static_cast<size_t>(searchBytes) + 1;
    LevelRules level, scratch;
    HeapArray<uint32_t> counts;
    if (!m.label.Resize(nodeLimit) || !m.firstChild.Resize(nodeLimit + 1) ||
        !m.failState.Resize(nodeLimit) || !m.matchRule.Resize(nodeLimit) ||
        !level.rule.Resize(ruleCount) || !level.node.Resize(ruleCount) ||
        !scratch.rule.Resize(ruleCount) || !scratch.node.Resize(ruleCount) ||
        !counts.Resize(std::max<size_t>(ruleCount, 256) + 1)) {
        return 0;
    }

    for (size_t r = 0; r < ruleCount; ++r) {
        level.rule[r] = static_cast<uint32_t>(r);
        level.node[r] = root;
    }
    m.label[root] = 0;
    m.matchRule[root] = noRule;
    uint32_t count = 1;
    uint32_t levelStart = 0;
    uint32_t nextParent = 0;  // the nodes before it have the range of their children set
    size_t active = ruleCount;
    for (ptrdiff_t depth = 0; active > 0; ++depth) {
        uint32_t levelEnd = count;
        SortLevel(m, list, depth, level, scratch, active, levelStart, levelEnd - levelStart,
                  counts);
        // Each run of rules with the same node and the same next class makes one child. The
        // rules that go on are written back over the ones already passed.
        size_t kept = 0;
        for (size_t i = 0; i < active;) {
            uint32_t parent = level.node[i];
            unsigned char childClass = ClassAt(m, list, level.rule[i], depth);
            while (nextParent <= parent) m.firstChild[nextParent++] = count;
            uint32_t child = count++;
            m.label[child] = childClass;
            m.matchRule[child] = noRule;
            for (; i < active && level.node[i] == parent &&
                   ClassAt(m, list, level.rule[i], depth) == childClass;
                 ++i) {
                uint32_t rule = level.rule[i];
                if (list.searches[rule].length == depth + 1) {
                    if (m.matchRule[child] == noRule) m.matchRule[child] = rule;
                } else if (m.matchRule[child] == noRule) {
                    level.rule[kept] = rule;
                    level.node[kept] = child;
                    ++kept;
                }
            }
        }
        active = kept;
        levelStart = levelEnd;
    }
    while (nextParent <= count) m.firstChild[nextParent++] = count;
    nodeCount = count;
    return 1;
}

// The child of `node` on class `c`, or the root (which is no node's child) when it has none.
uint32_t ChildOn(const RuleMatcher& m, uint32_t node, unsigned char c) {
    uint32_t low = m.firstChild[node], high = m.firstChild[node + 1];
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (m.label[middle] < c) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < m.firstChild[node + 1] && m.label[low] == c ? low : root;
}

// The classic breadth-first computation of failure links, changed for leftmost-first: a node
// where a rule's search line ends fails to the dead state, and so, through their links, do
// the nodes below it. A node without a match of its own takes over the match of the node it
// fails to: the shorter search line ending there has matched too.
void LinkFailures(RuleMatcher& m, uint32_t nodeCount) {
    for (uint32_t parent = 0; parent < nodeCount; ++parent) {
        for (uint32_t child = m.firstChild[parent]; child < m.firstChild[parent + 1]; ++child) {
            if (m.matchRule[child] != noRule) {
                m.failState[child] = deadNode;
                continue;
            }
            uint32_t fail = root;
            if (parent != root) {
                fail = m.failState[parent];
                while (fail != deadNode) {
                    uint32_t next = ChildOn(m, fail, m.label[child]);
                    if (next != root || fail == root) {
                        fail = next;
                        break;
                    }
                    fail = m.failState[fail];
                }
            }
            m.failState[child] = fail;
            if (fail != deadNode) m.matchRule[child] = m.matchRule[fail];
        }
    }
}

// Numbers the states and fills the rows of the first nodes, in breadth-first order: a row
// starts as a copy of its failure state's row, which is complete already, and then gets the
// node's own children. The failure links of the nodes without a row become state numbers.
int LayOutStates(RuleMatcher& m, uint32_t nodeCount, size_t denseTableBytes) {
    const uint32_t classCount = m.classCount;
    const size_t stride = classCount + 1;
    // The rows allowed, of which the dead state takes one; the start state always has one.
    size_t rowsAllowed = denseTableBytes / (stride * sizeof(uint32_t));
    size_t nodesWithRows = rowsAllowed > 2 ? rowsAllowed - 1 : 1;
    uint32_t denseNodes = static_cast<uint32_t>(std::min<size_t>(nodesWithRows, nodeCount));
    uint64_t sparseBase = (uint64_t{denseNodes} + 1) * stride;
    if (sparseBase + (nodeCount - denseNodes) >= UINT32_MAX) return 0;

    HeapArray<uint32_t> stateOf;
    if (!stateOf.Resize(denseNodes) || !m.rows.Resize(static_cast<size_t>(sparseBase))) return 0;
    uint32_t row = 1;
    for (uint32_t node = 0; node < denseNodes; ++node) {
        if (m.matchRule[node] != noRule) stateOf[node] = static_cast<uint32_t>(row++ * stride);
    }
    m.startState = static_cast<uint32_t>(row++ * stride);
    stateOf[root] = m.startState;
    for (uint32_t node = 1; node < denseNodes; ++node) {
        if (m.matchRule[node] == noRule) stateOf[node] = static_cast<uint32_t>(row++ * stride);
    }
    m.sparseBase = static_cast<uint32_t>(sparseBase);
    m.firstSparseNode = denseNodes;
    auto stateOfNode = [&](uint32_t node) {
        return node < denseNodes ? stateOf[node] : m.sparseBase + (node - denseNodes);
    };

    uint32_t* rows = m.rows.Data();
    rows[0] = noRule;
    std::fill(rows + 1, rows + stride, deadState);
    for (uint32_t node = 0; node < denseNodes; ++node) {
        uint32_t* own = rows + stateOf[node];
        own[0] = m.matchRule[node];
        if (node == root) {
            std::fill(own + 1, own + stride, m.startState);
        } else if (m.failState[node] == deadNode) {
            std::fill(own + 1, own + stride, deadState);
        } else {
            std::memcpy(own + 1, rows + stateOf[m.failState[node]] + 1,
                        classCount * sizeof(uint32_t));
        }
        for (uint32_t child = m.firstChild[node]; child < m.firstChild[node + 1]; ++child) {
            own[1 + m.label[child]] = stateOfNode(child);
        }
    }
    for (uint32_t node = denseNodes; node < nodeCount; ++node) {
        uint32_t fail = m.failState[node];
        m.failState[node] = fail == deadNode ? deadState : stateOfNode(fail);
    }
    return 1;
}

// The prefilter's tables: the bytes that begin a search line, and the pairs of bytes that
// begin one, or begin a match of a single byte. Returns 0 when the heap refuses.
int SetPrefilter(RuleMatcher& m, uint32_t nodeCount) {
    unsigned char byteOfClass[256] = {};
    for (int b = 0; b < 256; ++b) byteOfClass[m.classOf[b]] = static_cast<unsigned char>(b);
    std::fill(m.startsMatch, m.startsMatch + 256, false);
    if (nodeCount > 0) {
        if (!m.startPairs.Resize(65536)) return 0;
        std::fill(m.startPairs.Data(), m.startPairs.Data() + 65536, false);
    }
    auto markPair = [&](unsigned first, unsigned second) {
        m.startPairs[first << 8 | second] = true;
    };
    for (uint32_t first = nodeCount > 0 ? m.firstChild[root] : 0;
         nodeCount > 0 && first < m.firstChild[root + 1]; ++first) {
        unsigned char firstByte = byteOfClass[m.label[first]];
        m.startsMatch[firstByte] = true;
        if (m.matchRule[first] != noRule) {
            for (unsigned second = 0; second < 256; ++second) markPair(firstByte, second);
        }
        for (uint32_t second = m.firstChild[first]; second < m.firstChild[first + 1]; ++second) {
            markPair(firstByte, byteOfClass[m.label[second]]);
        }
    }
    m.prefilterInUse = true;
    m.prefilterCalls = 0;
    m.prefilterSkipped = 0;
    m.firstByteCount = 0;
    m.firstByte = 0;
    for (int b = 0; b < 256; ++b) {
        if (m.startsMatch[b]) {
            ++m.firstByteCount;
            m.firstByte = static_cast<unsigned char>(b);
        }
    }
    return 1;
}

}  // namespace

int BuildRuleMatcher(RuleMatcher& matcher, const RuleList& list, size_t denseTableBytes) {
    ComputeByteClasses(matcher, list);
    uint32_t nodeCount = 0;
    // Without rules there is nothing to match, and no table is needed.
    if (list.count > 0) {
        if (!BuildTrie(matcher, list, nodeCount)) return 0;
        LinkFailures(matcher, nodeCount);
        if (!LayOutStates(matcher, nodeCount, denseTableBytes)) return 0;
    }
    return SetPrefilter(matcher, nodeCount);
}
