/*
 * Checks how a path is split in place into directory and name, and how the running program's own
 * path and directory are found. The last two are tested against each other, as the directory must
 * be the beginning of the executable's path. Bytes of '#' around the results show writes past
 * their end.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/platform.h"
#include "support/test_files.h"

namespace {

#ifdef _WIN32
const char separator = '\\';
#else
const char separator = '/';
#endif

struct SplitCase {
    const char* path;
    const char* name;
};

// A separator at the very end belongs to the name, so "C:/maps/" splits before "maps/" and "//"
// before its second character.
const SplitCase splitCases[] = {
    {"C:/maps/rules.n2n", "rules.n2n"},
    {"C:/maps/", "maps/"},
    {"/x", "x"},
    {"rules.n2n", "rules.n2n"},
    {"x/", "x/"},
    {"x", "x"},
    {"", ""},
    {"//", "/"},
};

TEST(SplitPathName, FindsTheNamePart) {
    for (const SplitCase& c : splitCases) {
        SCOPED_TRACE(c.path);
        std::string path = NativePath(c.path);
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        std::memcpy(buffer, path.c_str(), path.size() + 1);

        char* name = SplitPathName(buffer);
        ASSERT_GE(name, buffer);
        // The name may start at the terminator itself, as it does for the empty path.
        ASSERT_LE(name, buffer + path.size());
        EXPECT_EQ(std::string(name), NativePath(c.name));
        *name = '\0';
        EXPECT_EQ(std::string(buffer) + NativePath(c.name), path);
        EXPECT_EQ(buffer[path.size() + 1], '#');
    }
}

TEST(ModuleDirectory, IsTheExecutablesDirectoryWithItsSeparator) {
    char executable[260] = {};
    ExecutablePath(executable, sizeof executable);
    // Has to hold the whole path again, once the name is appended below.
    char directory[300] = {};
    ModuleDirectory(directory);

    size_t length = std::strlen(directory);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(directory[length - 1], separator);
    ASSERT_EQ(std::strncmp(executable, directory, length), 0);
    EXPECT_EQ(std::strchr(executable + length, separator), nullptr);

    // Appending the executable's own name gives a file that exists.
    std::strcat(directory, executable + length);
    std::FILE* file = std::fopen(directory, "rb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) std::fclose(file);
}

TEST(ExecutablePath, CutsAPathLongerThanTheLimit) {
    char full[260] = {};
    ExecutablePath(full, sizeof full);
    char cut[8];
    std::memset(cut, '#', sizeof cut);
    // The limit counts the terminator: 5 leaves four characters, and cut[5] must stay untouched.
    ExecutablePath(cut, 5);
    EXPECT_EQ(std::string(cut), std::string(full, 4));
    EXPECT_EQ(cut[5], '#');
}

}  // namespace
