/*
 * Checks Unscramble against the constants stored in scrambled form. The first tests cover its
 * mechanics: exact lengths, counts of zero or less, byte wrap-around and buffers that already hold
 * something. The later ones check the plain texts against what the program needs of them, such as
 * a well-formed shortcut file, the project's version and the platform's path separator.
 */
#include "common/scrambled_constants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Constant {
    const char* name;
    const unsigned char* stored;
    // Counts the terminating NUL, so the text itself has length - 1 characters.
    int length;
};

// Every constant of the list; the plain texts are left out by the preprocessor.
const Constant constants[] = {
#define KS_SCRAMBLED(name, length, plain) {#name, name.data(), length},
#include "common/scrambled_constants.inc"
#undef KS_SCRAMBLED
};

TEST(Unscramble, EveryConstantIsAStringOfItsExactLength) {
    for (const Constant& c : constants) {
        SCOPED_TRACE(c.name);
        // Has to be larger than the longest constant by at least one byte, because the byte just
        // past the text is read below.
        char plain[64];
        // The filler shows both faults of length: a missing NUL makes strlen run on into it, and a
        // write past the end replaces the '#' at plain[c.length].
        std::memset(plain, '#', sizeof plain);
        EXPECT_EQ(Unscramble(c.stored, plain, c.length), plain);
        EXPECT_EQ(std::strlen(plain), static_cast<size_t>(c.length - 1));
        EXPECT_EQ(plain[c.length], '#');
        for (int i = 0; i < c.length - 1; ++i)
            EXPECT_TRUE(plain[i] >= ' ' || plain[i] == '\r' || plain[i] == '\n');
    }
}

TEST(Unscramble, CountZeroWritesNothing) {
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(Unscramble(ReadMode.data(), buffer, 0), buffer);
    EXPECT_EQ(Unscramble(ReadMode.data(), buffer, -3), buffer);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(Unscramble, WrapsAroundBelowZero) {
    // Stored bytes smaller than the key give plain bytes above the stored ones.
    unsigned char stored[unscrambleKeyLength];
    // Stored byte i is the key byte less 1 + i, so taking the key away again leaves -1 - i, which
    // as an unsigned byte is 255 - i: 255 for i = 0, 254 for i = 1.
    for (int i = 0; i < unscrambleKeyLength; ++i)
        stored[i] = static_cast<unsigned char>(UnscrambleKey[i] - 1 - i);
    char plain[unscrambleKeyLength];
    Unscramble(stored, plain, unscrambleKeyLength);
    for (int i = 0; i < unscrambleKeyLength; ++i)
        EXPECT_EQ(static_cast<unsigned char>(plain[i]), 255 - i);
}

// The second call into twice starts from a buffer that already holds the plain text, so the result
// may depend only on the stored bytes and not on what the buffer held.
TEST(Unscramble, TwiceIntoTheSameBufferGivesTheSameBytes) {
    char once[webAddressLength];
    char twice[webAddressLength];
    Unscramble(WebAddress, once);
    Unscramble(WebAddress, twice);
    Unscramble(WebAddress, twice);
    EXPECT_EQ(std::memcmp(once, twice, webAddressLength), 0);
}

TEST(Unscramble, ModeIntoADirtyBufferReadsAsTwoCharacters) {
    char scratch[300];
    std::memset(scratch, 'z', sizeof scratch);
    Unscramble(ReadMode, scratch);
    EXPECT_EQ(scratch[2], '\0');
    EXPECT_EQ(std::strlen(scratch), 2u);
}

TEST(Unscramble, ShortcutFileNamesTheWebAddress) {
    char header[shortcutHeaderLength];
    char address[webAddressLength];
    std::string file =
        std::string(Unscramble(ShortcutHeader, header)) + Unscramble(WebAddress, address);
    EXPECT_EQ(file.substr(0, file.find('\r')), "[InternetShortcut]");
    EXPECT_EQ(file.substr(file.find('\r'), 6), "\r\nURL=");

    // The address lies under a domain reserved for examples.
    std::string url = address;
    // Skips the three characters of "://"; the host then runs up to the next slash, or to the end
    // if there is none.
    std::string host = url.substr(url.find("://") + 3);
    host = host.substr(0, host.find('/'));
    EXPECT_EQ(host.substr(host.size() - 8), ".example");
}

// The About dialog names the major and minor version of project() in CMakeLists.txt, which
// the version resource and kestrova-cli's --version name whole.
TEST(Unscramble, AboutLineNamesTheProjectsVersion) {
    const std::string project = KESTROVA_PROJECT_VERSION;
    // The inner find gives the first dot and the outer one the second, so "1.2.3" is cut to "1.2".
    // With no second dot the whole string is kept.
    const std::string majorMinor = project.substr(0, project.find('.', project.find('.') + 1));
    char line[aboutLine2Length];
    EXPECT_EQ(std::string(Unscramble(AboutLine2, line)), "Version " + majorMinor);
}

TEST(Unscramble, SeparatorIsThePlatformsOwn) {
    char separator[pathSeparatorLength];
#ifdef _WIN32
    EXPECT_EQ(Unscramble(PathSeparator, separator)[0], '\\');
#else
    EXPECT_EQ(Unscramble(PathSeparator, separator)[0], '/');
#endif
}

}  // namespace
