// A prefilter for mappers of a few search lines that looks at sixteen target positions at a
// time: the technique known as Teddy (docs/engine.md, "Start groups"). The first three bytes of
// each search line (all of a shorter one) are sorted into groups; for each of the three places
// and each half of a byte, a table gives the groups that allow that half there. A position can
// start a match when some group allows all six halves of its three bytes. The slim form has
// eight groups and looks at sixteen positions a step with SSSE3, thirty-two with AVX2; the fat
// form, for more prefixes where the processor has AVX2, has sixteen groups, eight in each half
// of a register, over sixteen positions. Where the search lines are few, each group also holds
// its lines, and a position that passes is decided by comparing them with the target there,
// without the automaton.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/heap_array.h"
#include "engine/rule_list.h"

// A match that a scan reports: where it ends, and the index in the rule list of its rule.
struct FoundMatch {
    const char* end;
    uint32_t rule;
};

constexpr int startGroupPrefixLength = 3;
// With more prefixes than this the groups grow too loose to pay.
constexpr int startGroupPrefixLimit = 32;
// With more search lines than this the groups do not hold their lines: comparing a few lines
// at each position that passes costs less than the automaton's steps, a dozen does not.
constexpr int startGroupLineLimit = 64;
constexpr int slimGroupCount = 8;
constexpr int fatGroupCount = 16;
// With AVX2 up to this many prefixes (two a group) take the slim form over thirty-two
// positions, which costs less than the fat form's fewer positions that pass; more take the fat.
constexpr int slimPrefixLimit = 16;

// The byte shuffles of a processor: none, of sixteen bytes (SSSE3), or of thirty-two (AVX2).
enum class ShuffleWidth : uint8_t { None, Narrow, Wide };

// What this processor has.
ShuffleWidth ProcessorShuffles();

// A search line as a group holds it: its first eight bytes (zeros behind a shorter line) and
// which of them count, its last eight where it is longer, and where all of it lies in
// StartGroups::lineText.
// Where letter case is ignored, a line's letters are held small, and the fold words have
// 0x20 at each letter's byte, which is set in the target's byte before the two are compared:
// only a letter's two cases give its small one so.
struct StartGroupLine {
    uint64_t head;
    uint64_t headMask;
    uint64_t headFold;
    uint64_t tail;
    uint64_t tailFold;
    uint32_t rule;
    uint32_t length;
    uint32_t textOffset;
};

// Set once for a mapper and only read after.
struct StartGroups {
    int groupCount;  // slimGroupCount or fatGroupCount
    int positions;   // looked at a step: 16, or 32 for the slim form with AVX2
    // [place][low half, high half][the half's value]: bit g of entry v gives group g, and of
    // entry 16 + v group 8 + g.
    unsigned char allowed[startGroupPrefixLength][2][32];
    // The lines of group g are lines[firstLine[g]] up to lines[firstLine[g + 1]], by rule.
    // None where there are too many to hold.
    int lineCount;
    int firstLine[fatGroupCount + 1];
    StartGroupLine lines[startGroupLineLimit];
    HeapArray<char> lineText;
    HeapArray<char> lineFolds;  // for each byte of lineText, 0x20 at a letter whose case is ignored
};

// Sets the tables for `count` prefixes of 1 to 3 bytes (`prefixes[i]`, `lengths[i]` long),
// at most startGroupPrefixLimit, in the form that `shuffles` allows and that suits their
// number, and puts the group of prefix i in `groupOf[i]`. With `foldsCase` the prefixes' letters
// are small and allow their capitals too. Prefixes that are neighbours in byte
// order share a group, so that prefixes which begin alike pass as few others as possible.
// Returns whether the groups can be used: there is a prefix, there are not too many, and there
// are shuffles.
bool SetStartGroups(StartGroups& groups, const unsigned char (*prefixes)[startGroupPrefixLength],
                    const int* lengths, int count, ShuffleWidth shuffles, bool foldsCase,
                    int* groupOf);

// Gives each group the search lines of `list` that begin with its prefixes, as SetStartGroups
// put them, where there are at most startGroupLineLimit; the lines of the rules marked in
// `neverFires` (by rule, as the trie found them) are left out, since an earlier rule wins
// wherever they match. With `foldsCase` the lines compare without regard to letter case.
// Returns false when the heap refuses.
bool SetStartGroupLines(StartGroups& groups, const RuleList& list, const bool* neverFires,
                        const unsigned char (*prefixes)[startGroupPrefixLength], const int* lengths,
                        const int* groupOf, int count, bool foldsCase);

// The remembered positions: the last positions that a search looked at which held a possible
// start, and a bit for each that may start one, so that the next search from among them needs
// no second look. Each scan keeps its own, from noRememberedPositions on, since they lie in that
// scan's target.
struct RememberedPositions {
    const char* start;
    uint32_t starts;
    int width;
};

constexpr RememberedPositions noRememberedPositions{nullptr, 0, 0};

// Looks for the first position from `at` on at which a prefix may start, a step of positions
// at a time while the step's bytes lie before `end`: 18 for a step of 16 (the wide form steps
// 32 while 34 bytes are left, then 16), so that the byte pairs take over where fewer than 18
// bytes are left. Keeps the step where it finds one in `remembered`. Returns true with `at`
// there when it finds one; otherwise false, with `at` at the first position it has not looked
// at.
bool SkipByStartGroups(const StartGroups& groups, RememberedPositions& remembered, const char*& at,
                       const char* end);

// How a search by the groups' lines went: the next position to look at, the matches found, and
// the possible starts looked at (the calls of a prefilter) and the bytes passed before them.
struct LineSearch {
    const char* at;
    size_t found;
    uint32_t possibleStarts;
    size_t skipped;
};

// Finds the matches from `search.at` on towards `end`, each at the nearest position where a
// line of the groups (which must hold them) occurs and there the line of the first rule, until
// `found` holds `capacity` matches, `search.possibleStarts` reaches `possibleStartLimit`, or
// `end` is reached. Puts them in `found` from `search.found` on. Reads no byte at or past `end`.
void FindByStartGroupLines(const StartGroups& groups, LineSearch& search, const char* end,
                           FoundMatch* found, size_t capacity, uint32_t possibleStartLimit);
