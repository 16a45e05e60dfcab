// Checks that no built binary holds the plain text of a scrambled constant. The plain texts
// are made at run time, so this program is as clean as the binaries it checks.
//
// Usage: check_hidden_constants OBJECT... [--binaries FILE...]
// Exit status 1 when a file holds a plain text or cannot be read.
//
// A plain text is looked for with its NUL, the form in which a string literal is stored. The
// object that defines the constants, where a literal would land if the compiler kept one, is
// searched for all of them: the two-letter open modes also with the NUL that ends the string
// before them. Every other library and program is searched for the longer texts only, since
// a few bytes of code, relocations or the run-time library's own open modes can spell a short
// one by chance. The separator, one character and a NUL, cannot be told apart from binary
// data at all, and is covered by how every constant is made.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/scrambled_constants.h"

namespace {

struct Constant {
    const char* name;
    const unsigned char* stored;
    int length;
};

// Every constant of the list; the plain texts are left out by the preprocessor.
const Constant constants[] = {
#define KS_SCRAMBLED(name, length, plain) {#name, name.data(), length},
#include "common/scrambled_constants.inc"
#undef KS_SCRAMBLED
};

// The lengths with the NUL, as above: below the first a text is short (the open modes), and
// at the second it is a single character (the separator).
constexpr int shortTextLength = 4;
constexpr int singleCharacterLength = 2;

bool ReadFile(const char* path, std::string& content) {
    char mode[readModeLength];
    std::FILE* file = std::fopen(path, Unscramble(ReadMode, mode));
    if (file == nullptr) return false;
    char chunk[65536];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, count);
    std::fclose(file);
    return true;
}

bool HoldsPlainText(const char* path, bool longTextsOnly) {
    std::string content;
    if (!ReadFile(path, content)) {
        std::fprintf(stderr, "%s: cannot be read\n", path);
        return true;
    }
    bool found = false;
    for (const Constant& constant : constants) {
        if (constant.length <= singleCharacterLength) continue;
        bool shortText = constant.length < shortTextLength;
        if (longTextsOnly && shortText) continue;
        char plain[unscrambleKeyLength];
        Unscramble(constant.stored, plain, constant.length);
        std::string pattern(plain, constant.length);
        if (shortText) pattern.insert(0, 1, '\0');
        if (content.find(pattern) != std::string::npos) {
            std::fprintf(stderr, "%s: holds the plain text of %s\n", path, constant.name);
            found = true;
        }
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: check_hidden_constants OBJECT... [--binaries FILE...]\n");
        return 2;
    }
    bool longTextsOnly = false;
    bool found = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--binaries") == 0) {
            longTextsOnly = true;
            continue;
        }
        found |= HoldsPlainText(argv[i], longTextsOnly);
    }
    return found ? 1 : 0;
}
