#include "command_line.h"

#include <cstdio>
#include <cstring>

#include "transform_command.h"

namespace {

const char usage[] =
    "usage: kestrova-cli [-r] [-i | -o OUT] [-v] MAPPER [FILE...]\n"
    "       kestrova-cli --check MAPPER\n"
    "       kestrova-cli --help | --version\n";

const char optionHelp[] =
    "\n"
    "Rewrites each FILE by the rules of MAPPER and writes the results to standard output,\n"
    "one after the other. With no FILE, or for a FILE named -, standard input is read.\n"
    "\n"
    "  -r, --reverse      replace each rule's second line by its first\n"
    "  -i, --in-place     replace each FILE by its result, when an exchange was made\n"
    "  -o, --output OUT   write the result of the one input to OUT\n"
    "  -v, --verbose      report the exchanges of each target on standard error\n"
    "      --check        read every rule of MAPPER and report how many it holds\n"
    "      --help         show this help\n"
    "      --version      show the version\n"
    "\n"
    "Exit status: 0 when everything was done, 1 when anything failed, 2 for a usage error.\n";

// Reads the long option at argv[i]; "--output" takes its value after "=" or as the next
// argument, moving i on. False for an unknown option or a missing value.
bool ReadLongOption(int argc, char** argv, int& i, CommandLine& line, bool& check) {
    const char* name = argv[i] + 2;
    const char outputWithValue[] = "output=";
    if (std::strcmp(name, "reverse") == 0) {
        line.direction = reverseDirection;
    } else if (std::strcmp(name, "in-place") == 0) {
        line.inPlace = true;
    } else if (std::strcmp(name, "verbose") == 0) {
        line.verbose = true;
    } else if (std::strcmp(name, "check") == 0) {
        check = true;
    } else if (std::strcmp(name, "help") == 0) {
        line.mode = CommandMode::Help;
    } else if (std::strcmp(name, "version") == 0) {
        line.mode = CommandMode::Version;
    } else if (std::strncmp(name, outputWithValue, sizeof outputWithValue - 1) == 0) {
        line.outputPath = name + sizeof outputWithValue - 1;
    } else if (std::strcmp(name, "output") == 0 && i + 1 < argc) {
        line.outputPath = argv[++i];
    } else {
        return false;
    }
    return true;
}

// Reads a group of one-letter options such as "-rv" at argv[i]; -o takes the rest of the
// group, or else the next argument, as its value. False for an unknown letter or a missing
// value.
bool ReadShortOptions(int argc, char** argv, int& i, CommandLine& line) {
    for (const char* letter = argv[i] + 1; *letter != '\0'; ++letter) {
        switch (*letter) {
            case 'r':
                line.direction = reverseDirection;
                break;
            case 'i':
                line.inPlace = true;
                break;
            case 'v':
                line.verbose = true;
                break;
            case 'o':
                if (letter[1] != '\0') {
                    line.outputPath = letter + 1;
                } else if (i + 1 < argc) {
                    line.outputPath = argv[++i];
                } else {
                    return false;
                }
                return true;
            default:
                return false;
        }
    }
    return true;
}

// Whether the options and operands of a transformation fit together.
bool TransformIsValid(const CommandLine& line) {
    if (line.inPlace) {
        // Standard input has no file to take its result, and one result has one place.
        if (line.outputPath != nullptr || line.targetCount == 0) return false;
        for (int k = 0; k < line.targetCount; ++k) {
            if (IsStandardStream(line.targets[k])) return false;
        }
    }
    return line.outputPath == nullptr || line.targetCount <= 1;
}

}  // namespace

bool IsStandardStream(const char* name) { return std::strcmp(name, standardStreamName) == 0; }

bool ParseCommandLine(int argc, char** argv, CommandLine& line) {
    line = CommandLine{};
    bool check = false;
    // The operands are gathered in their order at the front of argv, behind the program's
    // name, over arguments already read.
    char** operands = argv + 1;
    int operandCount = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        char* argument = argv[i];
        if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
            operands[operandCount++] = argument;
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else {
            bool known = argument[1] == '-' ? ReadLongOption(argc, argv, i, line, check)
                                            : ReadShortOptions(argc, argv, i, line);
            if (!known) return false;
            // Help and version are answered at once, whatever follows them.
            if (line.mode != CommandMode::Transform) return true;
        }
    }
    if (operandCount == 0) return false;
    line.mapperPath = operands[0];
    line.targets = operands + 1;
    line.targetCount = operandCount - 1;

    if (check) {
        line.mode = CommandMode::Check;
        // The check reads the mapper alone; anything meant for a transformation is a mistake.
        return line.targetCount == 0 && line.direction == forwardDirection && !line.inPlace &&
               line.outputPath == nullptr && !line.verbose;
    }
    if (!TransformIsValid(line)) return false;
    if (line.outputPath != nullptr && IsStandardStream(line.outputPath)) line.outputPath = nullptr;
    return true;
}

void PrintUsage() { std::fputs(usage, stderr); }

void PrintHelp() {
    std::fputs(usage, stdout);
    std::fputs(optionHelp, stdout);
}

void PrintVersion() { std::printf("kestrova-cli %s\n", KESTROVA_VERSION); }
