// kestrova-cli --diff run as a real process over a table of mappers and targets: each diff,
// applied by patch -p0 and by git apply -p0 to a copy of the targets as they were, gives byte
// for byte what -i writes, and where a smallest diff is plain, it is the one diff -u gives;
// -i --diff writes the same files and shows the same diff. Then what it refuses, and what it
// says where it cannot show a diff.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/test_files.h"

namespace {

using Files = std::map<std::string, std::string>;

std::string Lines(int first, int last, const std::string& prefix = "line ") {
    std::string lines;
    for (int k = first; k <= last; ++k) lines += prefix + std::to_string(k) + "\n";
    return lines;
}

// Lines 1 to `count`, with " cat" after each line in `changed`, for a mapper that makes
// cats into dogs.
std::string LinesWithCats(int count, const std::vector<int>& changed,
                          const std::string& end = "\n") {
    std::string lines;
    for (int k = 1; k <= count; ++k) {
        bool cat = std::find(changed.begin(), changed.end(), k) != changed.end();
        lines += "line " + std::to_string(k) + (cat ? " cat" : "") + (k < count ? "\n" : end);
    }
    return lines;
}

const std::string catsToDogs = "cat\ndog\n";

struct DiffCase {
    const char* name;
    std::string mapperName;
    std::string mapper;
    std::vector<std::string> options;  // before the mapper, such as -r
    Files targets;                     // given in the order of their names
    // The diff is the one that diff -u gives, with the names as labels and no times; where it
    // is not (a change longer than the window), only what it does is checked.
    bool likeDiffU = true;
};

const DiffCase diffCases[] = {
    {"a change on the first line", "m.n2n", catsToDogs, {}, {{"t.txt", LinesWithCats(20, {1})}}},
    {"a change on the last line", "m.n2n", catsToDogs, {}, {{"t.txt", LinesWithCats(20, {20})}}},
    {"changes far apart, in hunks of their own",
     "m.n2n",
     catsToDogs,
     {},
     {{"t.txt", LinesWithCats(60, {2, 30, 58})}}},
    {"changes six lines apart share a hunk, seven apart do not",
     "m.n2n",
     catsToDogs,
     {},
     {{"t.txt", LinesWithCats(40, {5, 12, 20, 21, 35})}}},
    {"a changed last line without a newline",
     "m.n2n",
     catsToDogs,
     {},
     {{"t.txt", LinesWithCats(9, {9}, "")}}},
    {"a last line without a newline as context",
     "m.n2n",
     catsToDogs,
     {},
     {{"t.txt", LinesWithCats(9, {8}, "")}}},
    {"CR LF lines keep their CR", "m.n2n", catsToDogs, {}, {{"t.txt", "a\r\nb cat\r\nc\r\n"}}},
    {"a rule that adds a line break",
     "m.tsv",
     "cat\tdog\\ncow\n",
     {},
     {{"t.txt", LinesWithCats(30, {3, 4, 20})}}},
    {"a rule that joins lines",
     "m.tsv",
     "cat\\n\tcat \n",
     {},
     {{"t.txt", LinesWithCats(30, {10, 11, 25})}}},
    {"in reverse", "m.n2n", catsToDogs, {"-r"}, {{"t.txt", "dog\ncat\n" + Lines(1, 9)}}},
    {"several targets, and one without an exchange, which gets no diff",
     "m.n2n",
     catsToDogs,
     {},
     {{"a.txt", LinesWithCats(12, {6})},
      {"b.txt", Lines(1, 12)},
      {"c.txt", LinesWithCats(3, {1, 3}, "")}}},
    {"the whole content deleted", "m.tsv", "cat\\n\t\n", {}, {{"t.txt", "cat\ncat\n"}}},
    {"a line longer than a read of the file",
     "m.n2n",
     catsToDogs,
     {},
     {{"t.txt", Lines(1, 5) + std::string(200000, 'x') + " cat " + std::string(100000, 'y') + "\n" +
                    Lines(6, 10)}}},
    {"sparse changes far into a long file",
     "m.n2n",
     catsToDogs,
     {},
     {{"t.txt", LinesWithCats(30000, {1, 9999, 10000, 25000, 30000})}}},
    {"a change longer than the window",
     "m.tsv",
     "cat\tdog\\n\n",
     {},
     {{"t.txt", Lines(1, 3000, "cat ")}},
     false},
};

struct Folder {
    ScratchFolder scratch;
    explicit Folder(const Files& files) {
        for (const auto& [name, bytes] : files) WriteBytes(scratch.Path(name), bytes);
    }
    Files Read() const {
        Files files;
        for (const std::string& name : scratch.Names()) files[name] = ReadBytes(scratch.Path(name));
        return files;
    }
};

ProgramRun RunIn(const Folder& folder, const std::string& program,
                 const std::vector<std::string>& arguments, const std::string& input = "") {
    // git looks for a repository no further up than the folder, so that it applies the patch
    // as a plain patch, relative to the folder.
    std::string ceiling =
        "GIT_CEILING_DIRECTORIES=" + PathOf(folder.scratch.Directory()).parent_path().string();
    return RunProgram({program, arguments, folder.scratch.Directory(), input, {ceiling}});
}

std::vector<std::string> Arguments(const DiffCase& c, const std::vector<std::string>& first) {
    std::vector<std::string> arguments = first;
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(c.mapperName);
    for (const auto& [name, bytes] : c.targets) arguments.push_back(name);
    return arguments;
}

// What diff -u makes of each target and its result, without times, in the targets' order.
std::string DiffU(const Files& before, const Files& after) {
    Folder folder({});
    std::string expected;
    for (const auto& [name, bytes] : before) {
        if (bytes == after.at(name)) continue;
        WriteBytes(folder.scratch.Path("before"), bytes);
        WriteBytes(folder.scratch.Path("after"), after.at(name));
        ProgramRun run = RunIn(folder, "/usr/bin/diff",
                               {"-u", "--label", name, "--label", name, "before", "after"});
        EXPECT_EQ(run.status, 1) << run.errors;
        expected += run.output;
    }
    return expected;
}

TEST(Diff, PatchAndGitApplyTurnTheTargetsIntoTheResults) {
    for (const DiffCase& c : diffCases) {
        SCOPED_TRACE(c.name);
        Files start = c.targets;
        start[c.mapperName] = c.mapper;

        Folder rewritten(start);
        ProgramRun inPlace = RunIn(rewritten, KESTROVA_CLI, Arguments(c, {"-i"}));
        ASSERT_EQ(inPlace.status, 0) << inPlace.errors;
        const Files results = rewritten.Read();

        Folder previewed(start);
        ProgramRun preview = RunIn(previewed, KESTROVA_CLI, Arguments(c, {"--diff"}));
        ASSERT_EQ(preview.status, 0) << preview.errors;
        EXPECT_EQ(preview.errors, "");
        EXPECT_EQ(previewed.Read(), start);
        ASSERT_NE(preview.output, "");
        if (c.likeDiffU) {
            EXPECT_EQ(preview.output, DiffU(c.targets, results));
        }

        Folder patched(start);
        ProgramRun patch = RunIn(patched, "/usr/bin/patch", {"-p0", "--batch"}, preview.output);
        EXPECT_EQ(patch.status, 0) << patch.output << patch.errors;
        EXPECT_EQ(patched.Read(), results);

        Folder applied(start);
        ProgramRun apply = RunIn(applied, "/usr/bin/git", {"apply", "-p0"}, preview.output);
        EXPECT_EQ(apply.status, 0) << apply.errors;
        EXPECT_EQ(applied.Read(), results);

        Folder both(start);
        ProgramRun diffInPlace = RunIn(both, KESTROVA_CLI, Arguments(c, {"-i", "--diff"}));
        EXPECT_EQ(diffInPlace.status, 0) << diffInPlace.errors;
        EXPECT_EQ(diffInPlace.output, preview.output);
        EXPECT_EQ(both.Read(), results);
    }
}

// Status lines and tables go to standard error, so that the diffs are the output alone.
TEST(Diff, ReportsGoToStandardError) {
    Folder folder({{"m.n2n", catsToDogs}, {"a.txt", "cat\n"}, {"b.txt", "cow\n"}});
    ProgramRun run =
        RunIn(folder, KESTROVA_CLI, {"-n", "--stats=total", "--diff", "m.n2n", "a.txt", "b.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "--- a.txt\n+++ a.txt\n@@ -1 +1 @@\n-cat\n+dog\n");
    EXPECT_EQ(run.errors,
              "a.txt: The target is transformed forwards with 1 exchanges.\n"
              "b.txt: The target is transformed forwards with 0 exchanges.\n"
              "rule\tline\tcount\tsearch line\n"
              "1\t1\t1\tcat\n");
}

// A name with a space, a quotation mark or a byte outside printable ASCII is quoted as diff
// quotes the names of files, and as patch and git apply read them.
TEST(Diff, NamesAreQuotedAsDiffQuotesThem) {
    const std::string accented = Utf8(u8"caf\u00e9 \"x\".txt");
    const Files start = {{"m.n2n", catsToDogs}, {"my notes.txt", "cat\n"}, {accented, "a cat\n"}};
    Folder previewed(start);
    ProgramRun preview =
        RunIn(previewed, KESTROVA_CLI, {"--diff", "m.n2n", "my notes.txt", accented});
    EXPECT_EQ(preview.status, 0) << preview.errors;
    EXPECT_EQ(preview.output,
              "--- \"my notes.txt\"\n+++ \"my notes.txt\"\n@@ -1 +1 @@\n-cat\n+dog\n"
              "--- \"caf\\303\\251 \\\"x\\\".txt\"\n+++ \"caf\\303\\251 \\\"x\\\".txt\"\n"
              "@@ -1 +1 @@\n-a cat\n+a dog\n");
    const Files results = {{"m.n2n", catsToDogs}, {"my notes.txt", "dog\n"}, {accented, "a dog\n"}};
    for (const std::string program : {"/usr/bin/patch", "/usr/bin/git"}) {
        SCOPED_TRACE(program);
        Folder patched(start);
        std::vector<std::string> arguments = {"-p0", "--batch"};
        if (program == "/usr/bin/git") arguments = {"apply", "-p0"};
        ProgramRun run = RunIn(patched, program, arguments, preview.output);
        EXPECT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_EQ(patched.Read(), results);
    }
}

// A NUL makes the files binary, as diff takes them; a target without an exchange, or whose
// exchanges give back what they found, has no diff.
TEST(Diff, BinaryFilesAreNamedAsDiffNamesThem) {
    Folder folder({{"m.n2n", "cat\ndog\ncow\ncow\n"},
                   {"a.bin", std::string("cat\0", 4)},
                   {"b.bin", std::string("\0cow", 4)},
                   {"c.bin", std::string("\0", 1)}});
    ProgramRun run = RunIn(folder, KESTROVA_CLI, {"--diff", "m.n2n", "a.bin", "b.bin", "c.bin"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "Binary files a.bin and a.bin differ\n");
}

struct RefusalCase {
    std::vector<std::string> options;
    std::string target;
    std::string refusal;  // after "kestrova-cli: TARGET: "
};

const std::string notRegular =
    "The file is not a regular file, which alone can be read a second time, so its changes "
    "cannot be shown.";

// What need not read the same twice, a FIFO or a device, is refused without a wait for a
// writer, and the next target is still done.
const RefusalCase refusals[] = {
    {{"--diff"}, "fifo", notRegular},
    {{"--diff"}, "/dev/null", notRegular},
    {{"-i", "--diff"},
     "fifo",
     "The file is a pipe, a socket or a terminal, where a result cannot be put back, so it is "
     "left unchanged."},
    {{"-i", "--diff"}, "/dev/null", notRegular},
};

TEST(Diff, AFileThatCannotBeReadTwiceIsRefused) {
    for (const RefusalCase& c : refusals) {
        SCOPED_TRACE(testing::PrintToString(c.options) + " " + c.target);
        Folder folder({{"m.n2n", catsToDogs}, {"a.txt", "cat\n"}});
        ASSERT_EQ(mkfifo(folder.scratch.Path("fifo").c_str(), 0600), 0);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"m.n2n", c.target, "a.txt"});
        ProgramRun run = RunIn(folder, KESTROVA_CLI, arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, "--- a.txt\n+++ a.txt\n@@ -1 +1 @@\n-cat\n+dog\n");
        EXPECT_EQ(run.errors, "kestrova-cli: " + c.target + ": " + c.refusal + "\n");
        bool inPlace = c.options[0] == "-i";
        EXPECT_EQ(ReadBytes(folder.scratch.Path("a.txt")), inPlace ? "dog\n" : "cat\n");
    }
}

// Another program appends to the target after it was read: its diff would show neither its
// old content nor its new, so none is shown, and with -i the file is left as it is. The
// program stops itself at its first file write, the result's for the diff, once the target
// has been read.
TEST(Diff, AFileChangedWhileItWasReadGetsNoDiff) {
    for (const char* mode : {"-n", "-i"}) {
        SCOPED_TRACE(mode);
        Folder folder({{"m.n2n", catsToDogs}, {"t.txt", "cat\n"}});
        ProgramStart start{KESTROVA_CLI_WITH_FAULTS,
                           {mode, "--diff", "m.n2n", "t.txt"},
                           folder.scratch.Directory()};
        // With -i the first write is the new file's, the second the one kept for the diff.
        start.environment = {std::string("KESTROVA_STOP_AT_STREAM_WRITE=") +
                             (std::string(mode) == "-i" ? "2" : "1")};
        start.whileRunning = [&](pid_t child) {
            int status = 0;
            waitpid(child, &status, WUNTRACED);
            if (!WIFSTOPPED(status)) return;
            std::ofstream(folder.scratch.Path("t.txt"), std::ios::binary | std::ios::app)
                << "cat appended\n";
            kill(child, SIGCONT);
        };
        ProgramRun run = RunProgram(start);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, "");
        std::string errors =
            "kestrova-cli: t.txt: The file changed while it was read, so its changes cannot be "
            "shown.\n";
        // A dry run shows its status line; -i says what became of the file.
        errors += std::string(mode) == "-i" ? "kestrova-cli: t.txt: The file is left unchanged.\n"
                                            : "The Forward transformation failed.\n";
        EXPECT_EQ(run.errors, errors);
        EXPECT_EQ(folder.Read(), (Files{{"m.n2n", catsToDogs}, {"t.txt", "cat\ncat appended\n"}}));
    }
}

}  // namespace
