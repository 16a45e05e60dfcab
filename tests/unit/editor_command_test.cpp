#include "window/editor_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "window/settings.h"

namespace {

// The parameters from the template in the settings, in a buffer of the composed texts' size.
bool ComposeFromSettings(char (&parameters)[composeBufferSize]) {
    return ComposeEditorParameters(Settings.commandLineTemplate, parameters, sizeof parameters);
}

struct TemplateCase {
    const char* commandLine;
    const char* parameters;
    bool mapperPassed;
};

// With the mapper C:\maps\a.n2n.
const TemplateCase templateCases[] = {
    {"%m", "C:\\maps\\a.n2n", true},
    {"-f %m -q", "-f C:\\maps\\a.n2n -q", true},
    {"100%% %m", "100% C:\\maps\\a.n2n", true},
    {"%m %m 5%%", "C:\\maps\\a.n2n %m 5%%", true},
    {"-x %y %m", "-x  C:\\maps\\a.n2n", true},
    {"\"%m\"", "\"C:\\maps\\a.n2n\"", true},
    {"%%m", "%m", false},
    {"-n", "-n", false},
    {"50%", "50", false},
    {"%M", "", false},
    {"", "", false},
    // The template is UTF-8 when the editor is started: a character after a percent sign is
    // dropped with all of its bytes, here an e with an acute accent and the euro sign.
    {"-%\xC3\xA9x %m", "-x C:\\maps\\a.n2n", true},
    {"%\xE2\x82\xAC\xC3\xA9 %m", "\xC3\xA9 C:\\maps\\a.n2n", true},
};

TEST(EditorCommand, FoldsTheTemplateAndInsertsTheMapper) {
    std::strcpy(Settings.mapperDir, "C:\\maps\\");
    std::strcpy(Settings.mapperName, "a.n2n");
    for (const TemplateCase& c : templateCases) {
        SCOPED_TRACE(c.commandLine);
        std::strcpy(Settings.commandLineTemplate, c.commandLine);
        char folded[composeBufferSize];
        const char* rest = SplitTemplate(Settings.commandLineTemplate, folded);
        EXPECT_EQ(rest != Settings.commandLineTemplate, c.mapperPassed);
        char parameters[composeBufferSize];
        ASSERT_TRUE(ComposeFromSettings(parameters));
        EXPECT_STREQ(parameters, c.parameters);
    }
}

struct QuotingCase {
    const char* commandLine;
    const char* mapperDir;
    const char* mapperName;
    const char* parameters;  // null: no command is composed
};

// A path that a command interpreter would split or read as commands of its own is quoted,
// unless the template has opened quotes around it.
const QuotingCase quotingCases[] = {
    {"%m", "C:\\my maps\\", "a.n2n", "\"C:\\my maps\\a.n2n\""},
    {"%m", "C:\\R&mkdir INJECTED&\\", "m.n2n", "\"C:\\R&mkdir INJECTED&\\m.n2n\""},
    {"%m", "C:\\maps\\", "a|b.n2n", "\"C:\\maps\\a|b.n2n\""},
    {"%m", "C:\\<x>\\", "a.n2n", "\"C:\\<x>\\a.n2n\""},
    {"%m", "C:\\maps\\", "a^b.n2n", "\"C:\\maps\\a^b.n2n\""},
    {"%m", "C:\\maps (old)\\", "a.n2n", "\"C:\\maps (old)\\a.n2n\""},
    {"%m", "C:\\100%\\", "a.n2n", "\"C:\\100%\\a.n2n\""},
    {"%m", "C:\\maps\\", "now!.n2n", "\"C:\\maps\\now!.n2n\""},
    {"%m", "C:\\maps\\", "a\tb.n2n", "\"C:\\maps\\a\tb.n2n\""},
    {"-f %m -q", "C:\\my maps\\", "a.n2n", "-f \"C:\\my maps\\a.n2n\" -q"},
    {"\"%m\"", "C:\\my maps\\", "a.n2n", "\"C:\\my maps\\a.n2n\""},
    {"\"-f %m\" -q", "C:\\R&x\\", "a.n2n", "\"-f C:\\R&x\\a.n2n\" -q"},
    {"\"-a\" %m", "C:\\R&x\\", "a.n2n", "\"-a\" \"C:\\R&x\\a.n2n\""},
    {"%m %m", "C:\\my maps\\", "a.n2n", "\"C:\\my maps\\a.n2n\" %m"},
    {"-n", "C:\\my maps\\", "a.n2n", "-n"},
    {"%m", "C:\\maps\\", "a\"&x&\".n2n", nullptr},
    {"\"%m\"", "C:\\a\"&x&\"\\", "b.n2n", nullptr},
    {"-n", "C:\\a\"\\", "b.n2n", "-n"},
};

TEST(EditorCommand, QuotesAPathThatACommandInterpreterWouldSplit) {
    for (const QuotingCase& c : quotingCases) {
        SCOPED_TRACE(std::string(c.commandLine) + " with " + c.mapperDir + c.mapperName);
        std::strcpy(Settings.commandLineTemplate, c.commandLine);
        std::strcpy(Settings.mapperDir, c.mapperDir);
        std::strcpy(Settings.mapperName, c.mapperName);
        char parameters[composeBufferSize];
        ASSERT_EQ(ComposeFromSettings(parameters), c.parameters != nullptr);
        if (c.parameters != nullptr) {
            EXPECT_STREQ(parameters, c.parameters);
        }
    }
}

TEST(EditorCommand, RefusesWhatDoesNotFit) {
    const std::string directory = std::string(200, 'd') + "\\";
    std::strcpy(Settings.mapperDir, directory.c_str());
    std::strcpy(Settings.mapperName, std::string(98, 'n').c_str());
    char parameters[composeBufferSize];
    std::strcpy(Settings.commandLineTemplate, "%m");
    EXPECT_TRUE(ComposeFromSettings(parameters));
    EXPECT_EQ(std::strlen(parameters), 299u);
    std::strcpy(Settings.commandLineTemplate, "%m ");
    EXPECT_FALSE(ComposeFromSettings(parameters));
    // The quotation marks count: 297 characters of a path that needs them fit, 298 do not.
    std::strcpy(Settings.commandLineTemplate, "%m");
    std::strcpy(Settings.mapperName, (std::string(95, 'n') + " ").c_str());
    EXPECT_TRUE(ComposeFromSettings(parameters));
    EXPECT_EQ(std::strlen(parameters), 299u);
    EXPECT_EQ(parameters[298], '"');
    std::strcat(Settings.mapperName, "n");
    EXPECT_FALSE(ComposeFromSettings(parameters));

    char program[composeBufferSize];
    std::strcpy(Settings.editorDir, directory.c_str());
    std::strcpy(Settings.editorName, std::string(98, 'e').c_str());
    EXPECT_TRUE(ComposeEditorProgram(program, sizeof program));
    std::strcat(Settings.editorName, "e");
    EXPECT_FALSE(ComposeEditorProgram(program, sizeof program));
}

}  // namespace
