/*
 * Drives an engine against the fake window and turns what it leaves behind into one comparable
 * value. RunEngine resets the shared window state, calls the engine, and copies the output, the
 * count, the boxes and the status texts before it frees the output block. Describe flattens that
 * into a line, with the output passed through Escaped.
 */
#include "engine_runs.h"

#include <cstdio>
#include <cstdlib>

EngineRun RunEngine(Engine engine, int direction, const std::string& mapper,
                    const std::string& target) {
    ResetFakeWindow();
    std::vector<char> mapperText(mapper.begin(), mapper.end());
    mapperText.push_back('\0');
    std::vector<char> targetBytes(target.begin(), target.end());
    const char* cursor = targetBytes.data();

    // Non-null markers, so that hasBlock comes out false only where the engine itself stored a
    // null start.
    OutputBuffer output{reinterpret_cast<char*>(1), reinterpret_cast<char*>(1)};
    // No run counts to -1, so a count that was never set stands out.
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

std::string Escaped(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        unsigned char u = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so that the four characters `\x0a` in an output never
        // read like the byte 10.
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
