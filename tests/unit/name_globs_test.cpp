// The GLOBs of kestrova-cli's --include, --exclude and --exclude-dir, matched against a name
// alone: the table holds what GNU grep's matching gives for each, the sets and the escapes
// included, and a UTF-8 character taken as one by "?" and by a set.
#include "cli/name_globs.h"

#include <gtest/gtest.h>

namespace {

struct GlobCase {
    const char* glob;
    const char* name;
    bool matches;
};

const GlobCase globCases[] = {
    {"*.txt", "notes.txt", true},
    {"*.txt", "notes.txt~", false},
    {"*.txt", ".txt", true},  // "*" may stand for nothing, and takes a leading dot
    {"*.txt", "NOTES.TXT", false},
    {"*", "", true},
    {"?", "", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"a?c",
     "a\xC5\x81"
     "c",
     true},  // Ł is one character
    {"a??c",
     "a\xC5\x81"
     "c",
     false},
    {"a?c",
     "a\xFF"
     "c",
     true},  // a byte that begins no UTF-8 character is one
    {"*a*b*c", "xaybzc", true},
    {"*a*b*c", "xaybzcd", false},
    {"[ab].*", "a.txt", true},
    {"[ab].*", "c.txt", false},
    {"[a-c]x", "bx", true},
    {"[!a-c]x", "bx", false},
    {"[^a-c]x", "dx", true},
    {"[]]", "]", true},  // a "]" first in a set is one of its characters
    {"[!]]", "a", true},
    {"[\xC5\x81-\xC5\x84]", "\xC5\x82", true},  // a range of two-byte characters
    {"[ab", "[ab", true},                       // an open set is a "[" of its own
    {"\\*.txt", "*.txt", true},
    {"\\*.txt", "a.txt", false},
    {"a\\?", "a?", true},
    {"a\\?", "ab", false},
    {"*\\", "a\\", false},    // a backslash at the end escapes nothing, and matches nothing
    {"[a\\", "[a\\", false},  // an open set ending in a backslash
    {".git", ".git", true},
    {".git", ".github", false},
};

TEST(NameGlobs, MatchAsGrepMatchesNames) {
    for (const GlobCase& c : globCases) {
        EXPECT_EQ(NameMatchesGlob(c.glob, c.name), c.matches) << c.glob << " " << c.name;
    }
}

}  // namespace
