#include "engine/block_return.h"

#include <algorithm>
#include <cstring>

namespace {

// The bytes compared at a time: memcmp finds a difference fast, then a short walk places it.
constexpr ptrdiff_t comparedAtOnce = 4096;

}  // namespace

ptrdiff_t FirstDifference(const char* a, ptrdiff_t aLength, const char* b, ptrdiff_t bLength) {
    const ptrdiff_t common = std::min(aLength, bLength);
    for (ptrdiff_t at = 0; at < common; at += comparedAtOnce) {
        const ptrdiff_t length = std::min(comparedAtOnce, common - at);
        if (std::memcmp(a + at, b + at, static_cast<size_t>(length)) == 0) continue;
        return std::mismatch(a + at, a + at + length, b + at).first - a;
    }
    return aLength == bLength ? -1 : common;
}

BlockFailure TurnBackBlock(const PreparedRules& wayBack, ScanRoom& room, BlockOutput& scratch,
                           const char* start, const char* end, const OutputBuffer& result,
                           ptrdiff_t& unreturnedAt) {
    unreturnedAt = -1;
    scratch.buffer.end = scratch.buffer.start;
    // The way back's exchanges are no exchanges of the run: they count nowhere.
    ExchangeTally uncounted{0, nullptr};
    const BlockFailure failure =
        ExchangeBlock(wayBack, room, scratch, result.start, result.end, uncounted);
    if (failure != BlockFailure::None) return failure;
    const OutputBuffer& back = scratch.buffer;
    unreturnedAt = FirstDifference(start, end - start, back.start, back.end - back.start);
    return BlockFailure::None;
}
