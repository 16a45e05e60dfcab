#include "engine/start_groups.h"

#include <algorithm>
#include <cstring>

#include "engine/engine_assert.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTROVA_HAS_SHUFFLE_PATHS 1
#endif

namespace {

constexpr unsigned char caseBit = 0x20;

bool IsLetter(unsigned char b) { return (b | caseBit) >= 'a' && (b | caseBit) <= 'z'; }

// The group of the prefix that the `length` bytes at `line` begin with: the prefixes are the
// paths of the trie down to three bytes, or less where a match ends, so exactly one begins each
// line that is kept.
int GroupOfLine(const char* line, ptrdiff_t length,
                const unsigned char (*prefixes)[startGroupPrefixLength], const int* lengths,
                const int* groupOf, int count) {
    for (int i = 0; i < count; ++i) {
        if (lengths[i] <= length &&
            std::memcmp(prefixes[i], line, static_cast<size_t>(lengths[i])) == 0) {
            return groupOf[i];
        }
    }
    KESTROVA_ASSERT(false);
    return 0;
}

uint64_t WordOf(const void* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The record of the `length` bytes of a line held at `textOffset` in the groups' text.
StartGroupLine LineRecord(const StartGroups& groups, uint32_t length, uint32_t rule,
                          uint32_t textOffset) {
    const char* text = groups.lineText.Data() + textOffset;
    const char* folds = groups.lineFolds.Data() + textOffset;
    unsigned char head[8] = {}, headMask[8] = {}, headFold[8] = {};
    const size_t headBytes = std::min<size_t>(length, sizeof head);
    std::memcpy(head, text, headBytes);
    std::memcpy(headFold, folds, headBytes);
    std::memset(headMask, 0xFF, headBytes);
    const bool long_ = length > 8;
    return {WordOf(head),
            WordOf(headMask),
            WordOf(headFold),
            long_ ? WordOf(text + length - 8) : 0,
            long_ ? WordOf(folds + length - 8) : 0,
            rule,
            length,
            textOffset};
}

}  // namespace

ShuffleWidth ProcessorShuffles() {
#ifdef KESTROVA_HAS_SHUFFLE_PATHS
    if (__builtin_cpu_supports("avx2")) return ShuffleWidth::Wide;
    if (__builtin_cpu_supports("ssse3")) return ShuffleWidth::Narrow;
#endif
    return ShuffleWidth::None;
}

bool SetStartGroups(StartGroups& groups, const unsigned char (*prefixes)[startGroupPrefixLength],
                    const int* lengths, int count, ShuffleWidth shuffles, bool foldsCase,
                    int* groupOf) {
    std::memset(groups.allowed, 0, sizeof groups.allowed);
    const bool wide = shuffles == ShuffleWidth::Wide;
    const int groupCount = wide && count > slimPrefixLimit ? fatGroupCount : slimGroupCount;
    groups.groupCount = groupCount;
    groups.positions = wide && groupCount == slimGroupCount ? 32 : 16;
    groups.lineCount = 0;
    // The prefixes in byte order, a shorter one before those it begins.
    int order[startGroupPrefixLimit];
    for (int i = 0; i < count && i < startGroupPrefixLimit; ++i) {
        int j = i;
        for (; j > 0; --j) {
            const int before = order[j - 1];
            int common = std::min(lengths[before], lengths[i]);
            int compared = std::memcmp(prefixes[before], prefixes[i], static_cast<size_t>(common));
            if (compared < 0 || (compared == 0 && lengths[before] <= lengths[i])) break;
            order[j] = before;
        }
        order[j] = i;
    }
    for (int rank = 0; rank < count && rank < startGroupPrefixLimit; ++rank) {
        const int i = order[rank];
        const int group = rank * groupCount / count;
        groupOf[i] = group;
        // Groups 8 to 15 sit in the tables' second sixteen bytes, which a shuffle of 32 bytes
        // looks up in the second half of its register.
        const int tableHalf = group / slimGroupCount * 16;
        const unsigned char bit = static_cast<unsigned char>(1u << group % slimGroupCount);
        for (int place = 0; place < startGroupPrefixLength; ++place) {
            // Past the end of a shorter prefix its group allows any byte.
            for (int half = 0; half < 16; ++half) {
                bool any = place >= lengths[i];
                unsigned char byte = any ? 0 : prefixes[i][place];
                // A letter's two cases differ only in the case bit, which is in the high half.
                const bool otherCase = foldsCase && IsLetter(byte) && (byte ^ caseBit) >> 4 == half;
                if (any || (byte & 15) == half) groups.allowed[place][0][tableHalf + half] |= bit;
                if (any || byte >> 4 == half || otherCase) {
                    groups.allowed[place][1][tableHalf + half] |= bit;
                }
            }
        }
    }
    return count > 0 && count <= startGroupPrefixLimit && shuffles != ShuffleWidth::None;
}

bool SetStartGroupLines(StartGroups& groups, const RuleList& list, const bool* neverFires,
                        const unsigned char (*prefixes)[startGroupPrefixLength], const int* lengths,
                        const int* groupOf, int count, bool foldsCase) {
    groups.lineCount = 0;
    ptrdiff_t kept[startGroupLineLimit];
    int keptCount = 0;
    size_t textBytes = 0;
    for (ptrdiff_t r = 0; r < list.count; ++r) {
        if (neverFires[r]) continue;
        if (keptCount == startGroupLineLimit) return true;
        kept[keptCount++] = r;
        textBytes += static_cast<size_t>(list.searches[r].length);
    }
    if (textBytes > UINT32_MAX) return true;
    if (!groups.lineText.Resize(textBytes) || !groups.lineFolds.Resize(textBytes)) return false;
    int keptGroup[startGroupLineLimit];
    uint32_t offset = 0;
    for (int i = 0; i < keptCount; ++i) {
        const SearchLine& line = list.searches[kept[i]];
        char* text = groups.lineText.Data() + offset;
        char* folds = groups.lineFolds.Data() + offset;
        for (ptrdiff_t b = 0; b < line.length; ++b) {
            const auto byte = static_cast<unsigned char>(line.start[b]);
            const bool folded = foldsCase && IsLetter(byte);
            text[b] = static_cast<char>(folded ? byte | caseBit : byte);
            folds[b] = static_cast<char>(folded ? caseBit : 0);
        }
        keptGroup[i] = GroupOfLine(text, line.length, prefixes, lengths, groupOf, count);
        offset += static_cast<uint32_t>(line.length);
    }
    // By group, and in a group by rule, as the kept lines are.
    for (int group = 0; group < groups.groupCount; ++group) {
        groups.firstLine[group] = groups.lineCount;
        offset = 0;
        for (int i = 0; i < keptCount; ++i) {
            const SearchLine& line = list.searches[kept[i]];
            if (keptGroup[i] == group) {
                groups.lines[groups.lineCount++] =
                    LineRecord(groups, static_cast<uint32_t>(line.length),
                               static_cast<uint32_t>(kept[i]), offset);
            }
            offset += static_cast<uint32_t>(line.length);
        }
    }
    groups.firstLine[groups.groupCount] = groups.lineCount;
    return true;
}

#ifdef KESTROVA_HAS_SHUFFLE_PATHS
namespace {

// The groups' tables in registers, and the positions among the `positions` from `at` at which
// a prefix may start, a bit for each, the lowest for `at`; a step reads the two bytes after its
// last position. The groups that pass at each position are put in `groupsAt`, where GroupsAt
// finds them. The kinds differ in their instruction set and width, so each has its own
// functions, and the searches around them are templates.
struct SlimStep {
    static constexpr int positions = 16;
    static uint32_t GroupsAt(const unsigned char* groupsAt, int i) { return groupsAt[i]; }
    __m128i allowed[startGroupPrefixLength][2];

    __attribute__((target("ssse3"))) explicit SlimStep(const StartGroups& groups) {
        for (int place = 0; place < startGroupPrefixLength; ++place) {
            for (int half = 0; half < 2; ++half) {
                allowed[place][half] =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(groups.allowed[place][half]));
            }
        }
    }

    __attribute__((target("ssse3"))) uint32_t PossibleStarts(const char* at,
                                                             unsigned char* groupsAt) const {
        const __m128i lowHalf = _mm_set1_epi8(15);
        __m128i passing = _mm_set1_epi8(-1);
        for (int place = 0; place < startGroupPrefixLength; ++place) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + place));
            __m128i low = _mm_and_si128(bytes, lowHalf);
            __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), lowHalf);
            passing = _mm_and_si128(passing, _mm_shuffle_epi8(allowed[place][0], low));
            passing = _mm_and_si128(passing, _mm_shuffle_epi8(allowed[place][1], high));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(groupsAt), passing);
        unsigned none =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(passing, _mm_setzero_si128())));
        return ~none & 0xFFFF;
    }
};

// The AVX2 step of the wide slim and the fat forms: the groups that allow the bytes at each
// place, and together all three, go to `groupsAt`, one byte for each of the 32 lanes; returns
// a bit for each lane that no group passes. The bytes at a place are 32 (`Broadcast` false) or
// 16 loaded into both halves (`Broadcast` true).
template <bool Broadcast>
__attribute__((target("avx2"))) unsigned PositionsPassingNone(
    const __m256i (&allowed)[startGroupPrefixLength][2], const char* at, unsigned char* groupsAt) {
    const __m256i lowHalf = _mm256_set1_epi8(15);
    __m256i passing = _mm256_set1_epi8(-1);
    for (int place = 0; place < startGroupPrefixLength; ++place) {
        __m256i bytes = Broadcast
                            ? _mm256_broadcastsi128_si256(
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + place)))
                            : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + place));
        __m256i low = _mm256_and_si256(bytes, lowHalf);
        __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), lowHalf);
        passing = _mm256_and_si256(passing, _mm256_shuffle_epi8(allowed[place][0], low));
        passing = _mm256_and_si256(passing, _mm256_shuffle_epi8(allowed[place][1], high));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(groupsAt), passing);
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(passing, _mm256_setzero_si256())));
}

// The same sixteen-byte tables in both halves of the registers, since a shuffle looks up each
// half in its own.
struct WideSlimStep {
    static constexpr int positions = 32;
    static uint32_t GroupsAt(const unsigned char* groupsAt, int i) { return groupsAt[i]; }
    __m256i allowed[startGroupPrefixLength][2];

    __attribute__((target("avx2"))) explicit WideSlimStep(const StartGroups& groups) {
        for (int place = 0; place < startGroupPrefixLength; ++place) {
            for (int half = 0; half < 2; ++half) {
                allowed[place][half] = _mm256_broadcastsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(groups.allowed[place][half])));
            }
        }
    }

    __attribute__((target("avx2"))) uint32_t PossibleStarts(const char* at,
                                                            unsigned char* groupsAt) const {
        return ~PositionsPassingNone<false>(allowed, at, groupsAt);
    }
};

// The sixteen bytes at each place in both halves of a register, looked up in the tables of
// groups 0 to 7 in the first half and of 8 to 15 in the second.
struct FatStep {
    static constexpr int positions = 16;
    static uint32_t GroupsAt(const unsigned char* groupsAt, int i) {
        return groupsAt[i] | uint32_t{groupsAt[positions + i]} << 8;
    }
    __m256i allowed[startGroupPrefixLength][2];

    __attribute__((target("avx2"))) explicit FatStep(const StartGroups& groups) {
        for (int place = 0; place < startGroupPrefixLength; ++place) {
            for (int half = 0; half < 2; ++half) {
                allowed[place][half] = _mm256_loadu_si256(
                    reinterpret_cast<const __m256i*>(groups.allowed[place][half]));
            }
        }
    }

    __attribute__((target("avx2"))) uint32_t PossibleStarts(const char* at,
                                                            unsigned char* groupsAt) const {
        const unsigned none = PositionsPassingNone<true>(allowed, at, groupsAt);
        return (~none | ~none >> 16) & 0xFFFF;
    }
};

// The possible starts among the positions of a step from `at` that lie before `end`. Near the
// end the bytes left are looked at in a copy, since a step reads two bytes more.
template <typename Step>
__attribute__((always_inline)) inline uint32_t PossibleStartsBefore(const Step& step,
                                                                    const char* at, const char* end,
                                                                    unsigned char* groupsAt) {
    constexpr ptrdiff_t stepBytes = Step::positions + startGroupPrefixLength - 1;
    const ptrdiff_t left = end - at;
    if (left >= stepBytes) return step.PossibleStarts(at, groupsAt);
    char window[stepBytes] = {};
    std::memcpy(window, at, static_cast<size_t>(left));
    const uint32_t starts = step.PossibleStarts(window, groupsAt);
    return left < Step::positions ? starts & ~(~uint32_t{0} << left) : starts;
}

// Looks a step of positions at a time for a possible start, as far as a step's bytes lie
// before `end`, and remembers the step where it finds one. Inlined into the function of each
// kind, whose instruction set lets the step's functions be inlined too.
template <typename Step>
__attribute__((always_inline)) inline bool SkipBy(const Step& step, RememberedPositions& remembered,
                                                  const char*& at, const char* end) {
    unsigned char groupsAt[32];
    for (; end - at >= Step::positions + startGroupPrefixLength - 1; at += Step::positions) {
        const uint32_t starts = step.PossibleStarts(at, groupsAt);
        if (starts != 0) {
            remembered = {at, starts, Step::positions};
            at += __builtin_ctz(starts);
            return true;
        }
    }
    return false;
}

__attribute__((target("ssse3"))) bool SkipSlim(const StartGroups& groups,
                                               RememberedPositions& remembered, const char*& at,
                                               const char* end) {
    return SkipBy(SlimStep(groups), remembered, at, end);
}

// Thirty-two positions a step, then sixteen a step for what is left.
__attribute__((target("avx2"))) bool SkipWideSlim(const StartGroups& groups,
                                                  RememberedPositions& remembered, const char*& at,
                                                  const char* end) {
    return SkipBy(WideSlimStep(groups), remembered, at, end) ||
           SkipSlim(groups, remembered, at, end);
}

__attribute__((target("avx2"))) bool SkipFat(const StartGroups& groups,
                                             RememberedPositions& remembered, const char*& at,
                                             const char* end) {
    return SkipBy(FatStep(groups), remembered, at, end);
}

// Whether `line` occurs at `at`: eight bytes at a time where eight lie before `end`, the
// first eight masked to the line's length and the last eight overlapping the ones before. No
// call to memcmp, which would cost the search its tables in registers.
inline bool LineOccursAt(const StartGroups& groups, const StartGroupLine& line, const char* at,
                         const char* end) {
    const size_t left = static_cast<size_t>(end - at);
    if (line.length > left) return false;
    const char* lineBytes = groups.lineText.Data() + line.textOffset;
    const char* lineFolds = groups.lineFolds.Data() + line.textOffset;
    if (left < 8) {
        for (uint32_t i = 0; i < line.length; ++i) {
            if ((at[i] | lineFolds[i]) != lineBytes[i]) return false;
        }
        return true;
    }
    if (((WordOf(at) | line.headFold) & line.headMask) != line.head) return false;
    if (line.length <= 8) return true;
    for (uint32_t i = 8; i + 8 < line.length; i += 8) {
        if ((WordOf(at + i) | WordOf(lineFolds + i)) != WordOf(lineBytes + i)) return false;
    }
    return (WordOf(at + line.length - 8) | line.tailFold) == line.tail;
}

// Of the lines of the groups `passing` that occur at `at`, the line of the first rule, or
// null. A group's lines are in rule order, so its first that occurs is its best.
inline const StartGroupLine* FirstLineAt(const StartGroups& groups, uint32_t passing,
                                         const char* at, const char* end) {
    const StartGroupLine* first = nullptr;
    for (; passing != 0; passing &= passing - 1) {
        const int group = __builtin_ctz(passing);
        for (int i = groups.firstLine[group]; i < groups.firstLine[group + 1]; ++i) {
            const StartGroupLine& line = groups.lines[i];
            if (first != nullptr && line.rule > first->rule) break;
            if (LineOccursAt(groups, line, at, end)) {
                first = &line;
                break;
            }
        }
    }
    return first;
}

// The search of FindByStartGroupLines, a step of positions at a time; a match that ends past
// a step's positions starts the next step where it ends. In locals, since the stores of found
// matches could otherwise be taken to change the search.
template <typename Step>
__attribute__((always_inline)) inline void FindBy(const Step& step, const StartGroups& groups,
                                                  LineSearch& search, const char* end,
                                                  FoundMatch* found, size_t capacity,
                                                  uint32_t possibleStartLimit) {
    unsigned char groupsAt[32] = {};
    const char* at = search.at;
    size_t foundCount = search.found;
    uint32_t possibleStarts = search.possibleStarts;
    size_t skipped = search.skipped;
    while (at < end) {
        const char* const window = at;
        uint32_t starts = PossibleStartsBefore(step, window, end, groupsAt);
        while (starts != 0) {
            const int i = __builtin_ctz(starts);
            const char* const start = window + i;
            skipped += static_cast<size_t>(start - at);
            ++possibleStarts;
            const uint32_t passing = Step::GroupsAt(groupsAt, i);
            const StartGroupLine* line = FirstLineAt(groups, passing, start, end);
            if (line == nullptr) {
                at = start + 1;
                starts &= starts - 1;
            } else {
                at = start + line->length;
                found[foundCount++] = {at, line->rule};
                const ptrdiff_t past = at - window;
                starts = past < Step::positions ? starts & ~uint32_t{0} << past : 0;
            }
            if (foundCount == capacity || possibleStarts == possibleStartLimit) {
                search = {at, foundCount, possibleStarts, skipped};
                return;
            }
        }
        const char* stepEnd = end - window > Step::positions ? window + Step::positions : end;
        if (at < stepEnd) {
            skipped += static_cast<size_t>(stepEnd - at);
            at = stepEnd;
        }
    }
    search = {at, foundCount, possibleStarts, skipped};
}

__attribute__((target("ssse3"))) void FindSlim(const StartGroups& groups, LineSearch& search,
                                               const char* end, FoundMatch* found, size_t capacity,
                                               uint32_t possibleStartLimit) {
    FindBy(SlimStep(groups), groups, search, end, found, capacity, possibleStartLimit);
}

__attribute__((target("avx2"))) void FindWideSlim(const StartGroups& groups, LineSearch& search,
                                                  const char* end, FoundMatch* found,
                                                  size_t capacity, uint32_t possibleStartLimit) {
    FindBy(WideSlimStep(groups), groups, search, end, found, capacity, possibleStartLimit);
}

__attribute__((target("avx2"))) void FindFat(const StartGroups& groups, LineSearch& search,
                                             const char* end, FoundMatch* found, size_t capacity,
                                             uint32_t possibleStartLimit) {
    FindBy(FatStep(groups), groups, search, end, found, capacity, possibleStartLimit);
}

}  // namespace

bool SkipByStartGroups(const StartGroups& groups, RememberedPositions& remembered, const char*& at,
                       const char* end) {
    // A search from among the remembered positions takes its next possible start from their mask.
    if (remembered.start != nullptr && at >= remembered.start &&
        at - remembered.start < remembered.width) {
        uint32_t later = remembered.starts >> (at - remembered.start);
        if (later != 0) {
            at += __builtin_ctz(later);
            return true;
        }
        at = remembered.start + remembered.width;
    }
    if (groups.groupCount == fatGroupCount) return SkipFat(groups, remembered, at, end);
    if (groups.positions == WideSlimStep::positions)
        return SkipWideSlim(groups, remembered, at, end);
    return SkipSlim(groups, remembered, at, end);
}

void FindByStartGroupLines(const StartGroups& groups, LineSearch& search, const char* end,
                           FoundMatch* found, size_t capacity, uint32_t possibleStartLimit) {
    KESTROVA_ASSERT(groups.lineCount > 0 && search.at <= end);
    if (groups.groupCount == fatGroupCount) {
        FindFat(groups, search, end, found, capacity, possibleStartLimit);
    } else if (groups.positions == WideSlimStep::positions) {
        FindWideSlim(groups, search, end, found, capacity, possibleStartLimit);
    } else {
        FindSlim(groups, search, end, found, capacity, possibleStartLimit);
    }
}
#else
bool SkipByStartGroups(const StartGroups&, RememberedPositions&, const char*&, const char*) {
    return false;
}

void FindByStartGroupLines(const StartGroups&, LineSearch&, const char*, FoundMatch*, size_t,
                           uint32_t) {}
#endif
