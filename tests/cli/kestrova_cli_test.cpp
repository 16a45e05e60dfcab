// kestrova-cli run as a real process over files in a scratch folder: what it prints, its
// exit status, and which files it wrote.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "support/test_files.h"

namespace {

using namespace std::string_literals;
using Files = std::map<std::string, std::string>;

// What is in the folder when a run starts.
const Files startFiles = {
    {"rules.n2n", "cat\ndog\n a comment\ncolour\ncolor\n"},
    {"corrupt.n2n", "cat\ndog\nfox\n"},  // rule 2 has no second line
    {"a.txt", "cat concat\n"},
    {"b.txt", "no match\n"},
    {"c.txt", "dog color\n"},
    {"-n.txt", "cat"},
    {"a.txt~", "cat\nmouse\n"},  // an earlier backup of a.txt, and a mapper
    // A typo list in .tsv, by an extension in capitals, that names an option and deletes "um".
    {"typos.TSV", "#kestrova: word\nteh\tthe\nrecieve\treceive\num\t\n"},
    {"tsv.txt", "cat\\t\tdog\n"},  // .tsv under another name: "cat" and a tab become "dog"
    {"bom.n2n",
     "\xEF\xBB\xBF"
     "cat\ndog\n"},
};

// The synopsis at the top of the help.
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

std::string Repeat(const std::string& s, int times) {
    std::string repeated;
    for (int k = 0; k < times; ++k) repeated += s;
    return repeated;
}

struct Outcome {
    ProgramRun run;
    Files files;                    // the folder's files afterwards
    std::set<std::string> written;  // the files created or replaced
};

ino_t FileId(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

Outcome RunCli(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& input = "", const std::vector<std::string>& environment = {},
               const std::string& outputPath = "") {
    ScratchFolder folder;
    // A replaced file is a new file: its id tells it from one left alone, whatever its bytes.
    std::map<std::string, ino_t> idsBefore;
    for (const auto& [name, bytes] : startFiles) {
        WriteBytes(folder.Path(name), bytes);
        idsBefore[name] = FileId(folder.Path(name));
    }
    Outcome outcome;
    outcome.run =
        RunProgram({program, arguments, folder.Directory(), input, environment, outputPath});
    for (const std::string& name : folder.Names()) {
        outcome.files[name] = ReadBytes(folder.Path(name));
        if (idsBefore[name] != FileId(folder.Path(name))) outcome.written.insert(name);
    }
    return outcome;
}

// Checks the files against the start, changed by exactly the files `written`.
void ExpectFiles(const Outcome& outcome, const Files& written) {
    Files expected = startFiles;
    std::set<std::string> names;
    for (const auto& [name, bytes] : written) {
        expected[name] = bytes;
        names.insert(name);
    }
    EXPECT_EQ(outcome.files, expected);
    EXPECT_EQ(outcome.written, names);
}

struct CliCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string output;
    std::string errors;
    Files written;                // the files created or replaced, with their bytes
    std::string outputPath = "";  // standard output, when not captured
};

const std::vector<CliCase>& CliCases() {
    static const std::vector<CliCase> cases = {
        {"standard input to standard output, bytes as bytes",
         {"rules.n2n"},
         "cat\r\n\0\x1a colour\n"s,
         0,
         "dog\r\n\0\x1a color\n"s,
         "",
         {}},
        {"- is standard input", {"rules.n2n", "-"}, "cat", 0, "dog", "", {}},
        {"a long target in blocks, one of which grows until it can be cut",
         {"-v", "rules.n2n"},
         Repeat("cat\n", 2000000) + Repeat("cat", 3000000) + "\ncolour",
         0,
         Repeat("dog\n", 2000000) + Repeat("dog", 3000000) + "\ncolor",
         "The target is transformed forwards with 5000001 exchanges.\n",
         {}},
        {"a long target into an output file",
         {"-o", "out.txt", "rules.n2n"},
         Repeat("cat concat\n", 1000000),
         0,
         "",
         "",
         {{"out.txt", Repeat("dog condog\n", 1000000)}}},
        {"a corrupt rule that a long target would reach at its end: nothing is written",
         {"corrupt.n2n"},
         Repeat("cat\n", 2000000) + "fox",
         1,
         "",
         "kestrova-cli: corrupt.n2n: The mapper file is corrupted at the rule 2, on line 3.\n",
         {}},
        {"standard input larger than its first block",
         {"rules.n2n"},
         Repeat("cat\r\n", 50000),
         0,
         Repeat("dog\r\n", 50000),
         "",
         {}},
        {"results in order, standard input among the files",
         {"rules.n2n", "a.txt", "-", "b.txt"},
         "colour",
         0,
         "dog condog\ncolorno match\n",
         "",
         {}},
        {"reverse", {"-r", "rules.n2n", "c.txt"}, "", 0, "cat colour\n", "", {}},
        {"a long option shortened", {"--ign", "rules.n2n"}, "CAT", 0, "dog", "", {}},
        {"options after the operands",
         {"rules.n2n", "c.txt", "--reverse"},
         "",
         0,
         "cat colour\n",
         "",
         {}},
        {"-- ends the options", {"rules.n2n", "--", "-n.txt"}, "", 0, "dog", "", {}},
        {"in place rewrites only the targets with exchanges",
         {"-i", "rules.n2n", "a.txt", "b.txt"},
         "",
         0,
         "",
         "",
         {{"a.txt", "dog condog\n"}}},
        {"output file",
         {"-o", "out.txt", "rules.n2n", "a.txt"},
         "",
         0,
         "",
         "",
         {{"out.txt", "dog condog\n"}}},
        {"output file at the end of a group",
         {"-roout.txt", "rules.n2n", "c.txt"},
         "",
         0,
         "",
         "",
         {{"out.txt", "cat colour\n"}}},
        {"output file from standard input, without exchanges",
         {"--output=out.txt", "rules.n2n"},
         "none",
         0,
         "",
         "",
         {{"out.txt", "none"}}},
        {"output - is standard output",
         {"-o", "-", "rules.n2n", "a.txt"},
         "",
         0,
         "dog condog\n",
         "",
         {}},
        {"verbose, one target",
         {"-v", "rules.n2n", "a.txt"},
         "",
         0,
         "dog condog\n",
         "The target is transformed forwards with 2 exchanges.\n",
         {}},
        {"verbose, several targets named",
         {"-rv", "rules.n2n", "c.txt", "b.txt"},
         "",
         0,
         "cat colour\nno match\n",
         "c.txt: The target is transformed reversely with 2 exchanges.\n"
         "b.txt: The target is transformed reversely with 0 exchanges.\n",
         {}},
        {"a failing target is reported and the others are still done",
         {"-v", "rules.n2n", "missing.txt", "a.txt"},
         "",
         1,
         "dog condog\n",
         "kestrova-cli: missing.txt: The target file failed to be opened. (No such file or "
         "directory)\n"
         "missing.txt: The Forward transformation failed.\n"
         "a.txt: The target is transformed forwards with 2 exchanges.\n",
         {}},
        {"reverse failure line",
         {"-rv", "rules.n2n", "missing.txt"},
         "",
         1,
         "",
         "kestrova-cli: missing.txt: The target file failed to be opened. (No such file or "
         "directory)\n"
         "The Reverse transformation failed.\n",
         {}},
        // The whole mapper is read before any target, whatever a target would reach of it.
        {"a corrupt rule that no position would reach stops the run",
         {"corrupt.n2n"},
         "catcat",
         1,
         "",
         "kestrova-cli: corrupt.n2n: The mapper file is corrupted at the rule 2, on line 3.\n",
         {}},
        {"an empty target with a corrupt mapper is not read",
         {"-v", "corrupt.n2n"},
         "",
         1,
         "",
         "kestrova-cli: corrupt.n2n: The mapper file is corrupted at the rule 2, on line 3.\n",
         {}},
        {"a corrupt last rule leaves every target of -i untouched",
         {"-i", "-b", "corrupt.n2n", "a.txt", "b.txt", "c.txt", "missing.txt"},
         "",
         1,
         "",
         "kestrova-cli: corrupt.n2n: The mapper file is corrupted at the rule 2, on line 3.\n",
         {}},
        {"check counts the rules",
         {"--check", "rules.n2n"},
         "",
         0,
         "The mapper holds 2 rules.\n",
         "",
         {}},
        {"check reads every rule",
         {"--check", "corrupt.n2n"},
         "",
         1,
         "",
         "corrupt.n2n:3: error: The mapper file is corrupted at the rule 2.\n",
         {}},
        {"check judges Reverse with -r",
         {"--check", "-r", "rules.n2n"},
         "",
         0,
         "The mapper holds 2 rules.\n",
         "",
         {}},
        {"check judges both directions with --reversible",
         {"--check", "--reversible", "--strict", "rules.n2n"},
         "",
         0,
         "Round trip: Reverse gives back every text that holds no second line, however long: "
         "where Forward writes a rule's second line, Reverse can match only that line there, "
         "and no line can run into it from the bytes before.\n"
         "Forward leaves the second lines of 2 rules as they are, the first rule 1 (line 2) "
         "\"dog\": Reverse turns text that holds one into its rule's first line, though Forward "
         "never wrote it.\n"
         "The mapper holds 2 rules.\n",
         "",
         {}},
        {"missing mapper: no target is looked at",
         {"-v", "missing.n2n", "missing.txt"},
         "",
         1,
         "",
         "kestrova-cli: missing.n2n: The mapper failed to be opened. (No such file or directory)\n",
         {}},
        {"check of a missing mapper",
         {"--check", "missing.n2n"},
         "",
         1,
         "",
         "kestrova-cli: missing.n2n: The mapper failed to be opened. (No such file or directory)\n",
         {}},
        {"output file in a missing folder",
         {"-o", "nowhere/out.txt", "rules.n2n", "a.txt"},
         "",
         1,
         "",
         "kestrova-cli: nowhere/out.txt: After transformation, the target file failed to be "
         "opened. (No such file or directory)\n"
         "kestrova-cli: nowhere/out.txt: The file is left unchanged.\n",
         {}},
        {"standard output on a full disk",
         {"rules.n2n", "a.txt"},
         "",
         1,
         "",
         "kestrova-cli: -: After transformation, the target file failed to be opened. (No space "
         "left on device)\n",
         {},
         "/dev/full"},
        {"a folder as target says why it cannot be read",
         {"rules.n2n", "."},
         "",
         1,
         "",
         "kestrova-cli: .: The target file failed to be opened. (Is a directory)\n",
         {}},
        {"in place skips the mapper among the files",
         {"-i", "rules.n2n", "a.txt", "./rules.n2n"},
         "",
         1,
         "",
         "kestrova-cli: ./rules.n2n: The file is the mapper itself and is left unchanged.\n",
         {{"a.txt", "dog condog\n"}}},
        {"output onto the mapper is refused",
         {"-o", "rules.n2n", "rules.n2n", "a.txt"},
         "",
         1,
         "",
         "kestrova-cli: rules.n2n: The file is the mapper itself and is left unchanged.\n",
         {}},
        // On Windows "/?" asks for help; elsewhere it is a path like any other.
        {"/? is a mapper's name",
         {"/?"},
         "",
         1,
         "",
         "kestrova-cli: /?: The mapper failed to be opened. (No such file or directory)\n",
         {}},
        {"a dry run writes nothing and reports each target on standard output",
         {"-n", "-i", "rules.n2n", "a.txt", "b.txt"},
         "",
         0,
         "a.txt: The target is transformed forwards with 2 exchanges.\n"
         "b.txt: The target is transformed forwards with 0 exchanges.\n",
         "",
         {}},
        {"a dry run of standard input with an output file",
         {"--dry-run", "-o", "out.txt", "rules.n2n"},
         "cat colour",
         0,
         "The target is transformed forwards with 2 exchanges.\n",
         "",
         {}},
        {"the rules that fired, with their lines, after each target",
         {"--stats", "rules.n2n", "a.txt", "-", "b.txt"},
         "colour cat colour",
         0,
         "dog condog\ncolor dog colorno match\n",
         "a.txt:\nrule\tline\tcount\tsearch line\n1\t1\t2\tcat\n"
         "-:\nrule\tline\tcount\tsearch line\n1\t1\t1\tcat\n2\t4\t2\tcolour\n"
         "b.txt:\nrule\tline\tcount\tsearch line\n",
         {}},
        {"the rules that fired in reverse, in all, in a dry run",
         {"-rn", "--stats=total", "rules.n2n", "c.txt", "-"},
         "color",
         0,
         "c.txt: The target is transformed reversely with 2 exchanges.\n"
         "-: The target is transformed reversely with 1 exchanges.\n"
         "rule\tline\tcount\tsearch line\n1\t2\t1\tdog\n2\t5\t2\tcolor\n",
         "",
         {}},
        {"a backup of each rewritten file, an earlier one replaced",
         {"-i", "-b", "rules.n2n", "a.txt", "b.txt"},
         "",
         0,
         "",
         "",
         {{"a.txt", "dog condog\n"}, {"a.txt~", "cat concat\n"}}},
        {"a backup under a suffix of its own",
         {"-ri", "--backup=.bak", "rules.n2n", "c.txt"},
         "",
         0,
         "",
         "",
         {{"c.txt", "cat colour\n"}, {"c.txt.bak", "dog color\n"}}},
        {"a dry run makes no backup",
         {"-n", "-i", "-b", "rules.n2n", "a.txt"},
         "",
         0,
         "The target is transformed forwards with 2 exchanges.\n",
         "",
         {}},
        {"a backup would replace the mapper: the target is left",
         {"-i", "-b", "a.txt~", "a.txt"},
         "",
         1,
         "",
         "kestrova-cli: a.txt~: The file is the mapper itself and is left unchanged.\n",
         {}},
        {"a .tsv mapper by its extension, in any case",
         {"typos.TSV"},
         "teh cat, um, will recieve\n",
         0,
         "the cat, , will receive\n",
         "",
         {}},
        {"--format=tsv reads any name as .tsv",
         {"--format=tsv", "tsv.txt"},
         "cat\tx",
         0,
         "dogx",
         "",
         {}},
        {"--format n2n reads a .tsv name as .n2n",
         {"--format", "n", "typos.TSV"},
         "recieve\treceive",
         0,
         "um\t",
         "",
         {}},
        {"a byte-order mark is no part of the first rule", {"bom.n2n"}, "cat", 0, "dog", "", {}},
        {"the matching options are taken",
         {"-w", "--ignore-case", "--preserve-case", "rules.n2n"},
         "cat",
         0,
         "dog",
         "",
         {}},
        {"the rules of a .tsv mapper that fired, with their lines",
         {"--stats", "typos.TSV"},
         "teh um",
         0,
         "the ",
         "rule\tline\tcount\tsearch line\n1\t2\t1\tteh\n3\t4\t1\tum\n",
         {}},
        {"version",
         {"--version"},
         "",
         0,
         "kestrova-cli " KESTROVA_VERSION "\n"
         "Copyright (c) 2026 The Kestrova developers\n"
         "License: MIT License\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n",
         "",
         {}},
    };
    return cases;
}

TEST(KestrovaCli, EachCommandLineDoesWhatItSays) {
    for (const CliCase& c : CliCases()) {
        SCOPED_TRACE(c.name);
        Outcome outcome = RunCli(KESTROVA_CLI, c.arguments, c.input, {}, c.outputPath);
        EXPECT_EQ(outcome.run.status, c.status);
        EXPECT_EQ(outcome.run.output, c.output);
        EXPECT_EQ(outcome.run.errors, c.errors);
        ExpectFiles(outcome, c.written);
    }
}

struct UsageErrorCase {
    std::vector<std::string> arguments;
    std::string errors;  // what is wrong, before the line that points to the help
};

const UsageErrorCase usageErrors[] = {
    {{}, "kestrova-cli: missing MAPPER\n"},
    {{"-x", "rules.n2n"}, "kestrova-cli: invalid option -- 'x'\n"},
    // -b takes no value, so the letter after it is an option of its own.
    {{"-i", "-bx", "rules.n2n", "a.txt"}, "kestrova-cli: invalid option -- 'x'\n"},
    {{"--bogus=1", "rules.n2n"}, "kestrova-cli: unrecognized option '--bogus=1'\n"},
    {{"--s", "rules.n2n"},
     "kestrova-cli: option '--s' is ambiguous; possibilities: '--stats' '--strict'\n"},
    {{"--rev", "rules.n2n"},
     "kestrova-cli: option '--rev' is ambiguous; possibilities: '--reverse' '--reversible'\n"},
    // The first mistake is reported, even with help asked for after it.
    {{"--bogus", "--help"}, "kestrova-cli: unrecognized option '--bogus'\n"},
    {{"rules.n2n", "-o"}, "kestrova-cli: option requires an argument -- 'o'\n"},
    {{"rules.n2n", "--out"}, "kestrova-cli: option '--output' requires an argument\n"},
    {{"--verb=yes", "rules.n2n"}, "kestrova-cli: option '--verbose' doesn't allow an argument\n"},
    {{"-i", "-o", "out.txt", "rules.n2n", "a.txt"},
     "kestrova-cli: -i and -o cannot be used together\n"},
    {{"-i", "rules.n2n"}, "kestrova-cli: -i needs at least one FILE\n"},
    {{"-i", "rules.n2n", "a.txt", "-"}, "kestrova-cli: -i cannot take standard input (-)\n"},
    {{"-o", "out.txt", "rules.n2n", "a.txt", "b.txt"}, "kestrova-cli: -o takes one FILE, not 2\n"},
    {{"--check"}, "kestrova-cli: missing MAPPER\n"},
    {{"--check", "rules.n2n", "a.txt"}, "kestrova-cli: --check takes only MAPPER\n"},
    {{"--check", "-v", "rules.n2n"}, "kestrova-cli: --check takes only MAPPER\n"},
    {{"--check", "-n", "rules.n2n"}, "kestrova-cli: --check takes only MAPPER\n"},
    // The progress line is a transformation's; --no-progress turns it off for every command.
    {{"--check", "--progress", "rules.n2n"}, "kestrova-cli: --check takes only MAPPER\n"},
    {{"--pr", "rules.n2n"},
     "kestrova-cli: option '--pr' is ambiguous; possibilities: '--preserve-case' '--progress'\n"},
    // -n and --stats=t (total) are read as valid before -b is found without -i.
    {{"-nb", "--stats=t", "rules.n2n", "a.txt"}, "kestrova-cli: -b needs -i\n"},
    {{"--backup=", "-i", "rules.n2n", "a.txt"},
     "kestrova-cli: the backup suffix must not be empty\n"},
    {{"--strict", "rules.n2n"}, "kestrova-cli: --strict needs --check\n"},
    {{"--stats=bogus", "rules.n2n"},
     "kestrova-cli: invalid argument 'bogus' for '--stats'\n"
     "Valid arguments are: 'each', 'total'.\n"},
    {{"--format=csv", "rules.n2n"},
     "kestrova-cli: invalid argument 'csv' for '--format'\n"
     "Valid arguments are: 'n2n', 'tsv'.\n"},
    {{"rules.n2n", "--format"}, "kestrova-cli: option '--format' requires an argument\n"},
    {{"--check", "-r", "-w", "--stats", "rules.n2n"}, "kestrova-cli: --check takes only MAPPER\n"},
    {{"--check", "--recursive", "rules.n2n"}, "kestrova-cli: --check takes only MAPPER\n"},
    {{"--include=*.txt", "rules.n2n", "a.txt"},
     "kestrova-cli: --include, --exclude and --exclude-dir need --recursive or -R\n"},
    {{"--files-from=list", "--exclude-dir=x", "rules.n2n"},
     "kestrova-cli: --include, --exclude and --exclude-dir need --recursive or -R\n"},
    {{"--binary", "rules.n2n", "a.txt"},
     "kestrova-cli: --binary needs --recursive, -R or --files-from\n"},
    {{"-0", "rules.n2n"}, "kestrova-cli: -0 needs --files-from\n"},
    {{"--files-from=-", "rules.n2n", "a.txt", "-"},
     "kestrova-cli: standard input (-) cannot be both LIST and a FILE\n"},
    {{"-R", "-o", "out.txt", "rules.n2n", "a.txt"},
     "kestrova-cli: -o cannot be used with --recursive, -R or --files-from\n"},
    {{"--files-from", "list", "-o", "out.txt", "rules.n2n"},
     "kestrova-cli: -o cannot be used with --recursive, -R or --files-from\n"},
    {{"rules.n2n", "--files-from"}, "kestrova-cli: option '--files-from' requires an argument\n"},
    {{"--exclude", "rules.n2n"}, "kestrova-cli: missing MAPPER\n"},
    {{"--re", "rules.n2n"},
     "kestrova-cli: option '--re' is ambiguous; possibilities: '--reverse' '--reversible' "
     "'--recursive'\n"},
    // A diff reads its FILE a second time, and its result goes nowhere else.
    {{"--diff", "rules.n2n"}, "kestrova-cli: --diff needs at least one FILE\n"},
    {{"--diff", "rules.n2n", "a.txt", "-"},
     "kestrova-cli: --diff cannot take standard input (-)\n"},
    {{"--diff", "-o", "out.txt", "rules.n2n", "a.txt"},
     "kestrova-cli: --diff and -o cannot be used together\n"},
    {{"--check", "--diff", "rules.n2n"}, "kestrova-cli: --check takes only MAPPER\n"},
    {{"--d", "rules.n2n", "a.txt"},
     "kestrova-cli: option '--d' is ambiguous; possibilities: '--dry-run' '--diff' "
     "'--dereference-recursive'\n"},
};

TEST(KestrovaCli, UsageErrorSaysWhatIsWrongAndTouchesNothing) {
    for (const UsageErrorCase& c : usageErrors) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        Outcome outcome = RunCli(KESTROVA_CLI, c.arguments);
        EXPECT_EQ(outcome.run.status, 2);
        EXPECT_EQ(outcome.run.output, "");
        EXPECT_EQ(outcome.run.errors,
                  c.errors + "Try 'kestrova-cli --help' for more information.\n");
        ExpectFiles(outcome, {});
    }
}

struct FaultCase {
    const char* name;
    std::string fault;  // the environment variable that arms it
    std::vector<std::string> arguments;
    std::string input;
    std::string output;
    std::string errors;
};

const FaultCase faultCases[] = {
    {"the result cannot be written back",
     "KESTROVA_FAIL_STREAM_WRITE=1",
     {"-iv", "rules.n2n", "a.txt"},
     "",
     "",
     "kestrova-cli: a.txt: After transformation, the target file failed to be opened. (No space "
     "left on device)\n"
     "kestrova-cli: a.txt: The file is left unchanged.\n"
     "The Forward transformation failed.\n"},
    {"the scratch file of a result for standard output cannot be written",
     "KESTROVA_FAIL_STREAM_WRITE=1",
     {"-v", "--reversible", "rules.n2n", "a.txt"},
     "",
     "",
     "kestrova-cli: -: After transformation, the target file failed to be opened. (No space "
     "left on device)\n"
     "The Forward transformation failed.\n"},
    // The first write is the result's, kept for the diff.
    {"the scratch file of a diff cannot be written",
     "KESTROVA_FAIL_STREAM_WRITE=1",
     {"--diff", "rules.n2n", "a.txt"},
     "",
     "",
     "kestrova-cli: a.txt: A scratch file for its changes could not be written, so they cannot "
     "be shown. (No space left on device)\n"},
    // The first write is the new file's, the second the result's for the diff; a file whose
    // diff cannot be made is not rewritten.
    {"the scratch file of a diff with -i cannot be written",
     "KESTROVA_FAIL_STREAM_WRITE=2",
     {"-i", "--diff", "rules.n2n", "a.txt"},
     "",
     "",
     "kestrova-cli: a.txt: A scratch file for its changes could not be written, so they cannot "
     "be shown. (No space left on device)\n"
     "kestrova-cli: a.txt: The file is left unchanged.\n"},
    // The diff's own lines, in its scratch file.
    {"the diff itself cannot be written",
     "KESTROVA_FAIL_STREAM_WRITE=2",
     {"--diff", "rules.n2n", "a.txt"},
     "",
     "",
     "kestrova-cli: a.txt: A scratch file for its changes could not be written, so they cannot "
     "be shown. (No space left on device)\n"},
};

TEST(KestrovaCli, EachFaultIsReportedAndLeavesTheFiles) {
    for (const FaultCase& c : faultCases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = RunCli(KESTROVA_CLI_WITH_FAULTS, c.arguments, c.input, {c.fault});
        EXPECT_EQ(outcome.run.status, 1);
        EXPECT_EQ(outcome.run.output, c.output);
        EXPECT_EQ(outcome.run.errors, c.errors);
        ExpectFiles(outcome, {});
    }
}

// Each heap request of a run refused in turn, up to the first run that needs no more: the
// mapper's, its rules', and each target's input, scan room and output. Every refusal is
// reported against the file it concerns and changes no file; a target that fails leaves
// the next one to be done. Standard input without a line break comes in blocks cut at any
// byte, and the results of those before the failing one have gone out.
TEST(KestrovaCli, EveryRefusedHeapRequestIsReported) {
    const std::string mapperFailures[] = {
        "kestrova-cli: rules.n2n: The memory allocation to read the mapper failed.\n",
        "kestrova-cli: rules.n2n: There happened a memory-allocation error.\n",
    };
    struct Run {
        std::vector<std::string> arguments;
        std::string input;
        std::string failing;  // the first target
        std::string output;   // when the first target fails
        // The first target's whole result, of which the blocks before a failing one give a
        // part on standard output.
        std::string streamed;
    };
    const Run runs[] = {
        {{"rules.n2n", "a.txt", "b.txt"}, "", "a.txt", "no match\n", ""},
        {{"rules.n2n", "-", "b.txt"},
         Repeat("cat", 100000),
         "-",
         "no match\n",
         Repeat("dog", 100000)},
        {{"-i", "rules.n2n", "a.txt", "b.txt"}, "", "a.txt", "", ""},
        // The diff's buffers and windows too.
        {{"--diff", "rules.n2n", "a.txt", "b.txt"}, "", "a.txt", "", ""},
        // The way back's rules, and each worker's output of the way back; its result waits
        // until the whole target has passed.
        {{"--reversible", "rules.n2n", "-", "b.txt"}, Repeat("cat", 100000), "-", "no match\n", ""},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(testing::PrintToString(r.arguments));
        const std::string targetFailures[] = {
            "kestrova-cli: " + r.failing +
                ": The memory allocation to read the target file failed.\n",
            "kestrova-cli: " + r.failing + ": There happened a memory-allocation error.\n",
        };
        std::set<std::string> seen;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            Outcome outcome = RunCli(KESTROVA_CLI_WITH_FAULTS, r.arguments, r.input,
                                     {"KESTROVA_REFUSE_HEAP_REQUEST=" + std::to_string(n)});
            if (outcome.run.status == 0) {
                EXPECT_EQ(outcome.run.errors, "");
                break;
            }
            ASSERT_EQ(outcome.run.status, 1);
            seen.insert(outcome.run.errors);
            bool ofMapper = std::find(std::begin(mapperFailures), std::end(mapperFailures),
                                      outcome.run.errors) != std::end(mapperFailures);
            bool ofTarget = std::find(std::begin(targetFailures), std::end(targetFailures),
                                      outcome.run.errors) != std::end(targetFailures);
            EXPECT_TRUE(ofMapper || ofTarget) << outcome.run.errors;
            const std::string& output = outcome.run.output;
            const std::string after = ofMapper ? "" : r.output;
            const size_t streamed = output.size() - std::min(output.size(), after.size());
            EXPECT_EQ(output.substr(streamed), after);
            EXPECT_EQ(output.substr(0, streamed), r.streamed.substr(0, streamed));
            if (ofMapper) {
                EXPECT_EQ(streamed, 0u);
            }
            ExpectFiles(outcome, {});
        }
        for (const std::string& failure : mapperFailures) EXPECT_EQ(seen.count(failure), 1u);
        for (const std::string& failure : targetFailures) EXPECT_EQ(seen.count(failure), 1u);
    }
}

// A link of either kind to the mapper is the mapper too.
TEST(KestrovaCli, NeverRewritesItsMapperThroughALink) {
    ScratchFolder folder;
    WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
    ASSERT_EQ(symlink("rules.n2n", folder.Path("soft.n2n").c_str()), 0);
    ASSERT_EQ(link(folder.Path("rules.n2n").c_str(), folder.Path("hard.n2n").c_str()), 0);
    ProgramRun run =
        RunProgram({KESTROVA_CLI, {"-i", "soft.n2n", "hard.n2n", "rules.n2n"}, folder.Directory()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "kestrova-cli: hard.n2n: The file is the mapper itself and is left unchanged.\n"
              "kestrova-cli: rules.n2n: The file is the mapper itself and is left unchanged.\n");
    EXPECT_EQ(ReadBytes(folder.Path("rules.n2n")), "cat\ndog\n");
}

// A FIFO, as a process substitution gives, and a kernel file that says it is empty are read
// to their end, as mapper and as target.
TEST(KestrovaCli, ReadsInputsWhoseSizeSaysNothing) {
    ScratchFolder folder;
    ASSERT_EQ(mkfifo(folder.Path("mapper").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(folder.Path("target").c_str(), 0600), 0);
    // The program reads the mapper first, then the target.
    std::thread writer([&] {
        WriteBytes(folder.Path("mapper"), "Name:\nNAME:\ncat\ndog\n");
        WriteBytes(folder.Path("target"), Repeat("cat", 50000));
    });
    ProgramRun run =
        RunProgram({KESTROVA_CLI, {"mapper", "target", "/proc/self/status"}, folder.Directory()});
    writer.join();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output.substr(0, 150000), Repeat("dog", 50000));
    EXPECT_EQ(run.output.substr(150000, 19), "NAME:\tkestrova-cli\n");
}

// What a file is decides how it is written, never its name: a regular file behind
// /dev/stdout is replaced by the result, a device is written into, and a link that leads
// nowhere yet gets its file.
TEST(KestrovaCli, OutputIntoSpecialFilesAndLinks) {
    ScratchFolder folder;
    WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
    WriteBytes(folder.Path("a.txt"), "cat\n");
    WriteBytes(folder.Path("log.txt"), "earlier\n");
    ProgramStart start{
        KESTROVA_CLI, {"-o", "/dev/stdout", "rules.n2n", "a.txt"}, folder.Directory()};
    start.outputPath = folder.Path("log.txt");
    start.appendOutput = true;
    EXPECT_EQ(RunProgram(start).status, 0);
    EXPECT_EQ(ReadBytes(folder.Path("log.txt")), "dog\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.txt", "log.txt", "rules.n2n"}));

    ASSERT_EQ(symlink("new/../made.txt", folder.Path("link").c_str()), 0);
    std::filesystem::create_directory(folder.Path("new"));
    EXPECT_EQ(
        RunProgram({KESTROVA_CLI, {"-o", "link", "rules.n2n", "a.txt"}, folder.Directory()}).status,
        0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("link")));
    EXPECT_EQ(ReadBytes(folder.Path("made.txt")), "dog\n");

    // The full device, made in the test's own folder: written into, it fails for want of
    // room, and says so.
    if (mknod(folder.Path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "no device node can be made here";
    }
    ProgramRun run =
        RunProgram({KESTROVA_CLI, {"-o", "full", "rules.n2n", "a.txt"}, folder.Directory()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "kestrova-cli: full: After transformation, the target file failed to be opened. (No "
              "space left on device)\n");
    EXPECT_EQ(std::filesystem::status(folder.Path("full")).type(),
              std::filesystem::file_type::character);
}

// A backup that cannot be written keeps the target from being rewritten.
TEST(KestrovaCli, AFailedBackupLeavesTheTarget) {
    ScratchFolder folder;
    WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
    WriteBytes(folder.Path("a.txt"), "cat\n");
    std::filesystem::create_directory(folder.Path("a.txt~"));
    ProgramRun run =
        RunProgram({KESTROVA_CLI, {"-v", "-i", "-b", "rules.n2n", "a.txt"}, folder.Directory()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "kestrova-cli: a.txt~: The backup of the target failed to be written, so the target "
              "is left unchanged. (Is a directory)\n"
              "The Forward transformation failed.\n");
    EXPECT_EQ(ReadBytes(folder.Path("a.txt")), "cat\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.txt", "a.txt~", "rules.n2n"}));
}

// The result follows its input: what has come is transformed and written while the rest is
// still to come, so that the program can stand in the middle of a pipeline.
TEST(KestrovaCli, AResultFollowsItsInput) {
    ScratchFolder folder;
    WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
    ASSERT_EQ(mkfifo(folder.Path("in").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(folder.Path("out").c_str(), 0600), 0);
    std::vector<std::string> received;
    ProgramStart start{KESTROVA_CLI, {"-o", "out", "rules.n2n", "in"}, folder.Directory()};
    start.whileRunning = [&](pid_t) {
        int in = open(folder.Path("in").c_str(), O_WRONLY);
        int out = -1;
        for (const std::string line : {"a cat\n", "no match\n", "cat\n"}) {
            ASSERT_EQ(write(in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            // The program opens its output once it has a result to write.
            if (out < 0) out = open(folder.Path("out").c_str(), O_RDONLY);
            // A program that waited for the end of its input would never answer; the wait
            // is bounded so that it fails instead of hanging.
            pollfd ready = {out, POLLIN, 0};
            if (poll(&ready, 1, 60000) != 1) break;
            char bytes[64];
            ssize_t count = read(out, bytes, sizeof bytes);
            received.emplace_back(bytes, count > 0 ? count : 0);
        }
        close(in);
        close(out);
    };
    ProgramRun run = RunProgram(start);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(received, (std::vector<std::string>{"a dog\n", "no match\n", "dog\n"}));
}

// A FIFO given to -i has nowhere to take its result back: it is refused at once, without a
// wait for a writer and without a byte of it read.
TEST(KestrovaCli, AFifoInPlaceIsRefused) {
    ScratchFolder folder;
    WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
    ASSERT_EQ(mkfifo(folder.Path("fifo").c_str(), 0600), 0);
    ProgramRun run = RunProgram({KESTROVA_CLI, {"-i", "rules.n2n", "fifo"}, folder.Directory()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "kestrova-cli: fifo: The file is a pipe, a socket or a terminal, where a result "
              "cannot be put back, so it is left unchanged.\n");
}

// Standard output closed early (`| head`) ends the run in silence, as it ends the other tools
// of a pipeline, and leaves nothing behind.
TEST(KestrovaCli, AClosedStandardOutputEndsTheRunQuietly) {
    ScratchFolder folder;
    WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
    WriteBytes(folder.Path("a.txt"), "cat\n");
    ProgramStart start{KESTROVA_CLI, {"rules.n2n", "a.txt"}, folder.Directory()};
    start.outputToClosedPipe = true;
    ProgramRun run = RunProgram(start);
    EXPECT_EQ(run.status, 128 + SIGPIPE);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.txt", "rules.n2n"}));
}

// Interrupted while it writes the new file, the program removes it and leaves the target.
TEST(KestrovaCli, AnInterruptedWriteLeavesNothingBehind) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        ScratchFolder folder;
        WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
        WriteBytes(folder.Path("a.txt"), "cat\n");
        std::vector<std::string> namesWhileStopped;
        ProgramStart start{
            KESTROVA_CLI_WITH_FAULTS, {"-i", "rules.n2n", "a.txt"}, folder.Directory()};
        start.environment = {"KESTROVA_STOP_AT_STREAM_WRITE=1"};
        start.whileRunning = [&](pid_t child) {
            int status = 0;
            waitpid(child, &status, WUNTRACED);
            namesWhileStopped = folder.Names();
            kill(child, signalNumber);
            kill(child, SIGCONT);
        };
        ProgramRun run = RunProgram(start);
        EXPECT_EQ(run.status, 128 + signalNumber);
        ASSERT_EQ(namesWhileStopped.size(), 3u);
        EXPECT_TRUE(std::regex_match(namesWhileStopped[1],
                                     std::regex("a\\.txt\\.kestrova-[A-Za-z0-9]{6}")));
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.txt", "rules.n2n"}));
        EXPECT_EQ(ReadBytes(folder.Path("a.txt")), "cat\n");
    }
}

std::set<std::string> LongOptions(const std::string& text) {
    std::set<std::string> options;
    std::regex option("--([a-z][a-z-]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        options.insert((*it)[1]);
    }
    return options;
}

// The section `name` of the roff page `manual`, from its ".SH" line up to the next one; empty
// when the page has no such section.
std::string ManualSection(const std::string& manual, const std::string& name) {
    std::string heading = "\n.SH " + name + "\n";
    size_t start = manual.find(heading);
    if (start == std::string::npos) return "";
    size_t end = manual.find("\n.SH ", start + 1);
    return manual.substr(start, end == std::string::npos ? end : end - start);
}

// The help and the manual page name the same options, and the page's heading names the
// version that --version shows.
TEST(KestrovaCli, HelpAndManualPageAgree) {
    Outcome outcome = RunCli(KESTROVA_CLI, {"--help"});
    EXPECT_EQ(outcome.run.status, 0);
    EXPECT_EQ(outcome.run.output.rfind(usage, 0), 0u);
    EXPECT_EQ(outcome.run.errors, "");
    // roff writes each hyphen of an option as "\-".
    std::string manual =
        std::regex_replace(ReadBytes(KESTROVA_CLI_MANUAL), std::regex(R"(\\-)"), "-");
    std::set<std::string> options = LongOptions(outcome.run.output);
    // The page's other sections name other programs' options too, such as GNU parallel's;
    // its synopsis names only the program's own.
    EXPECT_EQ(options, LongOptions(ManualSection(manual, "OPTIONS")));
    EXPECT_EQ(options.size(), 27u);
    std::set<std::string> inSynopsis = LongOptions(ManualSection(manual, "SYNOPSIS"));
    EXPECT_FALSE(inSynopsis.empty());
    for (const std::string& option : inSynopsis) EXPECT_EQ(options.count(option), 1u) << option;

    std::string heading = manual.substr(0, manual.find('\n'));
    std::string version = std::regex_replace(KESTROVA_VERSION, std::regex(R"(\.)"), R"(\.)");
    EXPECT_TRUE(std::regex_match(
        heading, std::regex(R"(\.TH KESTROVA-CLI 1 "\d{4}-\d{2}-\d{2}" "Kestrova )" + version +
                            R"(" "User Commands")")))
        << heading;
}

// Help is answered as soon as it is asked for, in any of its spellings, whatever follows.
TEST(KestrovaCli, HelpIsAnsweredAtOnce) {
    std::string help = RunCli(KESTROVA_CLI, {"--help"}).run.output;
    const std::vector<std::vector<std::string>> askingForHelp = {
        {"-h"}, {"--he"}, {"-rhx"}, {"-i", "--help", "--bogus"}};
    for (const std::vector<std::string>& arguments : askingForHelp) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        Outcome outcome = RunCli(KESTROVA_CLI, arguments);
        EXPECT_EQ(outcome.run.status, 0);
        EXPECT_EQ(outcome.run.output, help);
        EXPECT_EQ(outcome.run.errors, "");
        ExpectFiles(outcome, {});
    }
}

}  // namespace
