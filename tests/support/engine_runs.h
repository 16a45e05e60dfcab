// Runs an exchange engine the way the transform command does and records all that the run
// shows, so that tests can compare runs as a whole; and the tunings that the fast engine's
// behaviour is checked under.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/exchange_engine.h"
#include "fakes/fake_window.h"
#include "window/window_exchange.h"

using Engine = std::function<int(int direction, OutputBuffer& output, const char* cursor,
                                 const char* end, const char* mapperText)>;

const int forward = DirectionNumber(Direction::Forward);
const int reverse = DirectionNumber(Direction::Reverse);

// The fast engine under `tuning` with the matching options of `matching`, in the direction
// that each run is given: under the defaults and with no option ExchangeEngine itself, as the
// programs call it.
Engine TunedEngine(const EngineTuning& tuning, const RuleOptions& matching = {});

// The literal engine with the matching options of `matching`, in the direction that each run
// is given (the direction of `matching` is not used): by default with every option off, as
// the fast engine runs.
Engine LiteralEngine(const RuleOptions& matching = {});

struct NamedTuning {
    const char* name;
    EngineTuning tuning;
};

constexpr size_t rowsOfTheStartAlone = 0;
constexpr size_t fullRows = defaultTuning.fullRowBytes;

constexpr ptrdiff_t defaultBlocks = defaultTuning.blockBytes;

// The defaults, and tunings that send the targets and mappers of a few dozen bytes the ways
// that otherwise only long targets and large mappers go: sparse states, each prefilter and
// none, the start groups a processor without AVX2 takes, pieces cut and scanned side by side,
// blocks of a few bytes exchanged on threads, cut at cuts or at any byte.
// Constant, so that tables of other files may be made from it before any test runs.
constexpr NamedTuning testTunings[] = {
    {"defaults", defaultTuning},
    {"sparse states", {rowsOfTheStartAlone, PrefilterChoice::FirstByte, 2048, 0, defaultBlocks}},
    {"no prefilter", {fullRows, PrefilterChoice::None, 2048, 0, defaultBlocks}},
    {"start groups", {fullRows, PrefilterChoice::StartGroups, 2048, 0, defaultBlocks}},
    {"start groups of sixteen positions",
     {fullRows, PrefilterChoice::StartGroups, 2048, 0, defaultBlocks, ShuffleWidth::Narrow}},
    {"byte pairs", {rowsOfTheStartAlone, PrefilterChoice::BytePairs, 2048, 0, defaultBlocks}},
    {"blocks of a byte on three threads", {fullRows, PrefilterChoice::FirstByte, 2048, 3, 1}},
    // Without a prefilter a block goes by rounds of pieces after its first scan; a block of a
    // few dozen bytes holds a round of pieces of a byte or two.
    {"pieces of a byte side by side in blocks of 24 on three threads",
     {fullRows, PrefilterChoice::None, 1, 3, 24}},
    {"sparse pieces side by side in blocks of 40 on two threads",
     {rowsOfTheStartAlone, PrefilterChoice::None, 2, 2, 40}},
    // Blocks that end at every byte, as a target without a cut has them end, whatever byte
    // that is: a match runs over most ends, and most blocks begin inside the step before.
    {"blocks of a byte cut at any byte on three threads",
     {fullRows, PrefilterChoice::FirstByte, 2048, 3, 1, ShuffleWidth::Wide, true}},
    {"sparse blocks of five cut at any byte on two threads",
     {rowsOfTheStartAlone, PrefilterChoice::None, 2, 2, 5, ShuffleWidth::Wide, true}},
};

struct EngineRun {
    int result;
    std::string output;
    bool hasBlock;
    int exchanges;
    std::vector<ShownMessageBox> messages;
    std::vector<std::string> statusTexts;
};

// Runs `engine` over exact-size copies of `mapper` (plus its NUL) and `target`, so that a
// read past either end is caught by the sanitizers, and frees the output.
EngineRun RunEngine(const Engine& engine, int direction, const std::string& mapper,
                    const std::string& target);

// Everything a run showed, in one readable line: runs are equal when these are.
std::string Describe(const EngineRun& run);

// A target exchanged in blocks, as kestrova-cli streams it: whether the mapper could be
// prepared and has no corrupt rule (else nothing ran), whether every block succeeded, the
// blocks' outputs one after the other, their exchanges in all and by rule added up, and how
// many blocks there were.
struct BlocksRun {
    bool ran;
    bool succeeded;
    std::string output;
    int64_t exchanges;
    uint64_t exchangesByRule;
    int blocks;
};

// Hands `target` to the engine in blocks, as kestrova-cli reads them, under `tuning` and the
// matching options of `matching`: its bytes arrive `arrival(left)` at a time (1 to `left`),
// and each block runs up to the last cut in what has arrived; where there is none (or the
// tuning cuts at any byte), up to where the bytes after it decide its steps, and the blocks
// are joined where their steps meet. Each block is copied, with the bytes around it that its
// exchange reads, to the front of `buffer`, so that a block's bytes lie where the last
// block's lay.
BlocksRun RunInBlocks(const EngineTuning& tuning, int direction, const std::string& mapper,
                      const std::string& target, const std::function<ptrdiff_t(ptrdiff_t)>& arrival,
                      std::vector<char>& buffer, const RuleOptions& matching = {});

// `bytes` with the control bytes written as escapes, for failure messages.
std::string Escaped(const std::string& bytes);
