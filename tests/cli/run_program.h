// Runs a program as a process of its own, as a shell would: in a chosen folder, with bytes
// on its standard input, and with its standard output and error captured.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ProgramStart {
    std::string program;  // its full path
    std::vector<std::string> arguments;
    std::string directory;                              // where it runs
    std::string input = "";                             // its standard input
    std::vector<std::string> environment = {};          // NAME=VALUE, added to the tests' own
    std::string outputPath = "";                        // its standard output; empty: captured
    bool appendOutput = false;                          // outputPath is appended to, as by ">>"
    bool outputToClosedPipe = false;                    // standard output is a pipe nobody reads
    std::function<void(pid_t)> whileRunning = nullptr;  // called once it has started
};

struct ProgramRun {
    int status;          // the exit status, or 128 plus the signal that ended it
    std::string output;  // standard output, when captured
    std::string errors;  // standard error
};

ProgramRun RunProgram(const ProgramStart& start);
