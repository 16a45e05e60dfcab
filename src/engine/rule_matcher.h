// The matcher that finds where the rules apply. From a position in the target it finds the
// nearest position at which some rule's search line starts, and there the rule that comes
// first in the file, then goes on from the end of that match: exactly the matches that trying
// every rule in file order at each position in turn would apply. The exchange engine builds
// one per run from the rule list. docs/engine.md walks an example through it and draws its
// rows and sparse records.
//
// It is an Aho-Corasick automaton over byte classes with leftmost-first semantics. A search
// line that begins with an earlier rule's search line (or equals it) is left out, since that
// rule wins wherever both match; and no failure transition leaves a state that has seen a
// match, so a match found is never given up for one that starts later. A state holds the
// match seen last on its way, if any. Where a state that has just completed a match cannot
// go on, the transition itself reports the match and goes on as the start state would, so
// that the scan does not stop at matches; only where a longer search line breaks off after a
// match does it go back to the end of that match, or, past a long held match, take from the
// state's resume what reading the bytes after it again would give. The states nearest the
// start keep full rows of transitions, as a DFA; when the rows would take too much memory, the
// deeper states are sparse: they keep only their children and a failure link, in small
// records. Positions that no search line can start at are skipped by a prefilter (memchr when
// one byte begins every search line, the groups of start_groups.h for a few search lines, else
// a table of the byte pairs that begin one) for as long as it skips enough to pay. Where the
// search lines are few enough for the start groups to hold them, the groups' lines are
// compared with the target at each position that passes, and the automaton is not walked at
// all while they pay.
//
// Once built, a matcher is only read: what changes while scanning is the scan's own, so that
// scans of one matcher may run on several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/heap_array.h"
#include "engine/rule_list.h"
#include "engine/rule_options.h"
#include "engine/start_groups.h"

// The prefilters, in the order in which one that cannot apply falls back to the next: memchr
// where one byte begins every search line; the start groups where the processor has SSSE3 and
// the search lines begin with at most startGroupPrefixLimit prefixes; the pairs of bytes,
// which always apply. FirstByte thus takes the best that applies. None reads every position
// through the automaton.
enum class PrefilterChoice : uint8_t { None, FirstByte, StartGroups, BytePairs };

// A byte's class: its number in the automaton, which picks a cell of a row and a child of a
// sparse state. A byte each, so that a sparse record's classes are compared fifteen at once.
using ByteClass = uint8_t;

constexpr uint32_t noRule = UINT32_MAX;

// A trie of search lines over their byte classes, in breadth-first order from the root, node
// 0: the children of node n are the nodes from firstChild[n] up to firstChild[n + 1], in the
// order of their classes.
struct TriePaths {
    uint32_t nodeCount = 0;
    HeapArray<ByteClass> label;  // the class of the byte that leads into the node
    HeapArray<uint32_t> firstChild;
    HeapArray<uint32_t> matchRule;  // the first rule whose line ends at the node, or noRule
};

// The child of `node` on class `c`, or the root (which is no node's child) when it has none.
uint32_t TrieChild(const TriePaths& t, uint32_t node, ByteClass c);

// Where a rule's line ends in the trie of every line, with the classes of that node's
// children (bit c % 64 for class c), so that most walks on are seen to end at once; and the
// first rule in file order whose line begins it and whose match whole words allow inside its
// match where that is judged by the line alone (noRule where none is), with its length.
struct WordRivals {
    uint64_t childClasses;
    uint32_t node;
    uint32_t shorterRule;
    uint32_t shorterLength;
};

// What whole-word matching needs beyond the automaton (word_matches.h): the trie of every
// search line, those that the automaton leaves out among them, and by rule what is known of
// its line. Empty where whole words are not asked for.
struct WordPaths {
    TriePaths trie;
    uint32_t firstNodeOf[256];     // by byte, the root's child, or the root where it has none
    HeapArray<uint8_t> edges;      // by rule, WordEdge bits
    HeapArray<WordRivals> rivals;  // by rule
};

// What whole words know of a rule's line: which of its edges are word characters; whether
// another rule's line begins it or is begun by it, without which no other rule can match
// where it does; whether one of those others differs in whether it starts with a word
// character, without which none of them is allowed where this one is refused at its start;
// whether a longer line goes on from it; and whether the line ends in a byte from 0x80 up,
// after which a shorter line's end is not judged by the line alone, since the character after
// it may reach past the line.
enum WordEdge : uint8_t {
    wordAtStart = 1,
    wordAtEnd = 2,
    sharesPath = 4,
    pathStartsOtherwise = 8,
    longerLines = 16,
    endsBeyondAscii = 32,
};

// Where a scan goes on when a longer search line breaks off after the match that its state
// holds, without reading the bytes after that match again (docs/engine.md, "The resume"). The
// bytes it would read again are the last held-back bytes of the state's path, so what a scan
// from the start state makes of them is known when the matcher is built: the matches it
// reports there, and the state it is in after them. Only states whose held back is at least
// resumeLeastHeldBack have a record: below it, reading the bytes again costs less than
// looking the record up. A record is found by its state number in a small open-addressed
// table, apart from the rows, since the scan comes here only where a line breaks off.
constexpr uint32_t resumeLeastHeldBack = 16;

// A match of a resume: its rule, and where it ends, in bytes after the end of the match held.
struct ResumedMatch {
    uint32_t rule;
    uint32_t end;
};

// The matches of a resume come in links, shared between a state and the states below it: a
// link's own matches follow those of its earlier link.
constexpr uint32_t noResumeLink = UINT32_MAX;
struct ResumeLink {
    uint32_t first;  // its own matches, in ResumeTable::matches
    uint32_t count;
    uint32_t earlier;  // or noResumeLink
};

struct ResumeRecord {
    uint32_t state;        // the dead state in a free slot
    uint32_t resumeState;  // the state after the matches
    uint32_t matchCount;   // the matches of all its links
    uint32_t lastLink;     // or noResumeLink where it has no matches
};

struct ResumeTable {
    HeapArray<ResumeRecord> slots;  // a power of two of them, or none
    uint32_t slotBits = 0;
    HeapArray<ResumeLink> links;
    HeapArray<ResumedMatch> matches;
    // The states whose held back is at least resumeLeastHeldBack but that keep the step back,
    // since one byte of the scan from the start state there reports more than
    // resumeStepMatches matches; and a rule whose search line passes through the first of
    // them in breadth-first order, or noRule.
    uint32_t steppingBack = 0;
    uint32_t steppingBackRule = noRule;
};

// The most matches that one byte read again may add to a resume; a state whose resume would
// need more keeps the step back, and so do the states below it. It bounds the memory of the
// resumes by the states' number.
constexpr uint32_t resumeStepMatches = 4;

// The record of `state`, or null where it has none.
const ResumeRecord* FindResume(const ResumeTable& table, uint32_t state);

// Writes the `record.matchCount` matches of `record` to `found` on, in order, as the matches
// of a scan where the match held ends at `heldEnd`.
void WriteResumedMatches(const ResumeTable& table, const ResumeRecord& record, const char* heldEnd,
                         FoundMatch* found);

struct RuleMatcher {
    // Bytes that occur in no search line share class 0; every other byte has a class of its
    // own, except that where letter case is ignored a capital shares its small letter's, and
    // where whole words are asked for the bytes of no search line that may stand in a word
    // share a class apart, so that class 0 holds only bytes that end any word. A row holds the
    // match its state holds (rowHeldRule, rowHeldBack), then a cell per class: the next
    // state, with emitsMatch set where the transition reports the match.
    ByteClass classOf[256];
    uint32_t classCount;

    // State numbers are premultiplied by the row length: 0 is the dead state, then come the
    // start state and the other states with a full row; from `sparseBase` on, the sparse
    // states, by where their records lie.
    uint32_t startState;
    uint32_t sparseBase;
    HeapArray<uint32_t> rows;

    // The sparse states, one record each, in depth-first order so that a walk along a
    // search line mostly reads on in memory: see SparseStateWord. State sparseBase + i is the
    // record at i.
    HeapArray<uint32_t> sparseStates;

    // The prefilter that applies of the one asked for; None where there are no search lines.
    PrefilterChoice prefilter;
    // The bytes that start some search line; when there is only one, it is `firstByte`. And
    // whether each pair of bytes can start a match, by the pair as a number, first byte high.
    int firstByteCount;
    unsigned char firstByte;
    bool startsMatch[256];
    HeapArray<bool> startPairs;
    // For a few search lines, a finer filter than the pairs; see start_groups.h.
    StartGroups startGroups;
    WordPaths wordPaths;
    ResumeTable resumes;
};
constexpr uint32_t deadState = 0;
constexpr uint32_t emitsMatch = uint32_t{1} << 31;

// The match a state holds: the rule, or noRule when it holds none, and how many bytes before
// the state's position the match ends; 0 there for a state that has just completed it.
enum RowWord : uint32_t { rowHeldRule, rowHeldBack, rowHeader };

// Behind the last record lie this many words of zeros, so that the classes of any record can
// be read as sixteen bytes.
constexpr size_t sparseSlackWords = 4;

// The words of a record in RuleMatcher::sparseStates. From sparseChildren on, the number of
// children (at most 255, one per class but class 0) and their classes, a byte each in the
// order of the classes, in (count + 4) / 4 words; then the states of the children but the
// first, which is the record right behind this one.
enum SparseStateWord : uint32_t {
    sparseFailState,
    sparseHeldRule,
    sparseHeldBack,
    sparseChildren,
};

// The words of the record of a sparse state that has `childCount` children.
constexpr uint32_t SparseRecordWords(uint32_t childCount) {
    return sparseChildren + (childCount + 4) / 4 + (childCount > 0 ? childCount - 1 : 0);
}

// Builds the matcher for the search lines of `list`, in time proportional to their length.
// The rows of the states nearest the start take at most `fullRowBytes` (the start state
// always has one); the prefilter is `prefilter` or what it falls back to, the start groups
// in a form for `shuffles` (the tests ask for narrower ones than the processor has). Every
// table comes from ResizeHeapBlock; returns false when the heap refuses.
// The matching options of `options` (its direction is not looked at) shape the classes and
// the prefilter, and whole words add the word paths.
bool BuildRuleMatcher(RuleMatcher& matcher, const RuleList& list, size_t fullRowBytes,
                      PrefilterChoice prefilter = PrefilterChoice::FirstByte,
                      ShuffleWidth shuffles = ProcessorShuffles(),
                      const RuleOptions& options = RuleOptions{Direction::Forward});

// For each of the `count` lines, the index of the earliest line before it that begins it or
// equals it, or -1 where there is none (an empty line, which never fires, has none), into
// `shadows`. A rule whose search
// line has such a shadow never fires: wherever it would match, the earlier rule matches at the
// same position and wins. The trie that the matcher is built on decides this once for every
// use: the matcher has no state for such a rule, the start groups hold no line of it, and
// kestrova-cli's --check reports it with its shadow. In time proportional to the lines' length.
// False when the heap refuses or the lines are too long for the trie's numbers.
//
// Under the matching options of `options` the lines compare as the run compares them: without
// regard to letter case where it is ignored, and under whole words a line begun by an earlier
// one is hidden only where the earlier rule's match is never refused where the later one's is
// allowed: the lines are equal, or the earlier line's last character or the later line's
// character right after it is no word character.
bool FindShadows(const SearchLine* lines, ptrdiff_t count, ptrdiff_t* shadows,
                 const RuleOptions& options = RuleOptions{Direction::Forward});

// A scan's record of its prefilter: it is given up for the rest of the scan when it does not
// pay. The calls and the bytes they skipped count since it was last checked; the start groups
// remember where they looked last.
struct PrefilterState {
    bool inUse;
    uint32_t calls;
    size_t skipped;
    RememberedPositions rememberedPositions;
};

// Where a scan is: its state, the next byte it reads and its prefilter; `finished` once the
// target is read and every match reported.
struct MatchScan {
    uint32_t state;
    const char* at;
    bool finished;
    PrefilterState prefilter;
};

// Whether a prefilter with this record pays for its calls: it is in use, and it has either
// been called too few times since it was last checked to tell, or skipped enough in them.
bool PrefilterPays(const PrefilterState& prefilter);

// A scan from `from` in the start state, with the matcher's prefilter in use if it has one.
MatchScan StartMatchScan(const RuleMatcher& matcher, const char* from);

// Scans on towards `end` and puts the next matches in `found`, in order, at most `capacity`
// (at least 1) of them; returns how many. Reads no byte at or past `end`. It may return fewer
// than `capacity` before the scan is finished.
size_t ScanMatches(const RuleMatcher& matcher, MatchScan& scan, const char* end, FoundMatch* found,
                   size_t capacity);

// The pieces of the target that are scanned side by side. Each step of a scan waits for a
// table read; the reads of different pieces can be under way at the same time.
constexpr int scanLanes = 4;

// Where a piece of the target may end: right after a byte of class 0, which no search line
// holds. Whatever came before, a scan reads such a byte into the start state (stepping back
// over it where a longer search line broke off after a match) and never steps back over it
// again, so a scan from the start state at the next byte finds the same matches. Returns the
// end of the first such piece at or after `at` within `reach` bytes and before `end`, or null.
const char* PieceEndAfter(const RuleMatcher& matcher, const char* at, const char* end,
                          size_t reach);

// Scans the `count` pieces (at most scanLanes) from `starts[i]` to `ends[i]`, each from the
// start state and each ending as PieceEndAfter says, side by side. Puts the matches of piece i
// in `found[i]`, which has room for one a byte of the piece, and their number in
// `foundCount[i]`.
void ScanPieces(const RuleMatcher& matcher, const char* const* starts, const char* const* ends,
                int count, FoundMatch* const* found, size_t* foundCount);
