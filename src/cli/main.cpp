// kestrova-cli: the rules of a mapper applied to files or to standard input, from the
// command line, with the engine, file transfer and texts of the window.
#include <cstdio>

#include "command_line.h"
#include "mapper_file.h"
#include "standard_streams.h"
#include "transform_targets.h"

#ifdef _WIN32
// The command prompt hands "*.txt" to the program as it stands; the runtime then expands
// it into the matching file names, as a POSIX shell would.
extern "C" {
int _dowildcard = -1;
}
#endif

namespace {

int Run(const CommandLine& line) {
    switch (line.mode) {
        case CommandMode::Help:
            PrintHelp();
            return exitSuccess;
        case CommandMode::Version:
            PrintVersion();
            return exitSuccess;
        case CommandMode::Check:
            return CheckMapper(line.mapperPath);
        case CommandMode::Transform:
            break;
    }
    return TransformTargets(line);
}

}  // namespace

int main(int argc, char** argv) {
    UseBinaryStandardStreams();
    CommandLine line;
    if (!ParseCommandLine(argc, argv, line)) {
        PrintUsage();
        return exitUsage;
    }
    int status = Run(line);
    // What went to standard output must have reached it: a full disk or a closed pipe makes
    // the run a failure. (A target's result has already been flushed and reported.)
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = exitFailure;
    return status;
}
