// Runs an exchange engine the way the transform command does and records all that the run
// shows, so that tests can compare runs as a whole.
#pragma once

#include <string>
#include <vector>

#include "exchange_engine.h"
#include "fake_window.h"

using Engine = int (*)(int direction, OutputBuffer& output, const char* cursor, const char* end,
                       const char* mapperText);

const int forward = 1;
const int reverse = 0;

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
EngineRun RunEngine(Engine engine, int direction, const std::string& mapper,
                    const std::string& target);

// Everything a run showed, in one readable line: runs are equal when these are.
std::string Describe(const EngineRun& run);

// `bytes` with the control bytes written as escapes, for failure messages.
std::string Escaped(const std::string& bytes);
