// The texts that the program holds only scrambled: the file open modes, the path separator,
// the Internet-shortcut header and the four identification texts of the About dialog, listed
// in scrambled_constants.inc. Each stored byte is the plain byte plus the key byte of the same
// position, modulo 256, and every constant includes its terminating NUL, so a caller gets a
// string back from Unscramble.
#pragma once

#include <array>
#include <cstddef>

// The About dialog's version line is made from the project's version.
#include "version.h"

constexpr int unscrambleKeyLength = 27;
extern const std::array<unsigned char, unscrambleKeyLength> UnscrambleKey;

#define KS_SCRAMBLED(name, length, plain) \
    constexpr int length = sizeof(plain); \
    extern const std::array<unsigned char, length> name;
#include "common/scrambled_constants.inc"
#undef KS_SCRAMBLED

// Writes the `count` plain bytes of the constant at `stored` to `out` and returns `out`.
// Bytes of `out` beyond `count` are left alone; a count of 0 or below writes nothing.
// `count` is the constant's whole length and never exceeds unscrambleKeyLength.
char* Unscramble(const unsigned char* stored, char* out, int count);

// Unscrambles a whole constant; `out` must hold its length.
template <size_t N>
char* Unscramble(const std::array<unsigned char, N>& stored, char* out) {
    static_assert(N <= unscrambleKeyLength, "a scrambled constant is longer than the key");
    return Unscramble(stored.data(), out, static_cast<int>(N));
}
