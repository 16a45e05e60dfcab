// kestrova-cli run as a real process over files in a scratch folder: what it prints, its
// exit status, and which files it wrote.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_files.h"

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
};

const char usage[] =
    "usage: kestrova-cli [-r] [-i | -o OUT] [-v] MAPPER [FILE...]\n"
    "       kestrova-cli --check MAPPER\n"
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
        {"a corrupt rule that is never reached", {"corrupt.n2n"}, "catcat", 0, "dogdog", "", {}},
        {"an empty target with a corrupt mapper",
         {"-v", "corrupt.n2n"},
         "",
         0,
         "",
         "The target is transformed forwards with 0 exchanges.\n",
         {}},
        {"a corrupt rule that is reached leaves the target",
         {"-i", "corrupt.n2n", "a.txt"},
         "",
         1,
         "",
         "kestrova-cli: corrupt.n2n: The mapper file is corrupted at the rule 2.\n",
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
         "kestrova-cli: corrupt.n2n: The mapper file is corrupted at the rule 2.\n",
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
         "opened. (No such file or directory)\n",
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
        {"version", {"--version"}, "", 0, "kestrova-cli " KESTROVA_VERSION "\n", "", {}},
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

const std::vector<std::vector<std::string>> usageErrors = {
    {},
    {"-x", "rules.n2n"},
    {"--bogus", "rules.n2n"},
    {"rules.n2n", "-o"},
    {"-i", "-o", "out.txt", "rules.n2n", "a.txt"},
    {"-i", "rules.n2n"},
    {"-i", "rules.n2n", "a.txt", "-"},
    {"-o", "out.txt", "rules.n2n", "a.txt", "b.txt"},
    {"--check"},
    {"--check", "rules.n2n", "a.txt"},
    {"--check", "-r", "rules.n2n"},
};

TEST(KestrovaCli, UsageErrorShowsTheUsageAndTouchesNothing) {
    for (const std::vector<std::string>& arguments : usageErrors) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        Outcome outcome = RunCli(KESTROVA_CLI, arguments);
        EXPECT_EQ(outcome.run.status, 2);
        EXPECT_EQ(outcome.run.output, "");
        EXPECT_EQ(outcome.run.errors, usage);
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

// The heap requests of a run, in order: the mapper, then each target (one block for a file
// of known size, standard input from a file included), then the engine's.
const FaultCase faultCases[] = {
    {"no memory for the mapper",
     "KESTROVA_REFUSE_HEAP_REQUEST=1",
     {"rules.n2n", "a.txt"},
     "",
     "",
     "kestrova-cli: rules.n2n: The memory allocation to read the mapper failed.\n"},
    {"no memory for one target file, the next is still done",
     "KESTROVA_REFUSE_HEAP_REQUEST=2",
     {"rules.n2n", "a.txt", "b.txt"},
     "",
     "no match\n",
     "kestrova-cli: a.txt: The memory allocation to read the target file failed.\n"},
    {"no memory for standard input",
     "KESTROVA_REFUSE_HEAP_REQUEST=2",
     {"rules.n2n"},
     Repeat("x", 100000),
     "",
     "kestrova-cli: -: The memory allocation to read the target file failed.\n"},
    {"the engine runs out of memory",
     "KESTROVA_REFUSE_HEAP_REQUEST=3",
     {"-i", "rules.n2n", "a.txt"},
     "",
     "",
     "kestrova-cli: a.txt: There happened a memory-allocation error.\n"},
    {"the result cannot be written back",
     "KESTROVA_FAIL_STREAM_WRITE=1",
     {"-iv", "rules.n2n", "a.txt"},
     "",
     "",
     "kestrova-cli: a.txt: After transformation, the target file failed to be opened. (No space "
     "left on device)\n"
     "The Forward transformation failed.\n"},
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

std::set<std::string> LongOptions(const std::string& text) {
    std::set<std::string> options;
    std::regex option("--([a-z][a-z-]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        options.insert((*it)[1]);
    }
    return options;
}

// The help and the manual page name the same options.
TEST(KestrovaCli, HelpAndManualPageAgree) {
    Outcome outcome = RunCli(KESTROVA_CLI, {"--help"});
    EXPECT_EQ(outcome.run.status, 0);
    EXPECT_EQ(outcome.run.output.rfind(usage, 0), 0u);
    EXPECT_EQ(outcome.run.errors, "");
    // roff writes each hyphen of an option as "\-".
    std::string manual =
        std::regex_replace(ReadBytes(KESTROVA_CLI_MANUAL), std::regex(R"(\\-)"), "-");
    std::set<std::string> options = LongOptions(outcome.run.output);
    EXPECT_EQ(options, LongOptions(manual));
    EXPECT_EQ(options.size(), 7u);
}

}  // namespace
