// kestrova-cli: the rules of a mapper applied to files or to standard input, from the
// command line, with the engine, file transfer and texts of the window.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cli/command_line.h"
#include "cli/mapper_file.h"
#include "cli/reports.h"
#include "cli/standard_streams.h"
#include "cli/transform_targets.h"
#include "files/file_replacement.h"

#ifdef _WIN32
#include "cli/command_arguments_win32.h"

// The runtime expands no wildcard: it would match short names too, and its arguments are not
// the ones the program reads (command_arguments_win32.h). The FILE operands are expanded once
// the command line is read (file_patterns_win32.h).
extern "C" {
int _dowildcard = 0;
}
#endif

namespace {

// An interrupted run takes its unfinished new file with it, then ends as the signal would
// have ended it.
extern "C" void RemoveUnfinishedFileAndEnd(int signalNumber) {
    RemoveUnfinishedReplacement();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void HandleInterruptions() {
#ifdef _WIN32
    for (int signalNumber : {SIGINT, SIGTERM, SIGBREAK}) {
        std::signal(signalNumber, RemoveUnfinishedFileAndEnd);
    }
#else
    struct sigaction action = {};
    action.sa_handler = RemoveUnfinishedFileAndEnd;
    sigemptyset(&action.sa_mask);
    // Standard output closed early (`| head`) ends the run in silence, as it ends the other
    // tools of a pipeline: nothing more is wanted.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaction(signalNumber, &action, nullptr);
    }
#endif
}

int Run(const CommandLine& line) {
    switch (line.mode) {
        case CommandMode::Help:
            PrintHelp();
            return exitSuccess;
        case CommandMode::Version:
            PrintVersion();
            return exitSuccess;
        case CommandMode::Check: {
            // -r judges the direction that a run with -r takes; --reversible judges both and their
            // round trip.
            bool reverse = line.options.direction == Direction::Reverse;
            CheckedDirections directions{line.reversible || !reverse, line.reversible || reverse,
                                         line.reversible};
            return CheckMapper(line.mapperPath, line.options, directions, line.strict);
        }
        case CommandMode::Transform:
            break;
    }
    return TransformTargets(line);
}

}  // namespace

int main(int argc, char** argv) {
    PrepareStandardStreams();
    HandleInterruptions();
#ifdef _WIN32
    if (!ReadWideArguments(argc, argv)) {
        int reason = errno;
        PrintLine(stderr, "kestrova-cli: the command line cannot be read (%s)\n",
                  std::strerror(reason));
        return reason == EILSEQ ? exitUsage : exitFailure;
    }
#endif
    CommandLine line;
    if (!ParseCommandLine(argc, argv, line)) {
        PrintHelpHint();
        return exitUsage;
    }
    int status = Run(line);
    // What went to standard output must have reached it: a full disk or a closed pipe makes
    // the run a failure. (A target's result has already been flushed and reported.)
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = exitFailure;
    return status;
}
