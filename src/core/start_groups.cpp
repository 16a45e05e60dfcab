#include "start_groups.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTROVA_HAS_SHUFFLE_PATHS 1
#endif

namespace {

constexpr int groupCount = 8;

}  // namespace

bool SetStartGroups(StartGroups& groups, const unsigned char (*prefixes)[startGroupPrefixLength],
                    const int* lengths, int count) {
    std::memset(groups.allowed, 0, sizeof groups.allowed);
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
        unsigned char group = static_cast<unsigned char>(1u << (rank * groupCount / count));
        for (int place = 0; place < startGroupPrefixLength; ++place) {
            // Past the end of a shorter prefix its group allows any byte.
            for (int half = 0; half < 16; ++half) {
                bool any = place >= lengths[i];
                unsigned char byte = any ? 0 : prefixes[i][place];
                if (any || (byte & 15) == half) groups.allowed[place][0][half] |= group;
                if (any || byte >> 4 == half) groups.allowed[place][1][half] |= group;
            }
        }
    }
#ifdef KESTROVA_HAS_SHUFFLE_PATHS
    groups.wide = __builtin_cpu_supports("avx2");
    return count > 0 && count <= startGroupPrefixLimit && __builtin_cpu_supports("ssse3");
#else
    groups.wide = false;
    return false;
#endif
}

#ifdef KESTROVA_HAS_SHUFFLE_PATHS
namespace {

// The groups' tables in registers, and the positions among `width` from `at` at which a
// prefix may start, a bit for each, the lowest for `at`; a step reads the two bytes after its
// last position. The two widths differ in their instruction set alone, so each has its own
// functions, and the search around them is one template.
struct NarrowStep {
    static constexpr int width = 16;
    __m128i allowed[startGroupPrefixLength][2];

    __attribute__((target("ssse3"))) explicit NarrowStep(const StartGroups& groups) {
        for (int place = 0; place < startGroupPrefixLength; ++place) {
            for (int half = 0; half < 2; ++half) {
                allowed[place][half] =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(groups.allowed[place][half]));
            }
        }
    }

    __attribute__((target("ssse3"))) uint32_t PossibleStarts(const char* at) const {
        const __m128i lowHalf = _mm_set1_epi8(15);
        __m128i passing = _mm_set1_epi8(-1);
        for (int place = 0; place < startGroupPrefixLength; ++place) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + place));
            __m128i low = _mm_and_si128(bytes, lowHalf);
            __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), lowHalf);
            passing = _mm_and_si128(passing, _mm_shuffle_epi8(allowed[place][0], low));
            passing = _mm_and_si128(passing, _mm_shuffle_epi8(allowed[place][1], high));
        }
        unsigned none =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(passing, _mm_setzero_si128())));
        return ~none & 0xFFFF;
    }
};

// The tables in both halves of the registers, since a shuffle looks up each half in its own.
struct WideStep {
    static constexpr int width = 32;
    __m256i allowed[startGroupPrefixLength][2];

    __attribute__((target("avx2"))) explicit WideStep(const StartGroups& groups) {
        for (int place = 0; place < startGroupPrefixLength; ++place) {
            for (int half = 0; half < 2; ++half) {
                allowed[place][half] = _mm256_broadcastsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(groups.allowed[place][half])));
            }
        }
    }

    __attribute__((target("avx2"))) uint32_t PossibleStarts(const char* at) const {
        const __m256i lowHalf = _mm256_set1_epi8(15);
        __m256i passing = _mm256_set1_epi8(-1);
        for (int place = 0; place < startGroupPrefixLength; ++place) {
            __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + place));
            __m256i low = _mm256_and_si256(bytes, lowHalf);
            __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), lowHalf);
            passing = _mm256_and_si256(passing, _mm256_shuffle_epi8(allowed[place][0], low));
            passing = _mm256_and_si256(passing, _mm256_shuffle_epi8(allowed[place][1], high));
        }
        unsigned none = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(passing, _mm256_setzero_si256())));
        return ~none;
    }
};

// Looks a step of positions at a time for a possible start, as far as a step's bytes lie
// before `end`, and remembers the step where it finds one. Inlined into the function of each
// width, whose instruction set lets the step's functions be inlined too.
template <typename Step>
__attribute__((always_inline)) inline int SkipBy(const Step& step, StartGroupsBlock& block,
                                                 const char*& at, const char* end) {
    for (; end - at >= Step::width + startGroupPrefixLength - 1; at += Step::width) {
        const uint32_t starts = step.PossibleStarts(at);
        if (starts != 0) {
            block = {at, starts, Step::width};
            at += __builtin_ctz(starts);
            return 1;
        }
    }
    return 0;
}

// Sixteen positions a step with SSSE3.
__attribute__((target("ssse3"))) int SkipNarrow(const StartGroups& groups, StartGroupsBlock& block,
                                                const char*& at, const char* end) {
    return SkipBy(NarrowStep(groups), block, at, end);
}

// Thirty-two positions a step with AVX2, then sixteen a step for what is left.
__attribute__((target("avx2"))) int SkipWide(const StartGroups& groups, StartGroupsBlock& block,
                                             const char*& at, const char* end) {
    return SkipBy(WideStep(groups), block, at, end) || SkipNarrow(groups, block, at, end);
}

}  // namespace

int SkipByStartGroups(const StartGroups& groups, StartGroupsBlock& block, const char*& at,
                      const char* end) {
    // A search from inside the last block looked at takes its next possible start from there.
    if (block.start != nullptr && at >= block.start && at - block.start < block.width) {
        uint32_t later = block.starts >> (at - block.start);
        if (later != 0) {
            at += __builtin_ctz(later);
            return 1;
        }
        at = block.start + block.width;
    }
    return groups.wide ? SkipWide(groups, block, at, end) : SkipNarrow(groups, block, at, end);
}
#else
int SkipByStartGroups(const StartGroups&, StartGroupsBlock&, const char*&, const char*) {
    return 0;
}
#endif
