// Finding matches: the prefilter and the scan of the automaton over the target.
#include "engine/rule_matcher.h"

#include <algorithm>
#include <cstring>

#include "engine/engine_assert.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The prefilter is checked after this many calls, and given up when it skipped fewer bytes a
// call on average than this: below that the calls cost more than the automaton would.
constexpr uint32_t prefilterTrialCalls = 256;
constexpr size_t prefilterLeastSkip = 8;

// The pair of bytes at `at` as one number, the first byte high.
inline unsigned PairAt(const char* at) {
    return static_cast<unsigned>(static_cast<unsigned char>(at[0])) << 8 |
           static_cast<unsigned char>(at[1]);
}

// Skips the positions at which no search line can start: with memchr when only one byte
// begins one, else by the start groups where they are the prefilter, and by the pair of bytes
// at the position, four positions a step, and by the last byte alone.
inline const char* SkipToPossibleStart(const RuleMatcher& m, RememberedPositions& remembered,
                                       const char* at, const char* end) {
    if (at == end) return end;
    if (m.prefilter == PrefilterChoice::FirstByte) {
        const void* hit = std::memchr(at, m.firstByte, static_cast<size_t>(end - at));
        return hit != nullptr ? static_cast<const char*>(hit) : end;
    }
    if (m.prefilter == PrefilterChoice::StartGroups &&
        SkipByStartGroups(m.startGroups, remembered, at, end)) {
        return at;
    }
    const bool* startPairs = m.startPairs.Data();
    for (; end - at >= 5; at += 4) {
        // Added, not or-ed with ||, so that the four lookups need no branch between them.
        if (startPairs[PairAt(at)] + startPairs[PairAt(at + 1)] + startPairs[PairAt(at + 2)] +
                startPairs[PairAt(at + 3)] !=
            0) {
            break;
        }
    }
    for (; end - at >= 2; ++at) {
        if (startPairs[PairAt(at)]) return at;
    }
    return m.startsMatch[static_cast<unsigned char>(*at)] ? at : end;
}

// The prefilter, keeping count of what it skips. Where most bytes can start a match it skips
// too little to pay for the calls, and every so many calls it is checked and given up for the
// rest of the scan if so; the automaton then simply runs through the start state.
void CountPrefilterCalls(PrefilterState& p, uint32_t calls, size_t skipped) {
    p.calls += calls;
    p.skipped += skipped;
    if (p.calls == prefilterTrialCalls) {
        p.inUse = PrefilterPays(p);
        p.calls = 0;
        p.skipped = 0;
    }
}

const char* Prefilter(const RuleMatcher& m, PrefilterState& p, const char* at, const char* end) {
    const char* from = at;
    at = SkipToPossibleStart(m, p.rememberedPositions, at, end);
    CountPrefilterCalls(p, 1, static_cast<size_t>(at - from));
    return at;
}

// Whether the scans go by the start groups' lines, without the automaton, while they pay.
bool FindsByGroupLines(const RuleMatcher& m) {
    return m.prefilter == PrefilterChoice::StartGroups && m.startGroups.lineCount > 0;
}

// Finds matches by the start groups' lines from `at`, a scan in the start state, for as long
// as they pay and there is room in `found`, keeping the prefilter's record as Prefilter does:
// each position that passes is a call. Returns how many it found, and moves `at` on to where
// the automaton goes on, in the start state, if it is to.
size_t FindByGroupLines(const RuleMatcher& m, PrefilterState& p, const char*& at, const char* end,
                        FoundMatch* found, size_t capacity) {
    LineSearch search{at, 0, 0, 0};
    while (p.inUse && search.found < capacity && search.at < end) {
        search.possibleStarts = 0;
        search.skipped = 0;
        FindByStartGroupLines(m.startGroups, search, end, found, capacity,
                              prefilterTrialCalls - p.calls);
        CountPrefilterCalls(p, search.possibleStarts, search.skipped);
    }
    at = search.at;
    return search.found;
}

// Whether `state` is the number of a row or of a record: a state that a scan may be in.
bool IsState(const RuleMatcher& m, uint32_t state) {
    if (state < m.sparseBase) {
        return state < m.rows.Size() && state % (m.classCount + rowHeader) == 0;
    }
    return state - m.sparseBase < m.sparseStates.Size() - sparseSlackWords;
}

// Whether the `count` matches at `found` end one after another, the first at or after
// `firstEnd`, and none after `end`; each with a rule.
bool FoundInOrder(const FoundMatch* found, size_t count, const char* firstEnd, const char* end) {
    for (size_t i = 0; i < count; ++i) {
        if (found[i].end < firstEnd || found[i].end > end || found[i].rule == noRule) return false;
        firstEnd = found[i].end + 1;
    }
    return true;
}

// The record of a sparse state.
inline const uint32_t* SparseRecord(const RuleMatcher& m, uint32_t state) {
    return m.sparseStates.Data() + (state - m.sparseBase);
}

// The match a state holds: the rule, or noRule, and how far back it ends.
inline uint32_t HeldRule(const RuleMatcher& m, uint32_t state) {
    return state < m.sparseBase ? m.rows[state + rowHeldRule]
                                : SparseRecord(m, state)[sparseHeldRule];
}

inline uint32_t HeldBack(const RuleMatcher& m, uint32_t state) {
    return state < m.sparseBase ? m.rows[state + rowHeldBack]
                                : SparseRecord(m, state)[sparseHeldBack];
}

// The child on class `c` of the sparse state `state`, whose record is at `record`, or the
// dead state when there is none (no state has the dead state as a child). Up to fifteen
// classes are compared at once where the processor can, without a branch for each child.
inline uint32_t RecordChild(const uint32_t* record, uint32_t state, ByteClass c) {
    const unsigned char* counted = reinterpret_cast<const unsigned char*>(record + sparseChildren);
    uint32_t count = counted[0];
    const uint32_t* laterChildren = record + sparseChildren + (count + 4) / 4;
    uint32_t child = 0;
#ifdef __SSE2__
    if (count < 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counted));
        __m128i same = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(c)));
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(same)) >> 1 & ((1u << count) - 1);
        if (hits == 0) return deadState;
        child = static_cast<uint32_t>(__builtin_ctz(hits));
        return child == 0 ? state + SparseRecordWords(count) : laterChildren[child - 1];
    }
#endif
    const ByteClass* classes = counted + 1;
    for (; child < count && classes[child] < c; ++child) {
    }
    if (child == count || classes[child] != c) return deadState;
    return child == 0 ? state + SparseRecordWords(count) : laterChildren[child - 1];
}

// The cell for a byte of class `c` in a sparse state, as a row would have it: the
// state looks among its children, then goes on from its failure state. Where the chain ends,
// a state that has just completed a match reports it and goes on as the start state; any
// other state goes to the dead state. A chain that reaches a state with a row reads its row.
uint32_t SparseCell(const RuleMatcher& m, uint32_t state, ByteClass c) {
    while (state >= m.sparseBase) {
        const uint32_t* record = SparseRecord(m, state);
        uint32_t child = RecordChild(record, state, c);
        if (child != deadState) return child;
        state = record[sparseFailState];
        if (state == deadState) {
            bool completed = record[sparseHeldRule] != noRule && record[sparseHeldBack] == 0;
            return completed ? emitsMatch | m.rows[m.startState + rowHeader + c] : deadState;
        }
    }
    return m.rows[state + rowHeader + c];
}

// One piece's scan, one byte a step; a piece is read through the start state. Its matches go
// to `next` on. Few words, since four lanes and the tables should stay in registers.
struct Lane {
    uint32_t state;
    const char* at;
    FoundMatch* next;
};

// What every step reads, in locals, since the stores of found matches could otherwise be
// taken to change it.
struct StepTables {
    const RuleMatcher& m;
    const ByteClass* classOf;
    const uint32_t* rows;
    const uint32_t* cells;
    uint32_t sparseBase;
    uint32_t startState;
};

StepTables TablesOf(const RuleMatcher& m) {
    return {m, m.classOf, m.rows.Data(), m.rows.Data() + rowHeader, m.sparseBase, m.startState};
}

// What a scan that hands its matches over in an array of its caller's has left of it: where
// the array starts and ends, and the byte before which the scan stops next. The scan reads at
// most as many bytes before it stops as there is room for matches, each byte reporting at
// most one; where a resume reports more, the stop comes nearer. `full` once a resume was left
// for the next call, for want of room in this one.
struct FoundRoom {
    const FoundMatch* start;
    const FoundMatch* end;
    const char* stop;
    bool full;
};

// The resume that a scan in `state`, holding a match `heldBack` bytes back, goes on by where
// a longer line breaks off or its span ends, or null where it steps back: where the state has
// none, or `room` (if any) has no room for the resume's matches after the match held and for
// the next byte's, and the call has found nothing yet, since a step back needs no room. Where
// the call has found matches already, the resume waits for the next call: `room->full` is set
// and the scan stays where it is. A caller's array of a match or two thus still gets every
// match, and one of foundPerScan seldom waits.
const ResumeRecord* ResumeOf(const RuleMatcher& m, uint32_t state, uint32_t heldBack,
                             FoundRoom* room, const FoundMatch* next) {
    const ResumeRecord* resume =
        heldBack >= resumeLeastHeldBack ? FindResume(m.resumes, state) : nullptr;
    if (resume == nullptr || room == nullptr ||
        room->end - next > static_cast<ptrdiff_t>(resume->matchCount) + 1) {
        return resume;
    }
    room->full = next > room->start;
    return nullptr;
}

// The cell of any state, row or sparse record, for class `c`.
inline uint32_t CellOf(const RuleMatcher& m, uint32_t state, ByteClass c) {
    return state < m.sparseBase ? m.rows[state + rowHeader + c] : SparseCell(m, state, c);
}

// The step back: the match held, whose end and rule the lane has put down, is reported where
// it ends, and the bytes after it are read again from the start state.
inline void StepBack(Lane& lane, uint32_t heldBack, uint32_t startState) {
    FoundMatch& held = *lane.next++;
    held.end -= heldBack;
    lane.at = held.end;
    lane.state = startState;
}

// What BreakOff leaves of a lane: its next free place in the found array, its state, and how
// many bytes its position goes back; two words, so that they come back in registers and the
// steps keep their lanes in registers too.
struct LaneAfterBreak {
    FoundMatch* next;
    uint32_t state;
    uint32_t back;
};

// A longer search line broke off on the byte before `at` after the match that `from` held,
// and `next` holds that byte's position. The match is reported where it ends; then, where the
// state has a resume, its matches, and the byte is read again from its resume state, which may
// break off once more. Without a resume the scan steps back to the match's end and reads the
// bytes after it again from the start state. With a `room` that is short of room for the
// resume's matches, the scan stops before the byte instead, where a later call goes on
// (ResumeOf). Kept out of the steps, which seldom come here.
[[gnu::noinline, gnu::cold]] LaneAfterBreak BreakOff(const RuleMatcher& m, uint32_t from,
                                                     const char* at, FoundMatch* next,
                                                     FoundRoom* room) {
    const char* read = at - 1;
    for (;;) {
        const uint32_t heldBack = HeldBack(m, from);
        const ResumeRecord* resume = ResumeOf(m, from, heldBack, room, next);
        if (room != nullptr && room->full) return {next, from, 1};
        next->end -= heldBack;
        if (resume == nullptr)
            return {next + 1, m.startState, static_cast<uint32_t>(at - next->end)};
        const char* heldEnd = next->end;
        ++next;
        WriteResumedMatches(m.resumes, *resume, heldEnd, next);
        next += resume->matchCount;
        from = resume->resumeState;
        KESTROVA_ASSERT(IsState(m, from));
        *next = {read, HeldRule(m, from)};
        const uint32_t cell = CellOf(m, from, m.classOf[static_cast<unsigned char>(*read)]);
        next += cell >> 31;
        if (room != nullptr) room->stop = std::min(room->stop, at + (room->end - next));
        if ((cell & ~emitsMatch) != deadState) return {next, cell & ~emitsMatch, 0};
    }
}

// At the end of a scan's span, the match that its state holds: reported where it ends, then
// the matches of the state's resume, the scan staying at the end in the resume state; without
// a resume the scan steps back to the match's end. Where the resume waits, nothing changes.
void TakeHeldAtEnd(const RuleMatcher& m, Lane& lane, FoundRoom& room) {
    const uint32_t heldBack = HeldBack(m, lane.state);
    const ResumeRecord* resume = ResumeOf(m, lane.state, heldBack, &room, lane.next);
    if (room.full) return;
    *lane.next = {lane.at, HeldRule(m, lane.state)};
    if (resume == nullptr) {
        StepBack(lane, heldBack, m.startState);
        return;
    }
    FoundMatch& held = *lane.next++;
    held.end -= heldBack;
    WriteResumedMatches(m.resumes, *resume, held.end, lane.next);
    lane.next += resume->matchCount;
    lane.state = resume->resumeState;
}

// BreakOff applied to `lane`, which has read the byte on which a line broke off.
inline void TakeBreakOff(const RuleMatcher& m, Lane& lane, uint32_t from, FoundRoom* room) {
    const LaneAfterBreak after = BreakOff(m, from, lane.at, lane.next, room);
    lane.next = after.next;
    lane.state = after.state;
    lane.at -= after.back;
}

// Reads the next byte of a scan. Where a longer search line broke off after the match that
// the state held, the match is reported where it ends: below resumeLeastHeldBack, where no
// resume is kept, the scan steps back here; else `longBreak(from)` is called, `from` being
// the state that the byte was read from. `Sparse` is false for a matcher whose states all have
// rows.
template <bool Sparse, typename LongBreak>
inline void StepLane(const StepTables& t, Lane& lane, LongBreak longBreak) {
    const uint32_t from = lane.state;
    KESTROVA_ASSERT(IsState(t.m, from));
    const bool sparse = Sparse && from >= t.sparseBase;
    // The rule held is put down with the position at every byte, and kept only where the
    // transition reports the match: no branch for the matches.
    *lane.next = {lane.at,
                  sparse ? SparseRecord(t.m, from)[sparseHeldRule] : t.rows[from + rowHeldRule]};
    ByteClass c = t.classOf[static_cast<unsigned char>(*lane.at++)];
    uint32_t cell = sparse ? SparseCell(t.m, from, c) : t.cells[from + c];
    lane.next += cell >> 31;
    lane.state = cell & ~emitsMatch;
    if (lane.state == deadState) {
        const uint32_t heldBack = HeldBack(t.m, from);
        if (heldBack < resumeLeastHeldBack) {
            StepBack(lane, heldBack, t.startState);
        } else {
            longBreak(from);
        }
    }
    // A sparse state's record is asked for now; the lane reads it after the other lanes'
    // steps.
    if (Sparse && lane.state >= t.sparseBase) {
        __builtin_prefetch(t.m.sparseStates.Data() + (lane.state - t.sparseBase));
    }
}

}  // namespace

bool PrefilterPays(const PrefilterState& prefilter) {
    return prefilter.inUse && (prefilter.calls < prefilterTrialCalls ||
                               prefilter.skipped >= prefilter.calls * prefilterLeastSkip);
}

MatchScan StartMatchScan(const RuleMatcher& matcher, const char* from) {
    const bool prefiltered = matcher.prefilter != PrefilterChoice::None;
    return {matcher.startState,
            from,
            matcher.firstByteCount == 0,
            {prefiltered, 0, 0, noRememberedPositions}};
}

size_t ScanMatches(const RuleMatcher& matcher, MatchScan& scan, const char* end, FoundMatch* found,
                   size_t capacity) {
    const StepTables tables = TablesOf(matcher);
    const uint32_t startState = matcher.startState;
    Lane lane{scan.state, scan.at, found};
    // In a local, since the stores of found matches could otherwise be taken to change it.
    PrefilterState prefilter = scan.prefilter;
    if (FindsByGroupLines(matcher) && lane.state == startState && prefilter.inUse) {
        lane.next += FindByGroupLines(matcher, prefilter, lane.at, end, found, capacity);
        scan.finished = scan.finished || lane.at == end;
    }
    FoundRoom room{found, found + capacity, nullptr, false};
    while (!scan.finished && lane.next < room.end && !room.full) {
        if (lane.state == startState && prefilter.inUse) {
            lane.at = Prefilter(matcher, prefilter, lane.at, end);
        }
        // The scan stops where it has stepped back, and at the start state while the
        // prefilter may skip on from there.
        const bool stopAtStart = prefilter.inUse;
        const size_t left = static_cast<size_t>(room.end - lane.next);
        room.stop = lane.at + std::min(left, static_cast<size_t>(end - lane.at));
        while (lane.at < room.stop) {
            const char* read = lane.at;
            StepLane<true>(tables, lane,
                           [&](uint32_t from) { TakeBreakOff(matcher, lane, from, &room); });
            if (lane.at <= read || (stopAtStart && lane.state == startState)) break;
        }
        // At the end of the target the match held is reported, and the bytes after it are
        // read again, or their matches are taken from the state's resume.
        if (lane.at == end && lane.next < room.end && !room.full) {
            if (HeldRule(matcher, lane.state) == noRule) {
                scan.finished = true;
            } else {
                TakeHeldAtEnd(matcher, lane, room);
            }
        }
    }
    // The match that the state held may have been reported first, where it ends.
    KESTROVA_ASSERT(FoundInOrder(found, static_cast<size_t>(lane.next - found),
                                 scan.at - HeldBack(matcher, scan.state), end));
    scan.state = lane.state;
    scan.at = lane.at;
    scan.prefilter = prefilter;
    return static_cast<size_t>(lane.next - found);
}

const char* PieceEndAfter(const RuleMatcher& matcher, const char* at, const char* end,
                          size_t reach) {
    const char* last = end - at > static_cast<ptrdiff_t>(reach) ? at + reach : end;
    for (; at < last; ++at) {
        if (matcher.classOf[static_cast<unsigned char>(*at)] == 0) return at + 1;
    }
    return nullptr;
}

namespace {

// A lane whose line broke off after a long held match stops before the byte, in the state it
// read it from, and its bit is set in `stopped`: no call stands among the steps of the lanes,
// which would send them from registers to memory (1,000 rules took 1.3 times as long). The
// byte is then read again through BreakOff, outside the steps.
template <bool Sparse>
inline void StepOrStop(const StepTables& t, Lane& lane, unsigned& stopped, unsigned bit) {
    StepLane<Sparse>(t, lane, [&](uint32_t from) {
        --lane.at;
        lane.state = from;
        stopped |= bit;
    });
}

void ReadThroughBreak(const RuleMatcher& m, Lane& lane) {
    const uint32_t from = lane.state;
    *lane.next = {lane.at++, HeldRule(m, from)};
    TakeBreakOff(m, lane, from, nullptr);
}

template <bool Sparse>
void StepLanes(const StepTables& t, Lane* lanes, int count, const char* const* ends) {
    // All lanes step together for as long as each has bytes left and none has stopped at a
    // break; a step back only adds to what a lane has left.
    unsigned stopped = 0;
    if (count == scanLanes) {
        for (;;) {
            ptrdiff_t steps = ends[0] - lanes[0].at;
            for (int i = 1; i < scanLanes; ++i) steps = std::min(steps, ends[i] - lanes[i].at);
            if (steps == 0) break;
            for (; steps > 0 && stopped == 0; --steps) {
                // Unrolled, so that the lanes live in registers rather than in memory: GCC
                // unrolls this loop itself only at -O3, and at -O2 1,000 rules took 1.7 times
                // as long.
#pragma GCC unroll 4
                for (int i = 0; i < scanLanes; ++i) {
                    StepOrStop<Sparse>(t, lanes[i], stopped, 1u << i);
                }
            }
            for (int i = 0; i < scanLanes; ++i) {
                if (stopped >> i & 1) ReadThroughBreak(t.m, lanes[i]);
            }
            stopped = 0;
        }
    }
    for (int i = 0; i < count; ++i) {
        while (lanes[i].at < ends[i]) {
            StepOrStop<Sparse>(t, lanes[i], stopped, 1);
            if (stopped != 0) ReadThroughBreak(t.m, lanes[i]);
            stopped = 0;
        }
    }
}

}  // namespace

void ScanPieces(const RuleMatcher& matcher, const char* const* starts, const char* const* ends,
                int count, FoundMatch* const* found, size_t* foundCount) {
    const StepTables tables = TablesOf(matcher);
    Lane lanes[scanLanes];
    for (int i = 0; i < count; ++i) {
        KESTROVA_ASSERT(starts[i] < ends[i] &&
                        matcher.classOf[static_cast<unsigned char>(ends[i][-1])] == 0);
        lanes[i] = {matcher.startState, starts[i], found[i]};
    }
    // When every state has a row, the steps need not ask which kind of state they are in.
    if (matcher.sparseStates.Size() == sparseSlackWords) {
        StepLanes<false>(tables, lanes, count, ends);
    } else {
        StepLanes<true>(tables, lanes, count, ends);
    }
    for (int i = 0; i < count; ++i) {
        foundCount[i] = static_cast<size_t>(lanes[i].next - found[i]);
        KESTROVA_ASSERT(FoundInOrder(found[i], foundCount[i], starts[i] + 1, ends[i]));
    }
}
