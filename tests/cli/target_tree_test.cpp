// kestrova-cli over whole trees (--recursive, -R) and lists of targets (--files-from), run as
// a real process over one small tree: which files each command line rewrites, in which order
// it takes them, what it skips and what it says.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/test_files.h"

namespace {

using namespace std::string_literals;
using Tree = std::map<std::string, std::string>;  // path: bytes, or "-> TARGET" for a link

const std::string binaryBytes = "cat\0\n"s;

// The tree each run starts from. Links inside lead to a file, to a folder, out of the tree
// and back to a folder above them; a FIFO stands among the files.
const Tree startTree = {
    {"rules.n2n", "cat\ndog\n"},
    {"grow.n2n", "cat\ncats\n"},  // a rule that changes its own result again
    {"tree/a.txt", "cat\n"},
    {"tree/b.c", "cat\n"},
    {"tree/image.bin", binaryBytes},
    {"tree/with space.txt", "cat\n"},
    {"tree/line\nbreak.txt", "cat\n"},
    {"tree/.git/config", "cat\n"},
    {"tree/.svn/entries", "cat\n"},
    {"tree/skip/e.txt", "cat\n"},
    {"tree/sub/c.txt", "cat\n"},
    {"tree/sub/deep/d.txt", "cat\n"},
    {"tree/sub/deep/up", "-> ../.."},
    {"tree/link.txt", "-> a.txt"},
    {"tree/sublink", "-> sub"},
    {"tree/outside", "-> ../outside"},
    {"outside/o.txt", "cat\n"},
};

void MakeTree(const ScratchFolder& folder, const Tree& tree, bool withFifo = true) {
    for (const auto& [path, bytes] : tree) {
        std::filesystem::create_directories(std::filesystem::path(folder.Path(path)).parent_path());
        if (bytes.rfind("-> ", 0) == 0) {
            std::filesystem::create_symlink(bytes.substr(3), folder.Path(path));
        } else {
            WriteBytes(folder.Path(path), bytes);
        }
    }
    if (withFifo) {
        ASSERT_EQ(mkfifo(folder.Path("tree/fifo").c_str(), 0600), 0);
    }
}

// The tree as it is, links as links, FIFOs left out.
Tree ReadTree(const ScratchFolder& folder) {
    Tree tree;
    std::filesystem::path root(folder.Directory());
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        std::string path = it->path().lexically_relative(root).string();
        if (it->is_symlink()) {
            tree[path] = "-> " + std::filesystem::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            tree[path] = ReadBytes(it->path().string());
        }
    }
    return tree;
}

// A status line of -v for the target `name` with `exchanges`.
std::string Done(const std::string& name, int exchanges = 1) {
    return name + ": The target is transformed forwards with " + std::to_string(exchanges) +
           " exchanges.\n";
}

// The note of -v for a file that the run has taken already, by this name or another.
std::string Taken(const std::string& name) {
    return "kestrova-cli: " + name +
           ": The file was taken already, by this name or another, so it is not rewritten "
           "again.\n";
}

std::string BinaryNote(const std::string& name) {
    return "kestrova-cli: " + name +
           ": The file holds a NUL byte near its start, as binary files do, so it is skipped.\n";
}

struct TreeCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string errors;
    Tree changed;  // the files whose bytes differ afterwards, with their bytes
    std::string output = "";
};

const std::vector<TreeCase>& TreeCases() {
    static const std::vector<TreeCase> cases = {
        {"--recursive takes the files below in byte order and skips links, .git, .svn, a FIFO and "
         "a binary file",
         {"-iv", "--recursive", "rules.n2n", "tree"},
         "",
         0,
         Done("tree/a.txt") + Done("tree/b.c") + BinaryNote("tree/image.bin") +
             Done("tree/line\nbreak.txt") + Done("tree/skip/e.txt") + Done("tree/sub/c.txt") +
             Done("tree/sub/deep/d.txt") + Done("tree/with space.txt"),
         {{"tree/a.txt", "dog\n"},
          {"tree/b.c", "dog\n"},
          {"tree/line\nbreak.txt", "dog\n"},
          {"tree/skip/e.txt", "dog\n"},
          {"tree/sub/c.txt", "dog\n"},
          {"tree/sub/deep/d.txt", "dog\n"},
          {"tree/with space.txt", "dog\n"}}},
        // A rule that changes its own result would be applied twice to a file met twice.
        {"-R rewrites a file once, by the name that reaches it first, and never takes the "
         "backup of this run for a target",
         {"-iv", "-R", "-b", "--exclude-dir=deep", "grow.n2n", "tree/sublink", "tree/sub"},
         "",
         0,
         Done("tree/sublink/c.txt") + Taken("tree/sub/c.txt") + Taken("tree/sub/c.txt~"),
         {{"tree/sub/c.txt", "cats\n"}, {"tree/sub/c.txt~", "cat\n"}}},
        {"-R follows the links inside, out of the tree too, writes through them, and stops at "
         "a loop",
         {"-iv", "-R", "--include=*.txt", "rules.n2n", "tree"},
         "",
         0,
         Done("tree/a.txt") + Done("tree/line\nbreak.txt") + Taken("tree/link.txt") +
             Done("tree/outside/o.txt") + Done("tree/skip/e.txt") + Done("tree/sub/c.txt") +
             Done("tree/sub/deep/d.txt") +
             "kestrova-cli: tree/sub/deep/up: The folder leads back to a folder that it lies in, "
             "so it is not walked again.\n" +
             Taken("tree/sublink/c.txt") + Taken("tree/sublink/deep/d.txt") +
             "kestrova-cli: tree/sublink/deep/up: The folder leads back to a folder that it lies "
             "in, so it is not walked again.\n" +
             Done("tree/with space.txt"),
         {{"tree/a.txt", "dog\n"},
          {"tree/line\nbreak.txt", "dog\n"},
          {"outside/o.txt", "dog\n"},
          {"tree/skip/e.txt", "dog\n"},
          {"tree/sub/c.txt", "dog\n"},
          {"tree/sub/deep/d.txt", "dog\n"},
          {"tree/with space.txt", "dog\n"}}},
        {"--include takes only the files it names, --exclude-dir skips folders",
         {"-iv", "--recursive", "--include=*.txt", "--include=*.c", "--exclude-dir=s?ip",
          "--exclude-dir=de*", "rules.n2n", "tree"},
         "",
         0,
         Done("tree/a.txt") + Done("tree/b.c") + Done("tree/line\nbreak.txt") +
             Done("tree/sub/c.txt") + Done("tree/with space.txt"),
         {{"tree/a.txt", "dog\n"},
          {"tree/b.c", "dog\n"},
          {"tree/line\nbreak.txt", "dog\n"},
          {"tree/sub/c.txt", "dog\n"},
          {"tree/with space.txt", "dog\n"}}},
        {"the last --include or --exclude that matches decides; where none does, the first "
         "being --exclude takes the file",
         {"-iv", "--recursive", "--exclude=*.txt", "--include=[ab].*", "--exclude-dir=*",
          "rules.n2n", "tree"},
         "",
         0,
         Done("tree/a.txt") + Done("tree/b.c") + BinaryNote("tree/image.bin"),
         {{"tree/a.txt", "dog\n"}, {"tree/b.c", "dog\n"}}},
        {"--binary takes a binary file found below",
         {"-iv", "--recursive", "--binary", "--include=*.bin", "rules.n2n", "tree"},
         "",
         0,
         Done("tree/image.bin"),
         {{"tree/image.bin", "dog\0\n"s}}},
        {"a binary file is skipped without a word when -v is not given",
         {"-i", "--recursive", "--include=*.bin", "rules.n2n", "tree"},
         "",
         0,
         "",
         {}},
        {".git named on the command line is walked",
         {"-iv", "--recursive", "rules.n2n", "tree/.git"},
         "",
         0,
         Done("tree/.git/config"),
         {{"tree/.git/config", "dog\n"}}},
        {"a link named on the command line is followed, the links inside it are not",
         {"-iv", "--recursive", "rules.n2n", "tree/sublink/"},
         "",
         0,
         Done("tree/sublink/c.txt") + Done("tree/sublink/deep/d.txt"),
         {{"tree/sub/c.txt", "dog\n"}, {"tree/sub/deep/d.txt", "dog\n"}}},
        {"a file named on the command line is taken as it is, binary or not",
         {"-v", "--recursive", "rules.n2n", "tree/image.bin"},
         "",
         0,
         Done("tree/image.bin"),
         {},
         "dog\0\n"s},
        {"a folder without --recursive is refused, the other targets done",
         {"-v", "rules.n2n", "tree", "tree/a.txt"},
         "",
         1,
         "kestrova-cli: tree: The target file failed to be opened. (Is a directory)\n"
         "tree: The Forward transformation failed.\n" +
             Done("tree/a.txt"),
         {},
         "dog\n"},
        {"--files-from takes the lines of a list, skips empty ones and binary files",
         {"-iv", "--files-from=-", "rules.n2n"},
         "tree/a.txt\n\ntree/with space.txt\ntree/image.bin\ntree/link.txt",
         0,
         Done("tree/a.txt") + Done("tree/with space.txt") + BinaryNote("tree/image.bin") +
             Taken("tree/link.txt"),
         {{"tree/a.txt", "dog\n"}, {"tree/with space.txt", "dog\n"}}},
        {"--files-from after the FILEs, a listed folder walked with --recursive",
         {"-iv", "--recursive", "--files-from=list", "rules.n2n", "tree/b.c"},
         "",
         0,
         Done("tree/b.c") + Done("tree/sub/c.txt") + Done("tree/sub/deep/d.txt"),
         {{"tree/b.c", "dog\n"}, {"tree/sub/c.txt", "dog\n"}, {"tree/sub/deep/d.txt", "dog\n"}}},
        {"a line of the list with a NUL names no file",
         {"-iv", "--files-from=-", "rules.n2n"},
         "tree/a.txt\0x\ntree/b.c\n"s,
         1,
         "kestrova-cli: -: A line of the list holds a NUL byte and names no file, so it is "
         "skipped.\n" +
             Done("tree/b.c"),
         {{"tree/b.c", "dog\n"}}},
        {"a list that cannot be opened fails the run; the FILEs are done",
         {"-v", "--files-from=missing", "rules.n2n", "tree/a.txt"},
         "",
         1,
         Done("tree/a.txt") +
             "kestrova-cli: missing: The list of files failed to be opened. (No such file or "
             "directory)\n",
         {},
         "dog\n"},
        {"a list that cannot be read fails the run",
         {"-v", "--files-from=tree", "rules.n2n"},
         "",
         1,
         "kestrova-cli: tree: The list of files failed to be read, so the names after the last "
         "one taken are skipped. (Is a directory)\n",
         {}},
    };
    return cases;
}

TEST(KestrovaCliTree, EachTreeCommandRewritesWhatItSays) {
    for (const TreeCase& c : TreeCases()) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        MakeTree(folder, startTree);
        WriteBytes(folder.Path("list"), "tree/sub\n");
        Tree expected = ReadTree(folder);
        for (const auto& [path, bytes] : c.changed) expected[path] = bytes;
        ProgramRun run = RunProgram({KESTROVA_CLI, c.arguments, folder.Directory(), c.input});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(ReadTree(folder), expected);
    }
}

// Names as find -print0 writes them, a line break and a blank among them, each one a NUL
// ends, read with -0.
TEST(KestrovaCliTree, FilesFromTakesTheNamesOfFindPrint0) {
    ScratchFolder folder;
    MakeTree(folder, startTree);
    ProgramRun found = RunProgram(
        {"/usr/bin/find", {"tree", "-name", "*.txt", "-type", "f", "-print0"}, folder.Directory()});
    ASSERT_EQ(found.status, 0);
    ASSERT_EQ(found.errors, "");
    ProgramRun run = RunProgram({KESTROVA_CLI,
                                 {"-n", "--null", "--files-from=-", "rules.n2n"},
                                 folder.Directory(),
                                 found.output});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    // find's order is the folder's own; every name it wrote is taken, in that order.
    std::string expected;
    for (size_t start = 0, end; (end = found.output.find('\0', start)) != std::string::npos;
         start = end + 1) {
        expected += Done(found.output.substr(start, end - start));
    }
    EXPECT_EQ(run.output, expected);
    EXPECT_NE(expected.find(Done("tree/line\nbreak.txt")), std::string::npos);
    EXPECT_NE(expected.find(Done("tree/with space.txt")), std::string::npos);
    EXPECT_EQ(ReadTree(folder).at("tree/a.txt"), "cat\n");
}

// A folder that the walk is inside, swapped for a link while a file of it is written, still
// leads to the folder that was entered: the folders below it are reached from what was opened,
// never through the link by their path.
TEST(KestrovaCliTree, AFolderSwappedForALinkLeadsNowhereElse) {
    ScratchFolder folder;
    MakeTree(folder,
             {{"rules.n2n", "cat\ndog\n"},
              {"tree/sub/c.txt", "cat\n"},
              {"tree/sub/deep/d.txt", "cat\n"},
              {"outside/deep/d.txt", "cat\n"}},
             false);
    ProgramStart start{
        KESTROVA_CLI_WITH_FAULTS, {"-iv", "--recursive", "rules.n2n", "tree"}, folder.Directory()};
    start.environment = {"KESTROVA_STOP_AT_STREAM_WRITE=1"};
    start.whileRunning = [&](pid_t child) {
        int status = 0;
        waitpid(child, &status, WUNTRACED);
        std::filesystem::rename(folder.Path("tree/sub"), folder.Path("tree/moved"));
        std::filesystem::create_directory_symlink("../outside", folder.Path("tree/sub"));
        kill(child, SIGCONT);
    };
    ProgramRun run = RunProgram(start);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, Done("tree/sub/c.txt") + Done("tree/sub/deep/d.txt"));
    EXPECT_EQ(ReadTree(folder), (Tree{{"rules.n2n", "cat\ndog\n"},
                                      {"tree/moved/c.txt", "dog\n"},
                                      {"tree/moved/deep/d.txt", "dog\n"},
                                      {"tree/sub", "-> ../outside"},
                                      {"outside/deep/d.txt", "cat\n"}}));
}

// Each heap request of a dry run over a tree and over a list refused in turn, up to the first
// run that needs no more: every refusal is one report, against the mapper, a target, a folder
// of the walk or the list, and fails the run; the walk's and the list's own are among them.
TEST(KestrovaCliTree, EveryRefusedHeapRequestIsReported) {
    const std::regex refusal(
        "kestrova-cli: ([^:]+): (There happened a memory-allocation error\\.|The memory "
        "allocation to read the (mapper|target file) failed\\.)\n");
    struct Run {
        std::vector<std::string> arguments;
        std::string refusedFor;  // a name of the walk's or the list's own refusals
    };
    const Run runs[] = {
        {{"-n", "--recursive", "rules.n2n", "tree"}, "tree"},
        {{"-n", "--files-from=list", "rules.n2n"}, "list"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(testing::PrintToString(r.arguments));
        std::set<std::string> refusedFor;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            ScratchFolder folder;
            MakeTree(folder, startTree);
            WriteBytes(folder.Path("list"), "tree/a.txt\ntree/b.c\n");
            ProgramStart start{KESTROVA_CLI_WITH_FAULTS, r.arguments, folder.Directory()};
            start.environment = {"KESTROVA_REFUSE_HEAP_REQUEST=" + std::to_string(n)};
            ProgramRun run = RunProgram(start);
            if (run.status == 0) {
                EXPECT_EQ(run.errors, "");
                break;
            }
            ASSERT_EQ(run.status, 1);
            std::smatch found;
            ASSERT_TRUE(std::regex_match(run.errors, found, refusal)) << run.errors;
            refusedFor.insert(found[1]);
        }
        EXPECT_EQ(refusedFor.count(r.refusedFor), 1u) << testing::PrintToString(refusedFor);
    }
}

}  // namespace
