// kestrova-cli's command line: what it asks for, read from the arguments, and the usage and
// help texts that describe it (docs/kestrova-cli.1 says the same at length).
#pragma once

#include "engine/rule_options.h"

// The exit statuses.
constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

enum class CommandMode { Transform, Check, Help, Version };

// Which counts of the rules that fired --stats prints.
enum class RuleStats { None, EachTarget, AllTargets };

// When the progress line is drawn on a terminal (progress_line.h): once the run has lasted a
// while, from its start (--progress), or never (--no-progress). The last of the two given
// counts.
enum class ProgressDisplay { AfterAWhile, Always, Never };
// --recursive walks the folders among the FILEs, skipping the symbolic links inside them;
// -R follows those too.
enum class Recursion { None, SkipLinks, FollowLinks };

// A GLOB of --include, --exclude or --exclude-dir, in the order given.
enum class PatternKind { Include, Exclude, ExcludeFolder };
struct NamePattern {
    const char* glob;
    PatternKind kind;
};

struct CommandLine {
    CommandMode mode = CommandMode::Transform;
    // -r: Reverse; --format, or else the mapper's extension; -w, --ignore-case and
    // --preserve-case, which add to the options that the mapper names.
    RuleOptions options = {Direction::Forward};
    bool formatGiven = false;            // --format was given, and the extension does not count
    bool inPlace = false;                // -i: each FILE takes its result
    const char* backupSuffix = nullptr;  // -b: with -i, the old content kept as FILE+suffix
    const char* outputPath = nullptr;    // -o: the one result goes there; null: standard output
    bool verbose = false;                // -v: the status line after each target
    bool dryRun = false;                 // -n: transform, write nothing, report the exchanges
    bool diff = false;                   // --diff: show the changes; write them only with -i
    RuleStats stats = RuleStats::None;   // --stats
    bool strict = false;                 // --strict: --check fails on a warning too
    // --reversible: a result must turn back into its target; --check judges both directions
    bool reversible = false;
    ProgressDisplay progress = ProgressDisplay::AfterAWhile;
    Recursion recursion = Recursion::None;
    const NamePattern* patterns = nullptr;  // --include, --exclude, --exclude-dir
    int patternCount = 0;
    bool binary = false;              // --binary: files found or listed are taken with a NUL too
    const char* filesFrom = nullptr;  // --files-from: the list of FILEs; "-" for standard input
    bool nullSeparated = false;       // -0: the list's names end with a NUL
    const char* mapperPath = nullptr;
    // the FILEs, "-" for standard input; none, and no list: standard input
    const char* const* targets = nullptr;
    int targetCount = 0;
};

// Reads the arguments. Options may stand before, between and after the operands, and "--"
// ends them; a long option may be shortened to any beginning that names it alone. Returns
// false, having said what is wrong on standard error, when they do not form a valid command.
// Reorders `argv`. On Windows a FILE with a wildcard becomes the names that it matches
// (file_patterns_win32.h).
bool ParseCommandLine(int argc, char** argv, CommandLine& line);

// The line that follows a usage error, on standard error: where the valid commands are told.
void PrintHelpHint();

// The usage with every option explained, on standard output.
void PrintHelp();

// "kestrova-cli" and the version, then the copyright and the license, on standard output.
void PrintVersion();

// The name that stands for standard input among the FILEs and for standard output as OUT,
// and that names standard output in a message about it.
constexpr char standardStreamName[] = "-";

bool IsStandardStream(const char* name);
