#include "common/scrambled_constants.h"

namespace {

// Scrambles a plain text, its NUL included, while the program is compiled: the plain text
// is only an operand of the constant evaluation and never reaches the binary.
template <size_t N>
constexpr std::array<unsigned char, N> Scramble(const char (&plain)[N]) {
    static_assert(N <= unscrambleKeyLength, "a scrambled constant is longer than the key");
    std::array<unsigned char, N> stored{};
    for (size_t i = 0; i < N; ++i) {
        stored[i] =
            static_cast<unsigned char>(static_cast<unsigned char>(plain[i]) + UnscrambleKey[i]);
    }
    return stored;
}

}  // namespace

constexpr std::array<unsigned char, unscrambleKeyLength> UnscrambleKey = {
    0x9d, 0x3b, 0xe2, 0x47, 0xa8, 0x15, 0xc6, 0x7e, 0x31, 0xf4, 0x5a, 0x8b, 0x02, 0xd9,
    0x64, 0xb7, 0x1f, 0xe8, 0x93, 0x4c, 0x70, 0xad, 0x26, 0xfb, 0x58, 0x8e, 0xc3,
};

#define KS_SCRAMBLED(name, length, plain) \
    constexpr std::array<unsigned char, length> name = Scramble(plain);
#include "common/scrambled_constants.inc"
#undef KS_SCRAMBLED

char* Unscramble(const unsigned char* stored, char* out, int count) {
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<char>(static_cast<unsigned char>(stored[i] - UnscrambleKey[i]));
    }
    return out;
}
