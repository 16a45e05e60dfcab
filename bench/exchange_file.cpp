// The benchmark's driver: a process that does what the transform command will do with a file
// target, so that it can be timed from outside like any other program.
//
//   exchange_file forward|reverse fast|literal MAPPER TARGET OUTPUT [OPTION]
//       reads the mapper (with a NUL after it) and the target whole, runs the fast or the
//       literal engine, writes the output, and prints two lines on standard output: the number
//       of exchanges, and the milliseconds of the engine call alone, the target in memory.
//       OPTION, one of word, ignore-case and preserve-case, runs with that matching option.
//       Exit status 0 on success, 1 on any failure.
//   exchange_file copy TARGET OUTPUT
//       reads the target whole and writes it out again: the same input and output with no
//       engine between them, the floor that an engine run cannot go below.
//   exchange_file stream-copy TARGET OUTPUT
//       copies the target to the output in pieces of 128 KiB, never holding it whole: the
//       floor of a program that streams its input.
//   exchange_file kept-stream-copy TARGET OUTPUT
//       the same into a new file beside the output, which is flushed to the disk and then
//       takes the output's place, as kestrova-cli keeps the old output until the new one is
//       whole: the floor of a program that streams its input into a file it replaces safely.
//   exchange_file build forward|reverse MAPPER
//       runs the fast engine over a target of one byte, which is reading the rules and
//       building the matcher, and prints the milliseconds that took on standard output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/scrambled_constants.h"
#include "files/file_replacement.h"
#include "support/literal_exchange_engine.h"
#include "window/window_exchange.h"

namespace {

// The bytes of the file at `path` in a block from the C heap, followed by a NUL that is not
// counted in `length`; null when the file cannot be read.
char* ReadFile(const char* path, long& length) {
    char mode[readModeLength];
    std::FILE* file = std::fopen(path, Unscramble(ReadMode, mode));
    if (file == nullptr) return nullptr;
    char* bytes = nullptr;
    if (std::fseek(file, 0, SEEK_END) == 0 && (length = std::ftell(file)) >= 0 &&
        std::fseek(file, 0, SEEK_SET) == 0) {
        bytes = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (bytes != nullptr && std::fread(bytes, 1, static_cast<size_t>(length), file) !=
                                    static_cast<size_t>(length)) {
            std::free(bytes);
            bytes = nullptr;
        }
        if (bytes != nullptr) bytes[length] = '\0';
    }
    std::fclose(file);
    return bytes;
}

bool WriteFile(const char* path, const char* bytes, size_t length) {
    char mode[writeModeLength];
    std::FILE* file = std::fopen(path, Unscramble(WriteMode, mode));
    if (file == nullptr) return false;
    bool written = std::fwrite(bytes, 1, length, file) == length;
    return std::fclose(file) == 0 && written;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: exchange_file forward|reverse fast|literal MAPPER TARGET OUTPUT [OPTION]\n"
                 "       exchange_file copy|stream-copy|kept-stream-copy TARGET OUTPUT\n"
                 "       exchange_file build forward|reverse MAPPER\n");
    return 1;
}

int Copy(const char* targetPath, const char* outputPath) {
    long targetLength = 0;
    char* target = ReadFile(targetPath, targetLength);
    bool written =
        target != nullptr && WriteFile(outputPath, target, static_cast<size_t>(targetLength));
    std::free(target);
    return written ? 0 : 1;
}

// Copies the target to `output` in pieces of 128 KiB, unbuffered, so that each piece goes
// straight from read to write.
bool CopyInPieces(const char* targetPath, std::FILE* output) {
    char readMode[readModeLength];
    std::FILE* target = std::fopen(targetPath, Unscramble(ReadMode, readMode));
    if (target == nullptr) return false;
    std::setvbuf(target, nullptr, _IONBF, 0);
    std::setvbuf(output, nullptr, _IONBF, 0);
    static char piece[128 << 10];
    size_t length;
    bool copied = true;
    while (copied && (length = std::fread(piece, 1, sizeof piece, target)) > 0) {
        copied = std::fwrite(piece, 1, length, output) == length;
    }
    copied = copied && !std::ferror(target);
    std::fclose(target);
    return copied;
}

int StreamCopy(const char* targetPath, const char* outputPath) {
    char writeMode[writeModeLength];
    std::FILE* output = std::fopen(outputPath, Unscramble(WriteMode, writeMode));
    if (output == nullptr) return 1;
    bool copied = CopyInPieces(targetPath, output);
    return std::fclose(output) == 0 && copied ? 0 : 1;
}

int KeptStreamCopy(const char* targetPath, const char* outputPath) {
    char writeMode[writeModeLength];
    FileReplacement replacement;
    if (!BeginFileReplacement(replacement, outputPath, Unscramble(WriteMode, writeMode))) {
        return 1;
    }
    if (!CopyInPieces(targetPath, replacement.stream)) {
        AbandonFileReplacement(replacement);
        return 1;
    }
    return CommitFileReplacement(replacement) ? 0 : 1;
}

int Build(int direction, const char* mapperPath) {
    long mapperLength = 0;
    char* mapper = ReadFile(mapperPath, mapperLength);
    if (mapper == nullptr) return 1;
    const char target = '\n';
    OutputBuffer output{nullptr, nullptr};
    auto started = std::chrono::steady_clock::now();
    int result = ExchangeEngine(direction, output, &target, &target + 1, mapper);
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    std::free(output.start);
    std::free(mapper);
    if (!result) return 1;
    std::printf("%.2f\n", took.count());
    return 0;
}

// The options that the word `name` names, as a mapper's options line names them; false
// where it names none.
bool ReadOption(const char* name, RuleOptions& options) {
    std::string line = std::string(n2nOptionsPrefix) + " " + name;
    return ReadMapperOptions(line.c_str(), n2nOptionsPrefix, options);
}

int Exchange(const RuleOptions& options, bool literal, const char* mapperPath,
             const char* targetPath, const char* outputPath) {
    long mapperLength = 0, targetLength = 0;
    char* mapper = ReadFile(mapperPath, mapperLength);
    char* target = ReadFile(targetPath, targetLength);
    OutputBuffer output{nullptr, nullptr};
    auto started = std::chrono::steady_clock::now();
    int result =
        mapper != nullptr && target != nullptr &&
        (literal ? LiteralExchangeEngine(options, output, target, target + targetLength, mapper)
                 : TunedExchangeEngine(defaultTuning, options, output, target,
                                       target + targetLength, mapper));
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    bool written = result && WriteFile(outputPath, output.start,
                                       static_cast<size_t>(output.end - output.start));
    if (written) std::printf("%d\n%.2f\n", exchangeCount, took.count());
    std::free(output.start);
    std::free(target);
    std::free(mapper);
    return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "copy") == 0) return Copy(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "stream-copy") == 0) return StreamCopy(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "kept-stream-copy") == 0) {
        return KeptStreamCopy(argv[2], argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "build") == 0) {
        return Build(std::strcmp(argv[2], "forward") == 0, argv[3]);
    }
    if (argc != 6 && argc != 7) return Usage();
    bool forwards = std::strcmp(argv[1], "forward") == 0;
    if (!forwards && std::strcmp(argv[1], "reverse") != 0) return Usage();
    bool literal = std::strcmp(argv[2], "literal") == 0;
    if (!literal && std::strcmp(argv[2], "fast") != 0) return Usage();
    RuleOptions options{forwards ? Direction::Forward : Direction::Reverse};
    if (argc == 7 && !ReadOption(argv[6], options)) return Usage();
    return Exchange(options, literal, argv[3], argv[4], argv[5]);
}
