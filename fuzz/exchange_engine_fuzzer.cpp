// The exchange engine, under a tuning that the input chooses, against its literal form, which
// rereads the rules at every position, on any mapper and target in both directions: the same
// result, the same output bytes, the same exchange count and the same messages. The target
// handed over in blocks, as kestrova-cli streams it, gives the same output and count too.
// Since the tuning can make pieces of a byte and leave every state but the start sparse,
// inputs of a few dozen bytes reach the paths that otherwise only long targets and large
// mappers take.
//
// Input, a header of six bytes and then the texts:
//   byte 0  the rule options: the direction (bit 0, 1 for Forward), whole words (bit 1),
//           ignoring letter case (bit 2), preserving it (bit 3) and the mapper read as .tsv
//           (bit 4); bits 5 to 7 are kept for options to come and ignored until then
//   byte 1  blocks cut at any byte rather than at cuts (bit 0), the prefilter (bits 1 and
//           2), the rows (bits 3 and 4) and the threads (bits 5 to 7)
//   byte 2  the pieces' length (bits 0 to 6) and the start groups of sixteen positions, as a
//           processor without AVX2 takes them (bit 7)
//   byte 3  the blocks' length that the target is cut into for the threads (bits 0 and 1) and
//           how many bytes of the target arrive at a time in blocks (bits 2 to 7)
//   bytes 4 and 5  the mapper's length, low byte first
// then the mapper, and the rest is the target. Zero bits choose the defaults.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/engine_runs.h"

namespace {

constexpr size_t headerBytes = 6;

const PrefilterChoice prefilters[] = {PrefilterChoice::FirstByte, PrefilterChoice::None,
                                      PrefilterChoice::StartGroups, PrefilterChoice::BytePairs};
const size_t rowBudgets[] = {defaultTuning.fullRowBytes, 0, 256, 2048};
const ptrdiff_t blockLengths[] = {defaultTuning.blockBytes, 1, 7, 64};

RuleOptions OptionsOf(const uint8_t* header) {
    return {DirectionOf(header[0] & 1), (header[0] & 2) != 0, (header[0] & 4) != 0,
            (header[0] & 8) != 0, (header[0] & 16) != 0 ? MapperFormat::Tsv : MapperFormat::N2n};
}

EngineTuning TuningOf(const uint8_t* header) {
    const int threads = header[1] >> 5;
    const int pieceBytes = header[2] & 0x7f;
    return {rowBudgets[header[1] >> 3 & 3],
            prefilters[header[1] >> 1 & 3],
            pieceBytes == 0 ? defaultTuning.pieceBytes : pieceBytes,
            threads == 0 ? defaultTuning.threads : threads,
            blockLengths[header[3] & 3],
            header[2] & 0x80 ? ShuffleWidth::Narrow : defaultTuning.shuffles,
            (header[1] & 1) != 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < headerBytes) return 0;
    // The engines take the direction as the window numbers it.
    const RuleOptions options = OptionsOf(data);
    const int direction = DirectionNumber(options.direction);
    const EngineTuning tuning = TuningOf(data);
    const ptrdiff_t arrival = (data[3] >> 2) + 1;
    const size_t mapperLength = std::min<size_t>(data[4] | data[5] << 8, size - headerBytes);
    const char* text = reinterpret_cast<const char*>(data) + headerBytes;
    const std::string mapper(text, mapperLength);
    const std::string target(text + mapperLength, size - headerBytes - mapperLength);

    const EngineRun literal = RunEngine(LiteralEngine(options), direction, mapper, target);
    const EngineRun fast = RunEngine(TunedEngine(tuning, options), direction, mapper, target);
    if (Describe(fast) != Describe(literal)) std::abort();

    std::vector<char> buffer;
    const BlocksRun blocks = RunInBlocks(
        tuning, direction, mapper, target,
        [arrival](ptrdiff_t left) { return std::min(arrival, left); }, buffer, options);
    if (blocks.ran && (!blocks.succeeded || blocks.output != literal.output ||
                       blocks.exchanges != literal.exchanges ||
                       blocks.exchangesByRule != static_cast<uint64_t>(blocks.exchanges))) {
        std::abort();
    }
    return 0;
}
