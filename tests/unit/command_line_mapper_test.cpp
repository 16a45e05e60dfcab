#include "window/command_line_mapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/test_files.h"
#include "window/settings.h"

namespace {

struct ArgumentCase {
    std::string argument;
    bool taken;
    const char* mapperDir;
    // Null where only the length of the stored name is checked, which must then be 259.
    const char* mapperName;
};

const ArgumentCase argumentCases[] = {
    {"\"C:/maps/rules.n2n\"", true, "C:/maps/", "rules.n2n"},
    {"\"C:/my maps/rules.n2n\" ", true, "C:/my maps/", "rules.n2n"},
    {"\"C:/maps/rules.n2n\" second", true, "C:/maps/", "rules.n2n"},
    {"C:/maps/rules.n2n \t ", true, "C:/maps/", "rules.n2n"},
    {"\"C:/maps/no closing quote.n2n", true, "C:/maps/", "no closing quote.n2n"},
    {"rules.n2n", true, "", "rules.n2n"},
    {"\"", true, "", ""},
    {"\"" + std::string(259, 'x') + "\"", true, "", nullptr},
    {"\"" + std::string(260, 'x') + "\"", false, "kept/", "kept.n2n"},
};

TEST(TakeMapperFromArgument, TakesThePathOrNothing) {
    for (const ArgumentCase& c : argumentCases) {
        SCOPED_TRACE(c.argument);
        std::strcpy(Settings.mapperDir, NativePath("kept/").c_str());
        std::strcpy(Settings.mapperName, "kept.n2n");
        // The argument and both directories go through NativePath, so that one table written with
        // '/' serves either separator.
        EXPECT_EQ(TakeMapperFromArgument(NativePath(c.argument).c_str()), c.taken);
        EXPECT_EQ(Settings.mapperDir, NativePath(c.mapperDir));
        if (c.mapperName != nullptr) {
            EXPECT_STREQ(Settings.mapperName, c.mapperName);
        } else {
            EXPECT_EQ(std::strlen(Settings.mapperName), 259u);
        }
    }
}

struct CommandLineCase {
    std::string commandLine;
    std::string argument;
};

// The command line as the system gives it, the program's name first, quoted or not.
const CommandLineCase commandLineCases[] = {
    {"\"C:\\Program Files\\kestrova.exe\" \"C:\\my maps\\a.n2n\" ", "\"C:\\my maps\\a.n2n\" "},
    {"kestrova.exe \t C:\\maps\\a.n2n", "C:\\maps\\a.n2n"},
    {"  \"kestrova\"rules.n2n", "rules.n2n"},
    {"\"C:\\Program Files\\kestrova.exe\"", ""},
    {"\"C:\\no closing quote.exe a.n2n", ""},
    {"kestrova.exe", ""},
    {"", ""},
    {"kestrova.exe " + Utf8(u8"Łódź.n2n"), Utf8(u8"Łódź.n2n")},
};

// A closing quote ends the name even with no blank after it, and an unclosed one takes the whole
// line, leaving an empty argument. Blanks after the argument stay.
TEST(ArgumentAfterProgramName, SkipsTheNameAsTheSystemQuotesIt) {
    for (const CommandLineCase& c : commandLineCases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(ArgumentAfterProgramName(c.commandLine.c_str()), c.argument);
    }
}

}  // namespace
