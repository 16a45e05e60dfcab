#include "cli/command_line.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/reports.h"
#include "common/heap_array.h"
#include "common/string_table.h"
#include "engine/rule_options.h"
#include "version.h"

#ifdef _WIN32
#include <cerrno>

#include "cli/file_patterns_win32.h"
#endif

namespace {

const char usage[] =
    "usage: kestrova-cli [-nrvw] [-i [-b] | -o OUT] [--stats[=WHEN]] [--format=FORMAT]\n"
    "                    [--ignore-case] [--preserve-case] [--reversible]\n"
    "                    [--progress | --no-progress] [--recursive | -R]\n"
    "                    [--include=GLOB] [--exclude=GLOB] [--exclude-dir=GLOB]\n"
    "                    [--binary] [--files-from=LIST [-0]] MAPPER [FILE...]\n"
    "       kestrova-cli --diff [-nrvw] [-i [-b]] [--stats[=WHEN]] [--format=FORMAT]\n"
    "                    [--ignore-case] [--preserve-case] [--reversible]\n"
    "                    MAPPER FILE...\n"
    "       kestrova-cli --check [--strict] [-r | --reversible] [-w] [--format=FORMAT]\n"
    "                    [--ignore-case] [--preserve-case] MAPPER\n"
    "       kestrova-cli --help | --version\n";

const char optionHelp[] =
    "\n"
    "Rewrites each FILE by the rules of MAPPER and writes the results to standard output,\n"
    "one after the other. With no FILE, or for a FILE named -, standard input is read.\n"
    "\n"
    "  -r, --reverse          replace each rule's second line by its first\n"
    "      --format=FORMAT    read MAPPER as n2n or tsv; by default tsv when its name\n"
    "                         ends in .tsv, else n2n\n"
    "  -w, --word             match only whole words\n"
    "      --ignore-case      match ASCII letters without regard to case\n"
    "      --preserve-case    ignore case, and give each replacement the case of its match\n"
    "  -i, --in-place         replace each FILE by its result if it had an exchange\n"
    "  -b, --backup[=SUFFIX]  with -i, keep the old content as FILE~ or FILE+SUFFIX\n"
    "  -o, --output OUT       write the result of the one input to OUT\n"
    "  -n, --dry-run          write nothing; show each target's status line\n"
    "      --diff             show the changes of each FILE as a unified diff on standard\n"
    "                         output, for patch -p0 or git apply -p0; write nothing\n"
    "                         unless -i is given; status lines go to standard error\n"
    "  -v, --verbose          report the exchanges of each target on standard error\n"
    "      --reversible       write a result only where turning it back the other way\n"
    "                         gives the target byte for byte; with --check, judge\n"
    "                         both directions and their round trip\n"
    "      --recursive        take each FILE that is a folder as the files below it,\n"
    "                         skipping the symbolic links inside\n"
    "  -R, --dereference-recursive\n"
    "                         the same, following the symbolic links inside\n"
    "      --include=GLOB     below a folder, take only files whose name matches GLOB\n"
    "      --exclude=GLOB     below a folder, skip files whose name matches GLOB\n"
    "      --exclude-dir=GLOB below a folder, skip folders whose name matches GLOB\n"
    "      --binary           take the files found below a folder or listed by\n"
    "                         --files-from even where they hold a NUL byte\n"
    "      --files-from=LIST  take the FILEs named in LIST, one a line (- for\n"
    "                         standard input)\n"
    "  -0, --null             with --files-from, names end with a NUL, not a line end\n"
    "      --stats[=WHEN]     count exchanges by rule, after each target or in total\n"
    "      --progress         show how far the run has come from its start, on a line\n"
    "                         of standard error where that is a terminal (without\n"
    "                         it, once the run has lasted 2 seconds)\n"
    "      --no-progress      never show that line\n"
    "      --check            read every rule of MAPPER, report what keeps it from working\n"
    "                         as meant in the direction of -r, how many rules it holds\n"
    "                         and the options in force\n"
    "      --strict           with --check, fail on a warning too\n"
    "  -h, --help             show this help\n"
    "      --version          show the version\n"
    "\n"
    "The matching options add to those that MAPPER names on its first line, such as\n"
    "\" kestrova: word ignore-case\" in n2n or \"#kestrova: word\" in tsv.\n"
    "\n"
    "Exit status: 0 when everything was done, 1 when anything failed, 2 for a usage error.\n";

// MIT lets anyone change and pass on the program, and gives no warranty, so GNU's usual two
// sentences are true of it.
const char freeSoftwareNotice[] =
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The backup name of GNU tools and of the common editors, which editors and .gitignore
// templates already hide.
const char defaultBackupSuffix[] = "~";

enum class OptionId {
    Reverse,
    Format,
    Word,
    IgnoreCase,
    PreserveCase,
    InPlace,
    Backup,
    Output,
    DryRun,
    Diff,
    Verbose,
    Stats,
    Check,
    Strict,
    Reversible,
    Progress,
    NoProgress,
    Recursive,
    DereferenceRecursive,
    Include,
    Exclude,
    ExcludeDir,
    Binary,
    FilesFrom,
    Null,
    Help,
    Version
};

// Whether an option takes a value. A letter takes one only where it needs one, so that a
// group such as "-bv" is -b and -v.
enum class Value { None, Needed, Optional };

struct Option {
    const char* name;  // the long option, without "--"
    char letter;       // the one-letter form, or '\0' for none
    Value value;
    OptionId id;
};

// In the order that a message about an ambiguous abbreviation lists them.
const Option options[] = {
    {"reverse", 'r', Value::None, OptionId::Reverse},
    {"format", '\0', Value::Needed, OptionId::Format},
    {"word", 'w', Value::None, OptionId::Word},
    {"ignore-case", '\0', Value::None, OptionId::IgnoreCase},
    {"preserve-case", '\0', Value::None, OptionId::PreserveCase},
    {"in-place", 'i', Value::None, OptionId::InPlace},
    {"backup", 'b', Value::Optional, OptionId::Backup},
    {"output", 'o', Value::Needed, OptionId::Output},
    {"dry-run", 'n', Value::None, OptionId::DryRun},
    {"diff", '\0', Value::None, OptionId::Diff},
    {"verbose", 'v', Value::None, OptionId::Verbose},
    {"stats", '\0', Value::Optional, OptionId::Stats},
    {"check", '\0', Value::None, OptionId::Check},
    {"strict", '\0', Value::None, OptionId::Strict},
    {"reversible", '\0', Value::None, OptionId::Reversible},
    {"progress", '\0', Value::None, OptionId::Progress},
    {"no-progress", '\0', Value::None, OptionId::NoProgress},
    {"recursive", '\0', Value::None, OptionId::Recursive},
    {"dereference-recursive", 'R', Value::None, OptionId::DereferenceRecursive},
    {"include", '\0', Value::Needed, OptionId::Include},
    {"exclude", '\0', Value::Needed, OptionId::Exclude},
    {"exclude-dir", '\0', Value::Needed, OptionId::ExcludeDir},
    {"binary", '\0', Value::None, OptionId::Binary},
    {"files-from", '\0', Value::Needed, OptionId::FilesFrom},
    {"null", '0', Value::None, OptionId::Null},
    {"help", 'h', Value::None, OptionId::Help},
    {"version", '\0', Value::None, OptionId::Version},
};

// A value that an option names, such as the WHEN of --stats[=WHEN].
template <typename Meaning>
struct Choice {
    const char* name;
    Meaning meaning;
};

// The WHEN of --stats[=WHEN]; without one, after each target.
const Choice<RuleStats> statsChoices[] = {
    {"each", RuleStats::EachTarget},
    {"total", RuleStats::AllTargets},
};

// The FORMAT of --format=FORMAT.
const Choice<MapperFormat> formatChoices[] = {
    {"n2n", MapperFormat::N2n},
    {"tsv", MapperFormat::Tsv},
};

constexpr int noMatch = -1;
constexpr int ambiguousMatch = -2;

bool BeginsWith(const char* name, const char* word, std::size_t length) {
    return std::strncmp(name, word, length) == 0;
}

// Finds the first `length` characters of `word` among the names of `entries` as getopt_long
// finds a long option: the name itself, or else the one name that begins with them. Returns
// the entry's index, noMatch or ambiguousMatch. Nothing at all names nothing, rather than
// everything.
template <typename Entry, std::size_t count>
int FindByName(const Entry (&entries)[count], const char* word, std::size_t length) {
    if (length == 0) return noMatch;
    int found = noMatch;
    for (std::size_t k = 0; k < count; ++k) {
        if (!BeginsWith(entries[k].name, word, length)) continue;
        if (entries[k].name[length] == '\0') return static_cast<int>(k);
        found = found == noMatch ? static_cast<int>(k) : ambiguousMatch;
    }
    return found;
}

// Says what is wrong with the command line, in GNU's words where GNU has them, on standard
// error. Returns false, for the reader to return in turn.
bool UsageError(const char* format, ...) {
    char lineFormat[128];
    std::snprintf(lineFormat, sizeof lineFormat, "kestrova-cli: %s\n", format);
    va_list arguments;
    va_start(arguments, format);
    PrintLineOf(stderr, lineFormat, arguments);
    va_end(arguments);
    return false;
}

bool AmbiguousOption(const char* argument, const char* word, std::size_t length) {
    char possibilities[sizeof options / sizeof options[0] * 16] = "";
    std::size_t used = 0;
    for (const Option& option : options) {
        if (!BeginsWith(option.name, word, length)) continue;
        int added = std::snprintf(possibilities + used, sizeof possibilities - used, " '--%s'",
                                  option.name);
        if (added > 0) used = std::min(used + added, sizeof possibilities - 1);
    }
    PrintLine(stderr, "kestrova-cli: option '%s' is ambiguous; possibilities:%s\n", argument,
              possibilities);
    return false;
}

// Reads the value of the option `option` among `choices`; it may be shortened as an option's
// name may.
template <typename Meaning, std::size_t count>
bool ReadChoice(const Choice<Meaning> (&choices)[count], const char* option, const char* value,
                Meaning& meaning) {
    int k = FindByName(choices, value, std::strlen(value));
    if (k >= 0) {
        meaning = choices[k].meaning;
        return true;
    }
    UsageError("invalid argument '%s' for '--%s'", value, option);
    std::fputs("Valid arguments are:", stderr);
    const char* separator = " ";
    for (const Choice<Meaning>& choice : choices) {
        std::fprintf(stderr, "%s'%s'", separator, choice.name);
        separator = ", ";
    }
    std::fputs(".\n", stderr);
    return false;
}

// The GLOBs given, kept as the program's arguments are: one an argument at most.
HeapArray<NamePattern> keptPatterns;

// Adds the GLOB `glob` of the option `option` to those of `line`, out of `argc` arguments. A
// heap that refuses room for them ends the program, as a refusal for the arguments would.
void AddPattern(const Option& option, PatternKind kind, const char* glob, int argc,
                CommandLine& line) {
    if (keptPatterns.Size() < static_cast<size_t>(argc) &&
        !keptPatterns.Resize(static_cast<size_t>(argc))) {
        char name[32];
        std::snprintf(name, sizeof name, "--%s", option.name);
        ReportFailure(name, IDS_OUT_OF_MEMORY);
        std::exit(exitFailure);
    }
    keptPatterns[static_cast<size_t>(line.patternCount++)] = {glob, kind};
    line.patterns = keptPatterns.Data();
}

// Records `option`, with its value or null, out of `argc` arguments.
bool ApplyOption(const Option& option, const char* value, int argc, CommandLine& line) {
    switch (option.id) {
        case OptionId::Reverse:
            line.options.direction = Direction::Reverse;
            break;
        case OptionId::Format:
            line.formatGiven = true;
            return ReadChoice(formatChoices, option.name, value, line.options.format);
        case OptionId::Word:
            line.options.wholeWords = true;
            break;
        case OptionId::IgnoreCase:
            line.options.ignoreCase = true;
            break;
        case OptionId::PreserveCase:
            line.options.preserveCase = true;
            break;
        case OptionId::InPlace:
            line.inPlace = true;
            break;
        case OptionId::Backup:
            // An empty suffix would name the backup as the file itself.
            if (value != nullptr && value[0] == '\0') {
                return UsageError("the backup suffix must not be empty");
            }
            line.backupSuffix = value != nullptr ? value : defaultBackupSuffix;
            break;
        case OptionId::Output:
            line.outputPath = value;
            break;
        case OptionId::DryRun:
            line.dryRun = true;
            break;
        case OptionId::Diff:
            line.diff = true;
            break;
        case OptionId::Verbose:
            line.verbose = true;
            break;
        case OptionId::Stats:
            if (value == nullptr) {
                line.stats = RuleStats::EachTarget;
                return true;
            }
            return ReadChoice(statsChoices, option.name, value, line.stats);
        case OptionId::Check:
            line.mode = CommandMode::Check;
            break;
        case OptionId::Strict:
            line.strict = true;
            break;
        case OptionId::Reversible:
            line.reversible = true;
            break;
        case OptionId::Progress:
            line.progress = ProgressDisplay::Always;
            break;
        case OptionId::NoProgress:
            line.progress = ProgressDisplay::Never;
            break;
        case OptionId::Recursive:
            line.recursion = Recursion::SkipLinks;
            break;
        case OptionId::DereferenceRecursive:
            line.recursion = Recursion::FollowLinks;
            break;
        case OptionId::Include:
            AddPattern(option, PatternKind::Include, value, argc, line);
            break;
        case OptionId::Exclude:
            AddPattern(option, PatternKind::Exclude, value, argc, line);
            break;
        case OptionId::ExcludeDir:
            AddPattern(option, PatternKind::ExcludeFolder, value, argc, line);
            break;
        case OptionId::Binary:
            line.binary = true;
            break;
        case OptionId::FilesFrom:
            line.filesFrom = value;
            break;
        case OptionId::Null:
            line.nullSeparated = true;
            break;
        case OptionId::Help:
            line.mode = CommandMode::Help;
            break;
        case OptionId::Version:
            line.mode = CommandMode::Version;
            break;
    }
    return true;
}

// Help and version are answered at once, whatever follows them.
bool IsAnsweredAtOnce(const CommandLine& line) {
    return line.mode == CommandMode::Help || line.mode == CommandMode::Version;
}

// Reads the long option at argv[i], "--name" or "--name=value"; a value that the option
// needs may also be the next argument, moving i on.
bool ReadLongOption(int argc, char** argv, int& i, CommandLine& line) {
    const char* argument = argv[i];
    const char* word = argument + 2;
    const char* equals = std::strchr(word, '=');
    std::size_t length = equals != nullptr ? equals - word : std::strlen(word);
    int k = FindByName(options, word, length);
    if (k == ambiguousMatch) return AmbiguousOption(argument, word, length);
    if (k == noMatch) return UsageError("unrecognized option '%s'", argument);
    const Option& option = options[k];
    const char* value = equals != nullptr ? equals + 1 : nullptr;
    if (value != nullptr && option.value == Value::None) {
        return UsageError("option '--%s' doesn't allow an argument", option.name);
    }
    if (value == nullptr && option.value == Value::Needed) {
        if (i + 1 == argc) return UsageError("option '--%s' requires an argument", option.name);
        value = argv[++i];
    }
    return ApplyOption(option, value, argc, line);
}

const Option* FindLetter(char letter) {
    for (const Option& option : options) {
        if (option.letter == letter) return &option;
    }
    return nullptr;
}

// Reads a group of one-letter options such as "-rv" at argv[i]; a letter that needs a value
// takes the rest of the group, or else the next argument, moving i on.
bool ReadShortOptions(int argc, char** argv, int& i, CommandLine& line) {
    for (const char* letter = argv[i] + 1; *letter != '\0'; ++letter) {
        const Option* option = FindLetter(*letter);
        if (option == nullptr) return UsageError("invalid option -- '%c'", *letter);
        if (option->value == Value::Needed) {
            const char* value = letter[1] != '\0' ? letter + 1 : i + 1 < argc ? argv[++i] : nullptr;
            if (value == nullptr) return UsageError("option requires an argument -- '%c'", *letter);
            return ApplyOption(*option, value, argc, line);
        }
        if (!ApplyOption(*option, nullptr, argc, line)) return false;
        if (IsAnsweredAtOnce(line)) return true;
    }
    return true;
}

// Whether an option meant only for a transformation was given; -r serves both, and
// --no-progress asks for nothing, so that a command that always turns the line off may check.
bool AsksForATransformation(const CommandLine& line) {
    return line.inPlace || line.backupSuffix != nullptr || line.outputPath != nullptr ||
           line.verbose || line.dryRun || line.diff || line.stats != RuleStats::None ||
           line.progress == ProgressDisplay::Always || line.recursion != Recursion::None ||
           line.patternCount > 0 || line.binary || line.filesFrom != nullptr || line.nullSeparated;
}

// Whether the targets are more than the FILEs named: folders walked or names listed.
bool FindsTargets(const CommandLine& line) {
    return line.recursion != Recursion::None || line.filesFrom != nullptr;
}

// Whether the options of the walk and the list fit together and with the FILEs; says what
// is wrong when they do not.
bool TargetChoiceIsValid(const CommandLine& line) {
    if (line.patternCount > 0 && line.recursion == Recursion::None) {
        return UsageError("--include, --exclude and --exclude-dir need --recursive or -R");
    }
    if (line.binary && !FindsTargets(line)) {
        return UsageError("--binary needs --recursive, -R or --files-from");
    }
    if (line.nullSeparated && line.filesFrom == nullptr) return UsageError("-0 needs --files-from");
    if (line.filesFrom != nullptr && IsStandardStream(line.filesFrom)) {
        for (int k = 0; k < line.targetCount; ++k) {
            if (IsStandardStream(line.targets[k])) {
                return UsageError("standard input (-) cannot be both LIST and a FILE");
            }
        }
    }
    // One result has one place.
    if (line.outputPath != nullptr && FindsTargets(line)) {
        return UsageError("-o cannot be used with --recursive, -R or --files-from");
    }
    return true;
}

// Whether `option` has a FILE to work on, named or listed, and no standard input; says so
// when not.
bool TakesFilesOnly(const CommandLine& line, const char* option) {
    if (line.targetCount == 0 && line.filesFrom == nullptr) {
        return UsageError("%s needs at least one FILE", option);
    }
    for (int k = 0; k < line.targetCount; ++k) {
        if (IsStandardStream(line.targets[k])) {
            return UsageError("%s cannot take standard input (-)", option);
        }
    }
    return true;
}

// Whether the options and the operands fit together; says what is wrong when they do not.
bool CommandIsValid(const CommandLine& line) {
    if (line.mapperPath == nullptr) return UsageError("missing MAPPER");
    if (line.mode == CommandMode::Check) {
        // The check reads the mapper alone; anything meant for a transformation is a mistake.
        if (line.targetCount > 0 || AsksForATransformation(line)) {
            return UsageError("--check takes only MAPPER");
        }
        return true;
    }
    if (line.strict) return UsageError("--strict needs --check");
    if (!TargetChoiceIsValid(line)) return false;
    if (line.inPlace) {
        // Standard input has no file to take its result, and one result has one place.
        if (line.outputPath != nullptr) return UsageError("-i and -o cannot be used together");
        if (!TakesFilesOnly(line, "-i")) return false;
    }
    if (line.diff) {
        // A diff reads its target a second time, and shows a result that goes nowhere else.
        if (line.outputPath != nullptr) return UsageError("--diff and -o cannot be used together");
        if (!TakesFilesOnly(line, "--diff")) return false;
    }
    if (line.outputPath != nullptr && line.targetCount > 1) {
        return UsageError("-o takes one FILE, not %d", line.targetCount);
    }
    if (line.backupSuffix != nullptr && !line.inPlace) return UsageError("-b needs -i");
    return true;
}

}  // namespace

bool IsStandardStream(const char* name) { return std::strcmp(name, standardStreamName) == 0; }

bool ParseCommandLine(int argc, char** argv, CommandLine& line) {
    line = CommandLine{};
    // The operands are gathered in their order at the front of argv, behind the program's
    // name, over arguments already read.
    char** operands = argv + 1;
    int operandCount = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        char* argument = argv[i];
#ifdef _WIN32
        // Windows's own commands show their help for "/?", so users try it here too.
        if (!optionsEnded && std::strcmp(argument, "/?") == 0) {
            line.mode = CommandMode::Help;
            return true;
        }
#endif
        if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
            operands[operandCount++] = argument;
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else {
            bool valid = argument[1] == '-' ? ReadLongOption(argc, argv, i, line)
                                            : ReadShortOptions(argc, argv, i, line);
            if (!valid) return false;
            if (IsAnsweredAtOnce(line)) return true;
        }
    }
    if (operandCount > 0) {
        line.mapperPath = operands[0];
        if (!line.formatGiven) line.options.format = MapperFormatOfName(line.mapperPath);
        line.targets = operands + 1;
        line.targetCount = operandCount - 1;
    }
#ifdef _WIN32
    // The command prompt leaves wildcards to the program: each FILE that holds one becomes the
    // names it matches, before they are counted. Arguments that find no room end the program,
    // as they end it in the runtime.
    if (!ExpandFilePatterns(line.targets, line.targetCount)) {
        PrintLine(stderr, "kestrova-cli: the wildcards cannot be expanded (%s)\n",
                  std::strerror(errno));
        std::exit(exitFailure);
    }
#endif
    if (!CommandIsValid(line)) return false;
    if (line.outputPath != nullptr && IsStandardStream(line.outputPath)) line.outputPath = nullptr;
    return true;
}

void PrintHelpHint() { std::fputs("Try 'kestrova-cli --help' for more information.\n", stderr); }

void PrintHelp() {
    std::fputs(usage, stdout);
    std::fputs(optionHelp, stdout);
}

void PrintVersion() {
    std::printf("kestrova-cli %s\n", KESTROVA_VERSION_TEXT);
    // The copyright line and the license's name as LICENSE says them, as the version resources
    // of the Windows programs do.
    std::printf("%s\nLicense: %s\n", KESTROVA_COPYRIGHT, KESTROVA_LICENSE_NAME);
    std::fputs(freeSoftwareNotice, stdout);
}
