/*
 * Starts a program as a child process, waits until it has ended and hands back its status with
 * what it wrote. The argument and environment arrays are built before the fork, so the child only
 * opens, redirects and execs. The parent then lets the caller act on the running child, reaps it,
 * and reads the stream files last, when they are complete.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/test_files.h"

extern char** environ;

namespace {

// The pointers lead into the strings' own buffers, so `strings` must outlive the result and stay
// unchanged while it is used.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProgramRun RunProgram(const ProgramStart& start) {
    // The streams go through files, so that neither side can block on a full pipe.
    ScratchFolder streams;
    const std::string inputPath = streams.Path("input");
    const std::string outputPath =
        start.outputPath.empty() ? streams.Path("output") : start.outputPath;
    const std::string errorsPath = streams.Path("errors");
    WriteBytes(inputPath, start.input);

    std::vector<std::string> arguments{start.program};
    arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.push_back(*variable);
    }
    environment.insert(environment.end(), start.environment.begin(), start.environment.end());
    std::vector<char*> argv = NullTerminated(arguments);
    std::vector<char*> envp = NullTerminated(environment);

    int pipeEnds[2] = {-1, -1};
    if (start.outputToClosedPipe && pipe(pipeEnds) != 0) throw std::runtime_error("no pipe");
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot start " + start.program);
    if (child == 0) {
        // Between fork and exec only calls that are safe there.
        int input = open(inputPath.c_str(), O_RDONLY);
        int output =
            start.outputToClosedPipe
                ? pipeEnds[1]
                : open(outputPath.c_str(),
                       O_WRONLY | O_CREAT | (start.appendOutput ? O_APPEND : O_TRUNC), 0644);
        // The child's own read end would count as a reader; with the parent's closed too, writing
        // raises SIGPIPE or fails with EPIPE.
        if (start.outputToClosedPipe) close(pipeEnds[0]);
        int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The streams are opened before chdir, so a relative `outputPath` is taken from the
        // caller's directory, but a relative program path from `start.directory`.
        if (input < 0 || output < 0 || errors < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
            dup2(errors, 2) < 0 || chdir(start.directory.c_str()) != 0) {
            _exit(127);
        }
        close(input);
        close(output);
        close(errors);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (start.outputToClosedPipe) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
    }
    // The child is not reaped yet, so its process id stays valid here even if it has already
    // ended.
    if (start.whileRunning) start.whileRunning(child);
    int status = 0;
    if (waitpid(child, &status, 0) != child) throw std::runtime_error("lost " + start.program);

    ProgramRun run;
    // A death by signal is told as a shell does: SIGTERM, 15, gives 143.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (start.outputPath.empty() && !start.outputToClosedPipe) run.output = ReadBytes(outputPath);
    run.errors = ReadBytes(errorsPath);
    return run;
}
