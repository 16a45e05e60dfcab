#include "start_groups.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define KESTROVA_HAS_SSSE3_PATH 1
#endif

namespace {

constexpr int groupCount = 8;
// The filter reads its sixteen positions and the two bytes after the last of them.
constexpr ptrdiff_t bytesPerStep = 16 + startGroupPrefixLength - 1;

bool ProcessorRunsFilter() {
#ifdef KESTROVA_HAS_SSSE3_PATH
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

}  // namespace

void SetStartGroups(StartGroups& groups, const unsigned char (*prefixes)[startGroupPrefixLength],
                    const int* lengths, int count) {
    std::memset(groups.allowed, 0, sizeof groups.allowed);
    for (int i = 0; i < count; ++i) {
        unsigned char group = static_cast<unsigned char>(1u << (i * groupCount / count));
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
    groups.inUse = count > 0 && count <= startGroupPrefixLimit && ProcessorRunsFilter();
}

#ifdef KESTROVA_HAS_SSSE3_PATH
__attribute__((target("ssse3"))) int SkipByStartGroups(const StartGroups& groups, const char*& at,
                                                       const char* end) {
    const __m128i lowHalf = _mm_set1_epi8(15);
    __m128i allowed[startGroupPrefixLength][2];
    for (int place = 0; place < startGroupPrefixLength; ++place) {
        for (int half = 0; half < 2; ++half) {
            allowed[place][half] =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(groups.allowed[place][half]));
        }
    }
    for (const char* from = at; end - from >= bytesPerStep; from += 16) {
        __m128i passing = _mm_set1_epi8(-1);
        for (int place = 0; place < startGroupPrefixLength; ++place) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + place));
            __m128i low = _mm_and_si128(bytes, lowHalf);
            __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), lowHalf);
            passing = _mm_and_si128(passing, _mm_shuffle_epi8(allowed[place][0], low));
            passing = _mm_and_si128(passing, _mm_shuffle_epi8(allowed[place][1], high));
        }
        unsigned none =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(passing, _mm_setzero_si128())));
        if (none != 0xFFFF) {
            at = from + __builtin_ctz(~none);
            return 1;
        }
        at = from + 16;
    }
    return 0;
}
#else
int SkipByStartGroups(const StartGroups&, const char*&, const char*) { return 0; }
#endif
