#include "support/engine_runs.h"

#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "support/literal_exchange_engine.h"

Engine TunedEngine(const EngineTuning& tuning, const RuleOptions& matching) {
    const bool optionsOff = !matching.wholeWords && !ComparesWithoutCase(matching) &&
                            matching.format == MapperFormat::N2n;
    if (optionsOff && tuning.fullRowBytes == defaultTuning.fullRowBytes &&
        tuning.prefilter == defaultTuning.prefilter &&
        tuning.pieceBytes == defaultTuning.pieceBytes && tuning.threads == defaultTuning.threads &&
        tuning.blockBytes == defaultTuning.blockBytes &&
        tuning.shuffles == defaultTuning.shuffles) {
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
    ExchangeTally tally{0, perRule.data()};
    BlockOutput output{{nullptr, nullptr}, 0};
    ScanRoom room;
    const char* const end = target.data() + target.size();
    const char* blockStart = target.data();
    const char* searched = blockStart;
    while (run.succeeded && blockStart < end) {
        const char* arrived = searched + arrival(end - searched);
        const char* cut = arrived == end ? end : LastCutEnd(rules, searched, arrived);
        searched = arrived;
        if (cut == nullptr) continue;
        buffer.assign(blockStart, cut);
        run.succeeded = ExchangeBlock(rules, room, output, buffer.data(),
                                      buffer.data() + buffer.size(), tally) == BlockFailure::None;
        blockStart = cut;
        ++run.blocks;
    }
    run.output.assign(output.buffer.start, output.buffer.end);
    std::free(output.buffer.start);
    run.exchanges = tally.exchanges;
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
