// The exchange engine: applies a mapper's rules to bytes held in memory, a block at a time.
//
// A block is walked once from its first byte to its end. At each position the rules count in
// file order; the first whose search line starts there is applied (one exchange): its
// replacement goes to the output and the position moves past the match. Where no rule
// matches, one byte is copied.
//
// The rules are read once per run and matched with a leftmost-first automaton, so a run costs
// time in proportion to the target and the mapper, not to their product, save where a longer
// search line breaks off after a match and the scan steps back over it (at most the longest
// search line each time). A long target is cut into blocks where every scan is in the start
// state, or where it holds no such place, at any byte (BlockSeams, block_join.h), and the
// blocks are exchanged on every core at once (block_pipeline.h), their results put one after
// the other: kestrova-cli's input read in blocks, the window's target whole
// (target_exchange.h). Within a block, pieces are scanned side by side where the prefilter
// does not pay. docs/engine.md explains the design as a whole, with a worked example, the
// layout of the tables and the reason for each tuning constant.
//
// The engine shows nothing: each function tells by its return value how it ended, and its
// callers report a failure, the window in a message box (window_exchange.h), kestrova-cli on
// standard error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/heap_array.h"
#include "engine/output_buffer.h"
#include "engine/rule_list.h"
#include "engine/rule_matcher.h"
#include "engine/rule_options.h"

// How the engine goes about a run: the sizes and choices that its speed depends on and its
// result never does. The program's runs take defaultTuning; the tests and the fuzzer take
// others as well, so that short targets and small mappers go the ways that otherwise only
// long targets and large mappers go.
struct EngineTuning {
    // The full rows of the automaton's states nearest the start take at most this many
    // bytes, and the deeper states are sparse; the start state always has a row.
    size_t fullRowBytes;
    // The prefilter asked for. One that cannot apply falls back as PrefilterChoice says:
    // FirstByte (memchr) where several bytes begin the search lines to StartGroups, and
    // StartGroups with too many prefixes or without SSSE3 to BytePairs.
    PrefilterChoice prefilter;
    // Where the prefilter does not pay, a block is cut into pieces of about this many bytes,
    // at least 1, scanned in rounds of scanLanes pieces side by side.
    ptrdiff_t pieceBytes;
    // The blocks are exchanged on up to this many threads, 1 to blockThreadLimit, and no more
    // than the cores that the process may run on; 0 for one a core.
    int threads;
    // A long target is cut into blocks of about this many bytes, at least 1: kestrova-cli
    // reads its input in such blocks, and the window cuts its target so.
    ptrdiff_t blockBytes;
    // The start groups take byte shuffles up to this width, and none wider than the processor
    // has: Narrow makes a processor with AVX2 take the form that one without it takes.
    ShuffleWidth shuffles = ShuffleWidth::Wide;
    // Whether a long target's blocks end after exactly blockBytes bytes, whatever byte is
    // there, as they end where a target holds no cut (BlockSeams); else at a cut where one is.
    bool cutAtAnyByte = false;
};

constexpr int blockThreadLimit = 64;

// Rows of 1 MiB, about what a core's second-level cache holds: that is the whole automaton of
// a mapper of some thousand rules, and the deep states of larger mappers, met less often, are
// sparse. The best prefilter that applies. Pieces of 2 KiB. A thread a core, each taking
// blocks of 256 KiB: a block and its output fit beside the tables in a core's second-level
// cache of 512 KiB, the ring of blocks in flight stays near 20 MiB at 50,000 rules, and a 32
// MiB target gives every core of a large machine many blocks.
constexpr EngineTuning defaultTuning{size_t{1} << 20, PrefilterChoice::FirstByte, 2048, 0,
                                     ptrdiff_t{256} << 10};

// A round of pieces of a block, scanned side by side: where the pieces lie and what was found
// in them.
struct PieceRound {
    const char* starts[scanLanes];
    const char* ends[scanLanes];
    FoundMatch* found[scanLanes];
    size_t foundCount[scanLanes];
};

// A mapper's rules read and built into a matcher, and the tuning that the blocks are
// exchanged under. Only read once prepared, by any number of threads.
struct PreparedRules {
    RuleList list;
    RuleMatcher matcher;
    RuleOptions options{Direction::Forward};
    EngineTuning tuning = defaultTuning;
    // The length of the longest search line: no match reaches further.
    ptrdiff_t longestSearch = 0;
};

// The room that the scans of a block take: kept by each thread that exchanges blocks, so that
// it is obtained once.
struct ScanRoom {
    HeapArray<FoundMatch> found;
    PieceRound round;
};

// An output block kept from one block of the input to the next: the caller empties it by
// setting `buffer.end` back to `buffer.start`, and frees `buffer.start` at the end.
struct BlockOutput {
    OutputBuffer buffer;
    ptrdiff_t capacity;
};

// The exchanges made so far: in all, and, where `perRule` is given, by rule, in the order of
// the rule list (rule k of the mapper at k - 1). Never reset by a run.
struct ExchangeTally {
    int64_t exchanges;
    uint64_t* perRule;
};

// Reads the rules of the NUL-terminated `mapperText` with `options` and builds their matcher,
// and keeps `tuning` for the blocks, with a thread count of 0 made the cores'. Returns false
// when the heap refuses, the one way it fails. The list's corruptRule tells whether the
// mapper ends in a corrupt rule.
bool PrepareRules(PreparedRules& rules, const RuleOptions& options, const char* mapperText,
                  const EngineTuning& tuning = defaultTuning);

// Makes `room` ready for the blocks of `rules`, once. Returns false when the heap refuses.
bool PrepareScanRoom(const PreparedRules& rules, ScanRoom& room);

// What stopped a block: nothing, the heap, or the corrupt rule, met where no complete rule
// matches.
enum class BlockFailure { None, OutOfMemory, CorruptRule };

// A question put to a block's exchange: which step wrote the byte at `outputAt` of the block's
// result (an offset from where the block's result begins), for a message about that byte.
// The exchange answers in the other fields; a run that asks nothing pays nothing for it.
struct ExchangeProbe {
    ptrdiff_t outputAt;
    // The rule whose replacement holds the byte, or whose empty replacement stands right
    // before it (a deletion there); noRule where the byte was copied, or where the result
    // ends before it.
    uint32_t rule;
    // Where in the block the byte's step starts: the match's first byte, or the byte copied;
    // the block's length where the result ends before `outputAt`.
    ptrdiff_t inputAt;
};

// Exchanges the bytes from `cursor` up to `end` and appends the result to `output`, adding the
// exchanges to `tally`, under the tuning that the rules were prepared with; it may run on any
// thread. On a failure the output holds the result up to where it stopped, and the caller
// reports it: a corrupt rule by the list's corruptRule. Where `probe` is given, answers it.
BlockFailure ExchangeBlock(const PreparedRules& rules, ScanRoom& room, BlockOutput& output,
                           const char* cursor, const char* end, ExchangeTally& tally,
                           ExchangeProbe* probe = nullptr);

// A block cut at a byte that a match may run over: where a target holds no cut (LastCutEnd),
// it is cut at any byte, and its blocks are joined where their steps meet (block_join.h). The
// steps of such a block are those of the whole run that begin in it: each is decided by the
// bytes up to the longest search line on from where it begins, and whole words read a
// character more on either side. So the exchange of such a block reads the bytes around it,
// and tells where its last step ends and where the matches near its start lie.

// A match that the exchange of a block met near the block's start: where it lies in the
// block, and where its replacement ends in the block's result.
struct HeadMatch {
    const char* start;
    const char* end;
    ptrdiff_t outputEnd;
    uint32_t rule;
};

// The matches that a block's head record holds at most.
constexpr int headMatchLimit = 64;

// The bytes beyond a block that whole words read: the character before its first match, and
// the character after a match that ends at its edge, each of at most four bytes in UTF-8.
constexpr ptrdiff_t seamContextBytes = 4;

struct BlockSeams {
    // Given: the bytes from `readFrom` up to the block's start may be read, at most
    // seamContextBytes of them, and those from its end up to `readTo`, which is at least
    // SeamReach bytes on, or the input's end.
    const char* readFrom;
    const char* readTo;
    // Given: whether the head is wanted, for a block that begins at a guess.
    bool headWanted;
    // Told: where the block's last step ends, at its end or past it, where a match that
    // begins in the block runs over its end.
    const char* lastStepEnd;
    // Told, where wanted: the matches that begin in the block's first longestSearch bytes, in
    // order, and whether more began there than the record holds.
    HeadMatch head[headMatchLimit];
    int headCount;
    bool headFull;
};

// How far past a block's end its exchange reads: the rest of a match that begins in the
// block, and the character after it.
inline ptrdiff_t SeamReach(const PreparedRules& rules) {
    return rules.longestSearch + seamContextBytes;
}

// Exchanges the steps of the whole run that begin from `start` up to `end`, where a step
// begins at `start`, reading the bytes that `seams` allows around them, and appends their
// result to `output`, as ExchangeBlock does; tells where the last step ends and, where
// wanted, the matches near the start. Not for a mapper that ends in a corrupt rule.
BlockFailure ExchangeOpenBlock(const PreparedRules& rules, ScanRoom& room, BlockOutput& output,
                               const char* start, const char* end, BlockSeams& seams,
                               ExchangeTally& tally);

// Where an input may be cut without changing what it becomes: right after a byte that no
// search line holds, CR, LF and NUL among them. No match can take in such a byte, and each
// position before it is decided by the bytes up to it, so the input before the cut gives the
// same result alone as in front of the rest. Returns the end of the last such cut in the
// bytes from `from` up to `end`, or null when there is none. Meaningless for a mapper that
// ends in a corrupt rule, whose report depends on the whole input.
const char* LastCutEnd(const PreparedRules& rules, const char* from, const char* end);

// LastCutEnd for two directions at once: the end of the last byte that no search line of
// `rules` or of `wayBack` holds. Such a byte is copied into the result as the block's last,
// so a block cut there has a result that ends at a cut of the way back too.
const char* LastCutEndOfBoth(const PreparedRules& rules, const PreparedRules& wayBack,
                             const char* from, const char* end);
