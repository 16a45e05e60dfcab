// kestrova-cli's progress line as a user meets it: drawn on a terminal and cleared at the end,
// never among the reports or the results, and never in a file or a pipe.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

// Where standard error goes. Standard output goes to a file, or with it to the terminal.
enum class ErrorsTo { Terminal, TerminalWithOutput, Pipe, File };

struct StreamRun {
    int status;
    std::string errors;  // all that reached standard error, as the terminal got it
};

// Reads what is there of `descriptor` into `bytes`; false at its end (a terminal whose last
// writer has gone reads EIO).
bool ReadSome(int descriptor, std::string& bytes) {
    char buffer[4096];
    ssize_t count = read(descriptor, buffer, sizeof buffer);
    if (count > 0) bytes.append(buffer, static_cast<size_t>(count));
    return count > 0 || (count < 0 && errno == EINTR);
}

// Runs kestrova-cli with `arguments` in `folder`, standard input empty, standard output into
// the file "stdout" there unless it goes to the terminal too.
StreamRun RunCli(const ScratchFolder& folder, ErrorsTo errorsTo,
                 const std::vector<std::string>& arguments) {
    std::vector<std::string> words{KESTROVA_CLI};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string errorsPath = folder.Path("stderr");
    const std::string outputPath = folder.Path("stdout");

    const bool onTerminal =
        errorsTo == ErrorsTo::Terminal || errorsTo == ErrorsTo::TerminalWithOutput;
    int reader = -1;
    int writer = -1;
    std::string terminal;
    if (onTerminal) {
        reader = posix_openpt(O_RDWR | O_NOCTTY);
        if (reader < 0 || grantpt(reader) != 0 || unlockpt(reader) != 0) {
            throw std::runtime_error("no terminal");
        }
        terminal = ptsname(reader);
        // Held open here too, so that the terminal is there before the program opens it.
        writer = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    } else if (errorsTo == ErrorsTo::Pipe) {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("no pipe");
        reader = ends[0];
        writer = ends[1];
    }
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot start kestrova-cli");
    if (child == 0) {
        // Between fork and exec only calls that are safe there. The terminal becomes the
        // program's own, as a shell's would be.
        if (onTerminal) {
            setsid();
            close(writer);
            writer = open(terminal.c_str(), O_RDWR);
        }
        int input = open("/dev/null", O_RDONLY);
        int errors = errorsTo == ErrorsTo::File
                         ? open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                         : writer;
        int output = errorsTo == ErrorsTo::TerminalWithOutput
                         ? writer
                         : open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (input < 0 || errors < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
            dup2(errors, 2) < 0 || chdir(folder.Directory().c_str()) != 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    StreamRun run{-1, ""};
    int status = 0;
    bool ended = false;
    if (reader >= 0) {
        // Standard error is read while the program runs, so that it never waits on a full
        // terminal or pipe. This end of it is closed once the program has ended, and what is
        // left is read then.
        for (;;) {
            pollfd ready = {reader, POLLIN, 0};
            if (poll(&ready, 1, 50) > 0 && !ReadSome(reader, run.errors)) break;
            ended = waitpid(child, &status, WNOHANG) == child;
            if (ended) break;
        }
        close(writer);
        while (ReadSome(reader, run.errors)) {
        }
        close(reader);
    }
    if (!ended && waitpid(child, &status, 0) != child)
        throw std::runtime_error("lost kestrova-cli");
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (errorsTo == ErrorsTo::File) run.errors = ReadBytes(errorsPath);
    return run;
}

// A terminal of one row being written: what scrolled up off it line by line, what stood on
// the row at each carriage return, and what stands there at the end.
struct Screen {
    std::vector<std::string> lines;
    std::vector<std::string> drawn;
    std::string row;
};

std::string WithoutTrailingSpaces(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

Screen Show(const std::string& bytes) {
    Screen screen;
    size_t column = 0;
    for (char c : bytes) {
        if (c == '\r') {
            if (!WithoutTrailingSpaces(screen.row).empty()) screen.drawn.push_back(screen.row);
            column = 0;
        } else if (c == '\n') {
            screen.lines.push_back(WithoutTrailingSpaces(screen.row));
            screen.row.clear();
            column = 0;
        } else {
            if (column == screen.row.size())
                screen.row += c;
            else
                screen.row[column] = c;
            ++column;
        }
    }
    return screen;
}

std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int k = 0; k < times; ++k) repeated += text;
    return repeated;
}

// Writes the mapper, a target of 4.2 MiB whose blocks take a while, and a small one.
void WriteTargets(const ScratchFolder& folder) {
    WriteBytes(folder.Path("rules.n2n"), "cat\ndog\n");
    WriteBytes(folder.Path("big.txt"), Repeat("cat concat\n", 400000));
    WriteBytes(folder.Path("big2.txt"), Repeat("cat concat\n", 400000));
    WriteBytes(folder.Path("a.txt"), "cat concat\n");
}

const char bigDone[] = "The target is transformed forwards with 800000 exchanges.";

struct ShownCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> lines;  // the reports, each on its own line
    const char* drawing;             // what one drawing of the progress line shows
};

const std::vector<ShownCase>& ShownCases() {
    static const std::vector<ShownCase> cases = {
        {"--progress draws the bytes of the file's size from the start",
         {"--progress", "-v", "-o", "out.txt", "rules.n2n", "big.txt"},
         {bigDone},
         R"(\d+(\.\d)? (B|KiB|MiB) of 4\.2 MiB, \d+%.*)"},
        {"several targets, one that fails and a table: each report stands whole on its line",
         {"--progress", "-v", "--stats=total", "-i", "rules.n2n", "big.txt", "missing.txt",
          "big2.txt"},
         {std::string("big.txt: ") + bigDone,
          "kestrova-cli: missing.txt: The target file failed to be opened. (No such file or "
          "directory)",
          "missing.txt: The Forward transformation failed.", std::string("big2.txt: ") + bigDone,
          "rule\tline\tcount\tsearch line", "1\t1\t1600000\tcat"},
         R"([0-3] of 3 files  .*)"},
    };
    return cases;
}

TEST(Progress, IsDrawnOnATerminalAndClearedAtTheEnd) {
    for (const ShownCase& c : ShownCases()) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        WriteTargets(folder);
        StreamRun run = RunCli(folder, ErrorsTo::Terminal, c.arguments);
        Screen screen = Show(run.errors);
        EXPECT_EQ(screen.lines, c.lines) << testing::PrintToString(run.errors);
        EXPECT_EQ(WithoutTrailingSpaces(screen.row), "") << "the line is left at the end";
        int matching = 0;
        for (const std::string& drawn : screen.drawn) {
            matching += std::regex_match(drawn, std::regex(c.drawing));
        }
        EXPECT_GT(matching, 0) << testing::PrintToString(run.errors);
    }
}

struct UnseenCase {
    const char* name;
    ErrorsTo errorsTo;
    std::vector<std::string> arguments;
    std::string errors;  // exactly what reaches standard error
};

const std::vector<UnseenCase>& UnseenCases() {
    // A terminal ends each line with CR LF.
    static const std::string bigDoneOnTerminal = std::string(bigDone) + "\r\n";
    static const std::string bigDoneInFile = std::string(bigDone) + "\n";
    static const std::vector<UnseenCase> cases = {
        {"a short run on a terminal ends before the line is due",
         ErrorsTo::Terminal,
         {"-v", "-o", "out.txt", "rules.n2n", "a.txt"},
         "The target is transformed forwards with 2 exchanges.\r\n"},
        {"--no-progress on a terminal",
         ErrorsTo::Terminal,
         {"--progress", "--no-progress", "-v", "-o", "out.txt", "rules.n2n", "big.txt"},
         bigDoneOnTerminal},
        {"results that go to the terminal themselves",
         ErrorsTo::TerminalWithOutput,
         {"--progress", "rules.n2n", "a.txt"},
         "dog condog\r\n"},
        {"--progress into a pipe",
         ErrorsTo::Pipe,
         {"--progress", "-v", "-o", "out.txt", "rules.n2n", "big.txt"},
         bigDoneInFile},
        {"--progress into a file",
         ErrorsTo::File,
         {"--progress", "-v", "-o", "out.txt", "rules.n2n", "big.txt"},
         bigDoneInFile},
    };
    return cases;
}

TEST(Progress, NeverReachesAFileAPipeOrTheResults) {
    for (const UnseenCase& c : UnseenCases()) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        WriteTargets(folder);
        StreamRun run = RunCli(folder, c.errorsTo, c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, c.errors);
    }
}

}  // namespace
