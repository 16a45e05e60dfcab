#include "support/engine_runs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "engine/block_join.h"
#include "support/literal_exchange_engine.h"

Engine TunedEngine(const EngineTuning& tuning, const RuleOptions& matching) {
    const bool optionsOff = !matching.wholeWords && !ComparesWithoutCase(matching) &&
                            matching.format == MapperFormat::N2n;
    if (optionsOff && tuning.fullRowBytes == defaultTuning.fullRowBytes &&
        tuning.prefilter == defaultTuning.prefilter &&
        tuning.pieceBytes == defaultTuning.pieceBytes && tuning.threads == defaultTuning.threads &&
        tuning.blockBytes == defaultTuning.blockBytes &&
        tuning.shuffles == defaultTuning.shuffles &&
        tuning.cutAtAnyByte == defaultTuning.cutAtAnyByte) {
        return ExchangeEngine;
    }
    return [tuning, matching](int direction, OutputBuffer& output, const char* cursor,
                              const char* end, const char* mapperText) {
        RuleOptions options = matching;
        options.direction = DirectionOf(direction);
        return TunedExchangeEngine(tuning, options, output, cursor, end, mapperText);
    };
}

Engine LiteralEngine(const RuleOptions& matching) {
    return [matching](int direction, OutputBuffer& output, const char* cursor, const char* end,
                      const char* mapperText) {
        RuleOptions options = matching;
        options.direction = DirectionOf(direction);
        return LiteralExchangeEngine(options, output, cursor, end, mapperText);
    };
}

EngineRun RunEngine(const Engine& engine, int direction, const std::string& mapper,
                    const std::string& target) {
    ResetFakeWindow();
    std::vector<char> mapperText(mapper.begin(), mapper.end());
    mapperText.push_back('\0');
    std::vector<char> targetBytes(target.begin(), target.end());
    const char* cursor = targetBytes.data();

    OutputBuffer output{reinterpret_cast<char*>(1), reinterpret_cast<char*>(1)};
    exchangeCount = -1;
    int result = engine(direction, output, cursor, cursor + targetBytes.size(), mapperText.data());
    EngineRun run{result,
                  std::string(output.start, output.end),
                  output.start != nullptr,
                  exchangeCount,
                  fakeWindow.messageBoxes,
                  fakeWindow.statusTexts};
    std::free(output.start);
    return run;
}

std::string Describe(const EngineRun& run) {
    std::string text = "result " + std::to_string(run.result) + ", " +
                       std::to_string(run.exchanges) + " exchanges, " +
                       (run.hasBlock ? "output \"" + Escaped(run.output) + "\"" : "no block");
    for (const ShownMessageBox& box : run.messages) {
        text += ", box \"" + box.caption + ": " + box.text + "\"";
    }
    for (const std::string& status : run.statusTexts) text += ", status \"" + status + "\"";
    return text;
}

BlocksRun RunInBlocks(const EngineTuning& tuning, int direction, const std::string& mapper,
                      const std::string& target, const std::function<ptrdiff_t(ptrdiff_t)>& arrival,
                      std::vector<char>& buffer, const RuleOptions& matching) {
    BlocksRun run{false, true, "", 0, 0, 0};
    PreparedRules rules;
    RuleOptions options = matching;
    options.direction = DirectionOf(direction);
    if (!PrepareRules(rules, options, mapper.c_str(), tuning) || rules.list.corruptRule != 0) {
        return run;
    }
    run.ran = true;
    std::vector<uint64_t> perRule(rules.list.count);
    BlockOutput output{{nullptr, nullptr}, 0};
    ScanRoom room;
    const char* const targetStart = target.data();
    const char* const end = targetStart + target.size();
    const ptrdiff_t reach = SeamReach(rules);
    const char* blockStart = targetStart;
    const char* searched = blockStart;
    // Whether the block before was cut at any byte, and how far its last step ran past it.
    bool guessedStart = false;
    ptrdiff_t overhang = 0;
    while (run.succeeded && blockStart < end) {
        const char* arrived = searched + arrival(end - searched);
        const char* cut = arrived == end        ? end
                          : tuning.cutAtAnyByte ? nullptr
                                                : LastCutEnd(rules, searched, arrived);
        searched = arrived;
        const bool openEnd = cut == nullptr;
        if (openEnd) {
            if (arrived - blockStart <= reach) continue;
            cut = arrived - reach;
        }
        // The block and the bytes around it that its exchange reads.
        const char* readFrom = blockStart - std::min(seamContextBytes, blockStart - targetStart);
        buffer.assign(readFrom, openEnd ? arrived : cut);
        const char* start = buffer.data() + (blockStart - readFrom);
        const char* blockEnd = start + (cut - blockStart);
        std::vector<uint64_t> blockPerRule(rules.list.count);
        ExchangeTally tally{0, blockPerRule.data()};
        output.buffer.end = output.buffer.start;
        BlockSeams seams{buffer.data(), buffer.data() + buffer.size(), guessedStart, nullptr, {}, 0,
                         false};
        BlockFailure failure =
            openEnd || guessedStart
                ? ExchangeOpenBlock(rules, room, output, start, blockEnd, seams, tally)
                : ExchangeBlock(rules, room, output, start, blockEnd, tally);
        ptrdiff_t resultFrom = 0;
        if (failure == BlockFailure::None && guessedStart) {
            failure = JoinGuessedBlock(rules, room, output, start, blockEnd, seams, overhang, tally,
                                       resultFrom);
        }
        overhang = openEnd || guessedStart ? seams.lastStepEnd - blockEnd : 0;
        guessedStart = openEnd;
        run.succeeded = failure == BlockFailure::None;
        run.output.append(output.buffer.start + resultFrom, output.buffer.end);
        run.exchanges += tally.exchanges;
        for (size_t i = 0; i < perRule.size(); ++i) perRule[i] += blockPerRule[i];
        blockStart = cut;
        ++run.blocks;
    }
    std::free(output.buffer.start);
    run.exchangesByRule = std::accumulate(perRule.begin(), perRule.end(), uint64_t{0});
    return run;
}

std::string Escaped(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '\\') {
            text += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            text += escape;
        }
    }
    return text;
}
