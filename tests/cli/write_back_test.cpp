// What -i does to the file it read when the world moves under it: a change made while the
// target was transformed, a folder swapped on its path, a signal in the middle of an in-place
// overwrite, a descriptor's name. Each race is played at a fault point, not by timing: the
// program stops itself once the result is whole, just before it checks and replaces the
// target, and the test acts while it waits there.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/test_files.h"

namespace {

std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int k = 0; k < times; ++k) repeated += text;
    return repeated;
}

// Runs kestrova-cli with fault points over `arguments` in `folder`, stopped where `stop` (a
// KESTROVA_STOP_AT_... setting) says, where `act` is given the process before it goes on.
ProgramRun RunActingWhileStopped(const ScratchFolder& folder, std::vector<std::string> arguments,
                                 const std::string& stop, const std::function<void(pid_t)>& act) {
    ProgramStart start{KESTROVA_CLI_WITH_FAULTS, std::move(arguments), folder.Directory()};
    start.environment = {stop};
    start.whileRunning = [&](pid_t child) {
        int status = 0;
        waitpid(child, &status, WUNTRACED);
        if (!WIFSTOPPED(status)) return;
        act(child);
        kill(child, SIGCONT);
    };
    return RunProgram(start);
}

// The same, stopped at the first commit, where `change` acts on the files.
ProgramRun RunChangedAtCommit(const ScratchFolder& folder, std::vector<std::string> arguments,
                              const std::function<void()>& change) {
    return RunActingWhileStopped(folder, std::move(arguments), "KESTROVA_STOP_AT_FILE_REPLACE=1",
                                 [&](pid_t) { change(); });
}

void Append(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Checks that the run failed with the line `failure` about t.txt, and that the whole result
// `result` is kept in one new file beside it, which the next line names.
void ExpectKeptResult(const ScratchFolder& folder, const ProgramRun& run,
                      const std::string& failure, const std::string& result) {
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> kept;
    for (const std::string& entry : folder.Names()) {
        if (std::regex_match(entry, std::regex("t\\.txt\\.kestrova-[A-Za-z0-9]{6}"))) {
            kept.push_back(entry);
        }
    }
    ASSERT_EQ(kept.size(), 1u) << run.errors;
    EXPECT_EQ(ReadBytes(folder.Path(kept[0])), result);
    EXPECT_EQ(run.errors, "kestrova-cli: t.txt: " + failure +
                              "\nkestrova-cli: t.txt: The transformed text is kept whole in " +
                              folder.Path(kept[0]) + ".\n");
}

struct MeanwhileCase {
    const char* name;
    bool hardLinked;  // so that the target is overwritten in place rather than renamed over
    std::function<void(const ScratchFolder&)> change;
    std::string targetAfter;
};

// Another program appends to the target, or puts another file in its place (as a second -i
// run on the same file does), after the target was read and before its result is committed.
const MeanwhileCase meanwhileCases[] = {
    {"appended to", false,
     [](const ScratchFolder& folder) { Append(folder.Path("t.txt"), "cat appended\n"); },
     "cat\ncat appended\n"},
    {"appended to, with a second link", true,
     [](const ScratchFolder& folder) { Append(folder.Path("t.txt"), "cat appended\n"); },
     "cat\ncat appended\n"},
    {"replaced by another file", false,
     [](const ScratchFolder& folder) {
         WriteBytes(folder.Path("other"), "another run's result\n");
         std::filesystem::rename(folder.Path("other"), folder.Path("t.txt"));
     },
     "another run's result\n"},
};

TEST(WriteBack, AFileChangedWhileItWasTransformedIsLeftAndTheResultKept) {
    for (const MeanwhileCase& c : meanwhileCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
        WriteBytes(folder.Path("t.txt"), "cat\n");
        if (c.hardLinked) {
            ASSERT_EQ(link(folder.Path("t.txt").c_str(), folder.Path("link").c_str()), 0);
        }
        ProgramRun run = RunChangedAtCommit(folder, {"-i", "-b", "rules.n2n", "t.txt"},
                                            [&] { c.change(folder); });
        ExpectKeptResult(folder, run,
                         "The file changed while it was transformed, so it is left as it is.",
                         "dog\n");
        EXPECT_EQ(ReadBytes(folder.Path("t.txt")), c.targetAfter);
        EXPECT_EQ(ReadBytes(folder.Path("t.txt~")), "cat\n");
    }
}

// Another user who owns a folder on the target's path swaps it for a link to a folder of
// root's, where a file of the same name is root's own: the program writes the file it read,
// now under the folder's new name, and never the other.
TEST(WriteBack, AFolderSwappedOnThePathLeadsNowhereElse) {
    ScratchFolder folder;
    WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
    std::filesystem::create_directory(folder.Path("users"));
    std::filesystem::create_directory(folder.Path("roots"));
    WriteBytes(folder.Path("users/t.txt"), "cat\n");
    WriteBytes(folder.Path("roots/t.txt"), "cat, root's own\n");
    chmod(folder.Path("roots/t.txt").c_str(), 0600);
    ProgramRun run = RunChangedAtCommit(folder, {"-i", "rules.n2n", "users/t.txt"}, [&] {
        std::filesystem::rename(folder.Path("users"), folder.Path("users.old"));
        std::filesystem::create_directory_symlink("roots", folder.Path("users"));
    });
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadBytes(folder.Path("roots/t.txt")), "cat, root's own\n");
    EXPECT_EQ(ReadBytes(folder.Path("users.old/t.txt")), "dog\n");
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"roots", "rules.n2n", "users", "users.old"}));
}

// OUT is checked against the mapper before the first read, by its name; if the name comes to
// lead to the mapper afterwards, the file then opened for the result is refused too. The input
// is a FIFO, so that the program waits on it once the check is done.
TEST(WriteBack, AnOutputThatBecomesTheMapperMeanwhileIsRefused) {
    ScratchFolder folder;
    WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
    WriteBytes(folder.Path("out.txt"), "earlier\n");
    ASSERT_EQ(mkfifo(folder.Path("in").c_str(), 0600), 0);
    ProgramStart start{KESTROVA_CLI, {"-o", "out.txt", "rules.n2n", "in"}, folder.Directory()};
    start.whileRunning = [&](pid_t) {
        // The open returns once the program has opened the FIFO, after its check of OUT.
        int in = open(folder.Path("in").c_str(), O_WRONLY);
        std::filesystem::remove(folder.Path("out.txt"));
        std::filesystem::create_hard_link(folder.Path("rules.n2n"), folder.Path("out.txt"));
        EXPECT_EQ(write(in, "cat\n", 4), 4);
        close(in);
    };
    ProgramRun run = RunProgram(start);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "kestrova-cli: out.txt: The file is the mapper itself and is left unchanged.\n");
    EXPECT_EQ(ReadBytes(folder.Path("rules.n2n")), "cat\ndog\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in", "out.txt", "rules.n2n"}));
}

// A signal that comes while a file with a second link is overwritten in place waits until
// the file is whole, then ends the run as it would have: the target holds the whole result,
// and the new file is gone.
TEST(WriteBack, AnInterruptedInPlaceOverwriteFinishesFirst) {
    const std::string content = Repeat("cat\n", 50000);  // 200,000 bytes: four blocks of copy
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        ScratchFolder folder;
        WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
        WriteBytes(folder.Path("t.txt"), content);
        ASSERT_EQ(link(folder.Path("t.txt").c_str(), folder.Path("link").c_str()), 0);
        // The first write makes the new file; the third is the copy's second block.
        ProgramRun run = RunActingWhileStopped(folder, {"-i", "rules.n2n", "t.txt"},
                                               "KESTROVA_STOP_AT_STREAM_WRITE=3",
                                               [&](pid_t child) { kill(child, signalNumber); });
        EXPECT_EQ(run.status, 128 + signalNumber);
        EXPECT_EQ(ReadBytes(folder.Path("t.txt")), Repeat("dog\n", 50000));
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"link", "rules.n2n", "t.txt"}));
    }
}

// A copy in place that fails midway keeps the whole result, and says where.
TEST(WriteBack, AFailedInPlaceOverwriteNamesTheKeptResult) {
    ScratchFolder folder;
    WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
    WriteBytes(folder.Path("t.txt"), "cat\n");
    ASSERT_EQ(link(folder.Path("t.txt").c_str(), folder.Path("link").c_str()), 0);
    ProgramStart start{KESTROVA_CLI_WITH_FAULTS, {"-i", "rules.n2n", "t.txt"}, folder.Directory()};
    start.environment = {"KESTROVA_FAIL_STREAM_WRITE=2"};  // the copy's first block
    ExpectKeptResult(folder, RunProgram(start),
                     "After transformation, the target file failed to be opened. (No space left "
                     "on device)",
                     "dog\n");
}

// /dev/fd/3 of a file open for reading and writing is that file, which is a regular file:
// it is replaced by the result, so that no old tail is left after a shorter one.
TEST(WriteBack, ADescriptorsNameIsTheFileBehindIt) {
    ScratchFolder folder;
    WriteBytes(folder.Path("rules.n2n"), "concatenate\ncat\n");
    WriteBytes(folder.Path("t.txt"), "concatenate\n");
    ProgramRun run =
        RunProgram({"/bin/sh",
                    {"-c", "exec \"$0\" -i rules.n2n /dev/fd/3 3<>t.txt", KESTROVA_CLI},
                    folder.Directory()});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadBytes(folder.Path("t.txt")), "cat\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"rules.n2n", "t.txt"}));
}

// A batch: 100 targets in two folders, committed in a batch of 64 and one of 36 (the batch of
// a process with the usual limit of 1024 descriptors). Target k holds "cat k".
constexpr int batchTargets = 100;
constexpr int firstBatch = 64;

std::string BatchTarget(int k) {
    char name[16];
    std::snprintf(name, sizeof name, "%s/t%03d.txt", k % 2 == 0 ? "even" : "odd", k);
    return name;
}

std::string OldContent(int k) { return "cat " + std::to_string(k) + "\n"; }
std::string NewContent(int k) { return "dog " + std::to_string(k) + "\n"; }

// Makes the mapper and the targets; returns the command line that rewrites them all.
std::vector<std::string> MakeBatch(const ScratchFolder& folder) {
    WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
    std::filesystem::create_directory(folder.Path("even"));
    std::filesystem::create_directory(folder.Path("odd"));
    std::vector<std::string> arguments = {"-i", "rules.n2n"};
    for (int k = 1; k <= batchTargets; ++k) {
        WriteBytes(folder.Path(BatchTarget(k)), OldContent(k));
        arguments.push_back(BatchTarget(k));
    }
    return arguments;
}

// What the batch's files are after a run: how many targets hold their new content, and the new
// files left beside them. Checks that every target is old or new, whole, and that every file
// left is named for a target still old and holds the start of its new content.
struct BatchState {
    int rewritten = 0;
    int left = 0;
};

BatchState ReadBatch(const ScratchFolder& folder) {
    BatchState state;
    std::vector<bool> old(batchTargets + 1);
    for (int k = 1; k <= batchTargets; ++k) {
        std::string content = ReadBytes(folder.Path(BatchTarget(k)));
        old[k] = content == OldContent(k);
        EXPECT_TRUE(old[k] || content == NewContent(k)) << BatchTarget(k) << ": " << content;
        if (content == NewContent(k)) ++state.rewritten;
    }
    const std::regex newFile("t([0-9]{3})\\.txt\\.kestrova-[A-Za-z0-9]{6}");
    for (const char* sub : {"even", "odd"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path(sub))) {
            std::string name = entry.path().filename().string();
            std::smatch match;
            if (std::regex_match(name, std::regex("t[0-9]{3}\\.txt"))) continue;
            if (!std::regex_match(name, match, newFile)) {
                ADD_FAILURE() << "left: " << name;
                continue;
            }
            int k = std::stoi(match[1]);
            EXPECT_TRUE(old[k]) << name;
            EXPECT_EQ(NewContent(k).rfind(ReadBytes(entry.path().string()), 0), 0u) << name;
            ++state.left;
        }
    }
    return state;
}

struct KillMoment {
    const char* name;
    std::string stop;  // a KESTROVA_STOP_AT_... setting
    int rewritten;     // the targets in place by then
    int newFiles;      // the new files that exist then and are not yet in place
};

// Moments of a batched run: while its results are written, once the first batch is flushed,
// in the middle of its renames, at its last, and in the second batch. Each target's result is
// one file write, its new file made just before.
const KillMoment killMoments[] = {
    {"writing the 30th result", "KESTROVA_STOP_AT_STREAM_WRITE=30", 0, 30},
    {"the first batch flushed", "KESTROVA_STOP_AT_FILE_REPLACE=1", 0, firstBatch},
    {"the 40th rename", "KESTROVA_STOP_AT_FILE_REPLACE=40", 39, firstBatch - 39},
    {"the first batch's last rename", "KESTROVA_STOP_AT_FILE_REPLACE=64", 63, 1},
    {"the second batch's 6th rename", "KESTROVA_STOP_AT_FILE_REPLACE=70", 69, batchTargets - 69},
};

// Killed at any of those moments, a batched run leaves each target old or new, never half
// written. SIGKILL cannot be caught: it leaves the new files of the batch that are not yet in
// place, each named after its target, which keeps its old content. SIGTERM, SIGINT and SIGHUP
// take every one of them with the run.
TEST(WriteBack, ABatchKilledAtAnyMomentLeavesEachTargetOldOrNew) {
    for (const KillMoment& moment : killMoments) {
        for (int signalNumber : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(moment.name) + ", signal " + std::to_string(signalNumber));
            ScratchFolder folder;
            ProgramRun run = RunActingWhileStopped(folder, MakeBatch(folder), moment.stop,
                                                   [&](pid_t child) { kill(child, signalNumber); });
            EXPECT_EQ(run.status, 128 + signalNumber) << run.errors;
            BatchState state = ReadBatch(folder);
            EXPECT_EQ(state.rewritten, moment.rewritten);
            EXPECT_EQ(state.left, signalNumber == SIGKILL ? moment.newFiles : 0);
        }
    }
}

struct BatchFailure {
    const char* name;
    std::string fault;                              // a KESTROVA_... setting
    std::function<void(const ScratchFolder&)> act;  // while stopped there, if it stops
    std::string errors;
    std::string failedAfter;  // t003.txt's content after the run
};

// One target of a batch fails at its commit: the others are rewritten all the same.
const BatchFailure batchFailures[] = {
    {"changed before its rename", "KESTROVA_STOP_AT_FILE_REPLACE=3",
     [](const ScratchFolder& folder) { Append(folder.Path(BatchTarget(3)), "cat appended\n"); },
     "kestrova-cli: odd/t003.txt: The file changed while it was transformed, so it is left as it "
     "is.\n",
     "cat 3\ncat appended\n"},
    {"its flush failed", "KESTROVA_FAIL_FILE_REPLACE=3", nullptr,
     "kestrova-cli: odd/t003.txt: After transformation, the target file failed to be opened.\n"
     "kestrova-cli: odd/t003.txt: The file is left unchanged.\n",
     "cat 3\n"},
};

TEST(WriteBack, ATargetThatFailsInABatchLeavesTheOthersRewritten) {
    for (const BatchFailure& c : batchFailures) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        std::vector<std::string> arguments = MakeBatch(folder);
        ProgramRun run =
            c.act ? RunActingWhileStopped(folder, arguments, c.fault, [&](pid_t) { c.act(folder); })
                  : RunProgram(
                        {KESTROVA_CLI_WITH_FAULTS, arguments, folder.Directory(), "", {c.fault}});
        EXPECT_EQ(run.status, 1);
        std::string errors = run.errors;
        // A result kept whole is named in a second line, which ends the errors.
        std::string kept = "kestrova-cli: odd/t003.txt: The transformed text is kept whole in ";
        size_t keptAt = errors.find(kept);
        if (keptAt != std::string::npos) {
            std::string keptPath = errors.substr(keptAt + kept.size());
            keptPath = keptPath.substr(0, keptPath.size() - 2);  // ".\n"
            EXPECT_EQ(ReadBytes(keptPath), NewContent(3));
            std::filesystem::remove(keptPath);
            errors = errors.substr(0, keptAt);
        }
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(ReadBytes(folder.Path(BatchTarget(3))), c.failedAfter);
        // As the run left it, so that ReadBatch takes it for old and looks only for files left.
        WriteBytes(folder.Path(BatchTarget(3)), OldContent(3));
        for (int k = 1; k <= batchTargets; ++k) {
            if (k != 3) {
                EXPECT_EQ(ReadBytes(folder.Path(BatchTarget(k))), NewContent(k)) << k;
            }
        }
        EXPECT_EQ(ReadBatch(folder).left, 0);
    }
}

// A file named three times, by a link too, is rewritten from its last result each time, as
// one target after another: the batch holding its first result is committed before the
// second is read.
TEST(WriteBack, AFileNamedTwiceIsRewrittenFromItsFirstResult) {
    ScratchFolder folder;
    WriteBytes(folder.Path("rules.n2n"), "a\naa\n");
    WriteBytes(folder.Path("t.txt"), "a\n");
    ASSERT_EQ(symlink("t.txt", folder.Path("link").c_str()), 0);
    ProgramRun run = RunProgram(
        {KESTROVA_CLI, {"-i", "rules.n2n", "t.txt", "./t.txt", "link"}, folder.Directory()});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadBytes(folder.Path("t.txt")), "aaaaaaaa\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"link", "rules.n2n", "t.txt"}));
}

// A target that cannot be written into fails before its result joins the batch, and the
// others are rewritten. As root the run is that of another user, whom the mode refuses.
TEST(WriteBack, AnUnwritableTargetAmongABatchLeavesTheOthersRewritten) {
    ScratchFolder folder;
    std::vector<std::string> arguments = MakeBatch(folder);
    chmod(folder.Path(BatchTarget(3)).c_str(), 0444);
    ProgramStart start{KESTROVA_CLI, arguments, folder.Directory()};
    if (geteuid() == 0) {
        constexpr uid_t nobody = 65534;
        for (const char* sub : {"even", "odd"}) {
            ASSERT_EQ(chown(folder.Path(sub).c_str(), nobody, nobody), 0);
        }
        for (int k = 1; k <= batchTargets; ++k) {
            if (k != 3) {
                ASSERT_EQ(chown(folder.Path(BatchTarget(k)).c_str(), nobody, nobody), 0);
            }
        }
        start.arguments.insert(start.arguments.begin(),
                               {"--reuid=65534", "--regid=65534", "--clear-groups", KESTROVA_CLI});
        start.program = "/usr/bin/setpriv";
    }
    ProgramRun run = RunProgram(start);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "kestrova-cli: odd/t003.txt: After transformation, the target file failed to be "
              "opened. (Permission denied)\n"
              "kestrova-cli: odd/t003.txt: The file is left unchanged.\n");
    EXPECT_EQ(ReadBytes(folder.Path(BatchTarget(3))), OldContent(3));
    for (int k = 1; k <= batchTargets; ++k) {
        if (k != 3) {
            EXPECT_EQ(ReadBytes(folder.Path(BatchTarget(k))), NewContent(k)) << k;
        }
    }
    EXPECT_EQ(ReadBatch(folder).left, 0);
}

}  // namespace
