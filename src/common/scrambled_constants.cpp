#include "scrambled_constants.h"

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

// Binary modes, so that a file's bytes pass unchanged in both directions.
constexpr std::array<unsigned char, readModeLength> ReadMode = Scramble("rb");
constexpr std::array<unsigned char, writeModeLength> WriteMode = Scramble("wb");

#ifdef _WIN32
constexpr std::array<unsigned char, pathSeparatorLength> PathSeparator = Scramble("\\");
#else
constexpr std::array<unsigned char, pathSeparatorLength> PathSeparator = Scramble("/");
#endif

// Followed by the web address, this makes about.url a complete Internet shortcut.
constexpr std::array<unsigned char, shortcutHeaderLength> ShortcutHeader =
    Scramble("[InternetShortcut]\r\nURL=");

constexpr std::array<unsigned char, aboutLine1Length> AboutLine1 = Scramble("Kestrova");
constexpr std::array<unsigned char, aboutLine2Length> AboutLine2 = Scramble("Version 0.1");
constexpr std::array<unsigned char, webAddressLength> WebAddress =
    Scramble("http://kestrova.example/en");
constexpr std::array<unsigned char, webLabelLength> WebLabel = Scramble("Kestrova project page:");

char* Unscramble(const unsigned char* stored, char* out, int count) {
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<char>(static_cast<unsigned char>(stored[i] - UnscrambleKey[i]));
    }
    return out;
}
