// The resumes: where a scan goes on when a longer search line breaks off after the match that
// its state holds, worked out from the trie when the matcher is built, and looked up by the
// scan (docs/engine.md, "The resume").
#include <algorithm>

#include "engine/engine_assert.h"
#include "engine/matcher_trie.h"
#include "engine/rule_matcher.h"

namespace {

// A node whose resume is not known: a byte read again there reports too many matches. And
// one whose resume is not worked out yet: only those that a state of a long held back rests on
// are.
constexpr uint32_t unknownResume = UINT32_MAX;
constexpr uint32_t notWorkedOut = UINT32_MAX - 1;

// The most matches a resume holds before the states below it keep the step back.
constexpr uint32_t resumeMatchLimit = UINT32_MAX / 2;

// The slot where the search for `state` begins; the slots are a power of two.
uint32_t FirstSlot(uint32_t state, uint32_t slotBits) {
    return static_cast<uint32_t>(state * 2654435761u) >> (32 - slotBits);
}

// The cells of the trie's nodes, read from the rows where a node has one and the cell leads
// to a state with a row too, else found along the failure chain as a sparse state's is.
struct TrieCells {
    const Trie& t;
    const RuleMatcher& m;
    uint32_t stride;
    uint32_t nodesWithRows;  // the first nodes in breadth-first order, the root's among them

    TrieCells(const Trie& trie, const RuleMatcher& matcher)
        : t(trie),
          m(matcher),
          stride(matcher.classCount + rowHeader),
          nodesWithRows(matcher.sparseBase / stride - 1) {}

    // The cell of `node` for class `c`, by node: the child, else the failure node's cell;
    // where the chain ends, a node whose match has just ended reports it (emitsMatch) and goes
    // on as the root; any other goes to deadNode.
    uint32_t Cell(uint32_t node, ByteClass c) const {
        for (;;) {
            if (node < nodesWithRows) {
                const uint32_t cell = m.rows[(node + 1) * stride + rowHeader + c];
                const uint32_t state = cell & ~emitsMatch;
                if (state == deadState) return deadNode;
                if (state < m.sparseBase) return (cell & emitsMatch) | (state / stride - 1);
            }
            const uint32_t child = TrieChild(t, node, c);
            if (child != trieRoot || node == trieRoot) return child;
            if (t.failNode[node] == deadNode) {
                return t.matchRule[node] != noRule ? emitsMatch | Cell(trieRoot, c) : deadNode;
            }
            node = t.failNode[node];
        }
    }
};

// The resumes while they are worked out, by node; their links and matches go to the table's
// arrays, which grow as they are added. The nodes waiting for others to be worked out first
// stand in `waiting`.
struct NodeResumes {
    HeapArray<uint32_t> resumeNode;  // or unknownResume, or notWorkedOut
    HeapArray<uint32_t> parentOf;
    HeapArray<uint32_t> waiting;
    HeapArray<uint32_t> matchCount;
    HeapArray<uint32_t> lastLink;
    HeapArray<ResumeLink>& links;
    HeapArray<ResumedMatch>& matches;
    uint32_t linkCount = 0;
    uint32_t usedMatches = 0;
};

// The matches of one byte read again, where they end counted from the end of the match that
// the node whose resume is worked out holds, and the node after them.
struct StepReport {
    ResumedMatch matches[resumeStepMatches];
    uint32_t count;
    uint32_t node;
};

// Hands each of the `matchCount` matches of the links up to `lastLink` to `write(i, match)`,
// `i` being its place among them in order: the links are walked from the last, so from the
// end back.
template <typename Write>
void WalkLinks(const ResumeLink* links, const ResumedMatch* matches, uint32_t matchCount,
               uint32_t lastLink, Write write) {
    uint32_t at = matchCount;
    for (uint32_t link = lastLink; link != noResumeLink; link = links[link].earlier) {
        const ResumeLink& l = links[link];
        for (uint32_t i = l.count; i-- > 0;) write(--at, matches[l.first + i]);
    }
    KESTROVA_ASSERT(at == 0);
}

// How a byte read again went: read, with too many matches or past a node whose resume is not
// known, or up to a node whose resume is not worked out yet, which the report names.
enum class ReadAgainEnd { Read, Unknown, Waits };

// One byte of class `c` read by a scan from `node`, `at` bytes after the end of the match held,
// as the scan reads it: a cell that reports a match, or one that leads on; or, where a longer
// line breaks off, the match that the node holds, then the node's own resume and the byte again
// from where it leads.
ReadAgainEnd ReadAgain(const TrieCells& cells, const NodeResumes& r, uint32_t node, ByteClass c,
                       uint32_t at, StepReport& report) {
    const Trie& t = cells.t;
    report.count = 0;
    for (;;) {
        const uint32_t cell = cells.Cell(node, c);
        if (cell != deadNode) {
            if ((cell & emitsMatch) != 0) {
                if (report.count == resumeStepMatches) return ReadAgainEnd::Unknown;
                report.matches[report.count++] = {t.heldRule[node], at};
            }
            report.node = cell & ~emitsMatch;
            return ReadAgainEnd::Read;
        }
        // A node that goes to the dead state holds a match that ends before it.
        KESTROVA_ASSERT(t.heldRule[node] != noRule && t.heldBack[node] > 0);
        if (r.resumeNode[node] == notWorkedOut) {
            report.node = node;
            return ReadAgainEnd::Waits;
        }
        const uint32_t heldEnd = at - t.heldBack[node];
        const uint32_t count = r.matchCount[node];
        if (r.resumeNode[node] == unknownResume || report.count + 1 + count > resumeStepMatches) {
            return ReadAgainEnd::Unknown;
        }
        report.matches[report.count++] = {t.heldRule[node], heldEnd};
        ResumedMatch* own = report.matches + report.count;
        WalkLinks(r.links.Data(), r.matches.Data(), count, r.lastLink[node],
                  [&](uint32_t i, const ResumedMatch& m) {
                      own[i] = {m.rule, heldEnd + m.end};
                  });
        report.count += count;
        node = r.resumeNode[node];
    }
}

// Adds a link of the `count` matches at `matches` after the link `earlier`; returns its
// number, or noResumeLink when the heap refuses or the matches outgrow their numbers.
uint32_t AddLink(NodeResumes& r, const ResumedMatch* matches, uint32_t count, uint32_t earlier) {
    if (count > UINT32_MAX - r.usedMatches) return noResumeLink;
    if (r.linkCount == r.links.Size() &&
        !r.links.Resize(std::max<size_t>(16, r.links.Size() + r.links.Size() / 2))) {
        return noResumeLink;
    }
    if (r.usedMatches + count > r.matches.Size() &&
        !r.matches.Resize(std::max<size_t>(64, r.matches.Size() + r.matches.Size() / 2 + count))) {
        return noResumeLink;
    }
    std::copy(matches, matches + count, r.matches.Data() + r.usedMatches);
    r.links[r.linkCount] = {r.usedMatches, count, earlier};
    r.usedMatches += count;
    return r.linkCount++;
}

// Works out the resume of `node` and of the nodes it rests on, waiting for each of those in
// turn: a node that holds a match that has just ended, or none, goes on from the root with no
// matches; a node that holds its parent's match reads its own byte again from where its
// parent's resume leads, after its parent's matches, and rests on its parent and on the nodes
// that the read breaks off at. Those lie nearer the root, so no node waits for itself and the
// nodes waiting are at most as many as the trie is deep. Returns false when the heap refuses.
bool WorkOut(const TrieCells& cells, NodeResumes& r, uint32_t node) {
    const Trie& t = cells.t;
    size_t waiting = 0;
    r.waiting[waiting++] = node;
    while (waiting > 0) {
        const uint32_t n = r.waiting[waiting - 1];
        const uint32_t parent = r.parentOf[n];
        if (r.resumeNode[n] != notWorkedOut) {
            --waiting;
            continue;
        }
        r.matchCount[n] = 0;
        r.lastLink[n] = noResumeLink;
        if (t.heldRule[n] == noRule || t.heldBack[n] == 0) {
            r.resumeNode[n] = trieRoot;
            --waiting;
            continue;
        }
        if (r.resumeNode[parent] == notWorkedOut) {
            r.waiting[waiting++] = parent;
            continue;
        }
        StepReport report;
        // A state's matches are counted in 32 bits, which a line of billions of bytes could
        // outgrow.
        const ReadAgainEnd end =
            r.resumeNode[parent] == unknownResume || r.matchCount[parent] > resumeMatchLimit
                ? ReadAgainEnd::Unknown
                : ReadAgain(cells, r, r.resumeNode[parent], t.label[n], t.heldBack[n] - 1, report);
        if (end == ReadAgainEnd::Waits) {
            r.waiting[waiting++] = report.node;
            continue;
        }
        --waiting;
        if (end == ReadAgainEnd::Unknown) {
            r.resumeNode[n] = unknownResume;
            continue;
        }
        r.resumeNode[n] = report.node;
        r.matchCount[n] = r.matchCount[parent] + report.count;
        r.lastLink[n] = r.lastLink[parent];
        if (report.count > 0) {
            r.lastLink[n] = AddLink(r, report.matches, report.count, r.lastLink[parent]);
            if (r.lastLink[n] == noResumeLink) return false;
        }
    }
    return true;
}

// Works out the resumes of the nodes of a held back of resumeLeastHeldBack or more, and of the
// nodes they rest on; the others stay notWorkedOut. Returns false when the heap refuses.
bool WorkOutResumes(const Trie& t, const RuleMatcher& m, NodeResumes& r) {
    const TrieCells cells(t, m);
    const uint32_t nodeCount = t.nodeCount;
    if (!r.resumeNode.Resize(nodeCount) || !r.parentOf.Resize(nodeCount) ||
        !r.waiting.Resize(nodeCount) || !r.matchCount.Resize(nodeCount) ||
        !r.lastLink.Resize(nodeCount)) {
        return false;
    }
    std::fill(r.resumeNode.Data(), r.resumeNode.Data() + nodeCount, notWorkedOut);
    r.parentOf[trieRoot] = trieRoot;
    for (uint32_t parent = 0; parent < nodeCount; ++parent) {
        for (uint32_t child = t.firstChild[parent]; child < t.firstChild[parent + 1]; ++child) {
            r.parentOf[child] = parent;
        }
    }
    for (uint32_t node = 0; node < nodeCount; ++node) {
        if (t.heldRule[node] != noRule && t.heldBack[node] >= resumeLeastHeldBack &&
            !WorkOut(cells, r, node)) {
            return false;
        }
    }
    return true;
}

// A rule whose search line passes through `node`: the first that ends on the way down its
// first children. A line ends at every node without children, and where a line ends the node
// fails to the dead state, while a node that took a match over does not.
uint32_t RuleThrough(const Trie& t, uint32_t node) {
    while (t.matchRule[node] == noRule || t.failNode[node] != deadNode) {
        KESTROVA_ASSERT(t.firstChild[node] < t.firstChild[node + 1]);
        node = t.firstChild[node];
    }
    return t.matchRule[node];
}

}  // namespace

bool BuildResumeTable(ResumeTable& table, const RuleMatcher& m, const Trie& t,
                      const uint32_t* stateOf) {
    table.slotBits = 0;
    table.steppingBack = 0;
    table.steppingBackRule = noRule;
    // A node of a long held back is a state of a line of 17 bytes or more, which most mappers
    // have none of.
    bool longHeld = false;
    for (uint32_t node = 0; node < t.nodeCount && !longHeld; ++node) {
        longHeld = t.heldRule[node] != noRule && t.heldBack[node] >= resumeLeastHeldBack;
    }
    if (!longHeld) return table.links.Resize(0) && table.matches.Resize(0);
    NodeResumes r{{}, {}, {}, {}, {}, table.links, table.matches};
    // The links and matches that only states below resumeLeastHeldBack use stay with the rest:
    // a link knows nothing of who uses it, and they are few.
    if (!WorkOutResumes(t, m, r) || !table.links.Resize(r.linkCount) ||
        !table.matches.Resize(r.usedMatches)) {
        return false;
    }
    uint32_t records = 0;
    uint32_t firstSteppingBack = unknownResume;
    for (uint32_t node = 0; node < t.nodeCount; ++node) {
        if (t.heldRule[node] == noRule || t.heldBack[node] < resumeLeastHeldBack) continue;
        if (r.resumeNode[node] != unknownResume) {
            ++records;
        } else if (table.steppingBack++ == 0) {
            firstSteppingBack = node;
        }
    }
    if (firstSteppingBack != unknownResume) {
        table.steppingBackRule = RuleThrough(t, firstSteppingBack);
    }
    if (records == 0) return true;
    // At most half the slots are taken, so that a search ends after a slot or two.
    uint32_t slotBits = 1;
    while ((uint64_t{1} << slotBits) < uint64_t{records} * 2) ++slotBits;
    const size_t slotCount = size_t{1} << slotBits;
    if (!table.slots.Resize(slotCount)) return false;
    std::fill(table.slots.Data(), table.slots.Data() + slotCount,
              ResumeRecord{deadState, 0, 0, noResumeLink});
    table.slotBits = slotBits;
    for (uint32_t node = 0; node < t.nodeCount; ++node) {
        if (t.heldRule[node] == noRule || t.heldBack[node] < resumeLeastHeldBack ||
            r.resumeNode[node] == unknownResume) {
            continue;
        }
        uint32_t slot = FirstSlot(stateOf[node], slotBits);
        while (table.slots[slot].state != deadState) slot = (slot + 1) & (slotCount - 1);
        table.slots[slot] = {stateOf[node], stateOf[r.resumeNode[node]], r.matchCount[node],
                             r.lastLink[node]};
    }
    return true;
}

const ResumeRecord* FindResume(const ResumeTable& table, uint32_t state) {
    if (table.slotBits == 0) return nullptr;
    const uint32_t mask = (uint32_t{1} << table.slotBits) - 1;
    for (uint32_t slot = FirstSlot(state, table.slotBits);; slot = (slot + 1) & mask) {
        const ResumeRecord& record = table.slots[slot];
        if (record.state == state) return &record;
        if (record.state == deadState) return nullptr;
    }
}

void WriteResumedMatches(const ResumeTable& table, const ResumeRecord& record, const char* heldEnd,
                         FoundMatch* found) {
    WalkLinks(table.links.Data(), table.matches.Data(), record.matchCount, record.lastLink,
              [&](uint32_t i, const ResumedMatch& m) {
                  found[i] = {heldEnd + m.end, m.rule};
              });
}
