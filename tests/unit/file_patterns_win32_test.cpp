// The matcher of kestrova-cli's wildcards, which a Windows program needs since the command
// prompt leaves "*.txt" to it. It is given long names only. Wine keeps no short names (it
// makes one up for each long name, such as NOTE~S2F.TXT, where Windows may keep NOTES~1.TXT),
// so the table shows that the matcher itself refuses a name that only a short name would
// match, such as "notes.txt~"; the program's run under Wine shows the rest.
#include "cli/file_patterns_win32.h"

#include <gtest/gtest.h>

namespace {

struct PatternCase {
    const wchar_t* pattern;
    const wchar_t* name;
    bool matches;
};

const PatternCase patternCases[] = {
    {L"*.txt", L"notes.txt", true},
    {L"*.txt", L"notes.txt~", false},  // NOTES~1.TXT on Windows
    {L"*.txt", L"notes.txt.bak", false},
    {L"*.txt", L"NOTES.TXT", true},
    {L"*.txt", L".txt", true},   // "*" may stand for nothing
    {L"*.*", L"README", false},  // no dot, none matched: not the command prompt's "all files"
    {L"*~", L"notes.txt~", true},
    {L"NOTES~1.TXT", L"notes.txt~", false},
    {L"a?c", L"abc", true},
    {L"a?c", L"ABC", true},
    {L"a?c", L"ac", false},
    {L"a?c", L"abbc", false},
    {L"?", L"\U0001F600", true},  // a surrogate pair is one character
    {L"??", L"\U0001F600", false},
    {L"a*b*c", L"axxbyyc", true},
    {L"a*b*c", L"abcbc", true},  // the last "*" takes more after a mismatch
    {L"a*b*c", L"axxbyy", false},
    {L"*", L"notes.txt", true},
    {L"notes.txt", L"notes.txt", true},
    {L"notes.txt", L"notes.tx", false},
    {L"\u0141\u00D3D\u0179.TXT", L"\u0142\u00F3d\u017A.txt", true},  // ŁÓDŹ.TXT, łódź.txt
    {L"?\u00F3dz.txt", L"\u0141\u00F3d\u017A.txt", false},           // ź is not z: no look-alikes
};

TEST(FilePatterns, MatchLongNamesIgnoringCase) {
    for (const PatternCase& c : patternCases) {
        EXPECT_EQ(NameMatchesPattern(c.pattern, c.name), c.matches)
            << testing::PrintToString(c.pattern) << " against " << testing::PrintToString(c.name);
    }
}

}  // namespace
