// kestrova-cli's command line: what it asks for, read from the arguments, and the usage and
// help texts that describe it (docs/kestrova-cli.1 says the same at length).
#pragma once

// The exit statuses.
constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

enum class CommandMode { Transform, Check, Help, Version };

struct CommandLine {
    CommandMode mode;
    int direction;           // forwardDirection or reverseDirection
    bool inPlace;            // -i: each FILE takes its result
    const char* outputPath;  // -o: the one result goes there; null for standard output
    bool verbose;            // -v: the status line after each target
    const char* mapperPath;
    const char* const* targets;  // the FILEs, "-" for standard input; none: standard input
    int targetCount;
};

// Reads the arguments. Options may stand before, between and after the operands, and "--"
// ends them. Returns false when they do not form a valid command. Reorders `argv`.
bool ParseCommandLine(int argc, char** argv, CommandLine& line);

// The short usage, for a usage error, on standard error.
void PrintUsage();

// The usage with every option explained, on standard output.
void PrintHelp();

// "kestrova-cli" and the version, on standard output.
void PrintVersion();

// The name that stands for standard input among the FILEs and for standard output as OUT,
// and that names standard output in a message about it.
constexpr char standardStreamName[] = "-";

bool IsStandardStream(const char* name);
