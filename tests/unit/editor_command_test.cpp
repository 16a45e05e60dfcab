#include "editor_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings.h"

namespace {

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
};

TEST(EditorCommand, FoldsTheTemplateAndInsertsTheMapper) {
    std::strcpy(Settings.mapperDir, "C:\\maps\\");
    std::strcpy(Settings.mapperName, "a.n2n");
    for (const TemplateCase& c : templateCases) {
        SCOPED_TRACE(c.commandLine);
        std::strcpy(Settings.commandLineTemplate, c.commandLine);
        char folded[composeBufferSize];
        const char* rest = SplitTemplate(folded);
        EXPECT_EQ(rest != Settings.commandLineTemplate, c.mapperPassed);
        char parameters[composeBufferSize];
        ASSERT_TRUE(ComposeEditorParameters(parameters));
        EXPECT_STREQ(parameters, c.parameters);
    }
}

TEST(EditorCommand, RefusesWhatDoesNotFit) {
    const std::string directory = std::string(200, 'd') + "\\";
    std::strcpy(Settings.mapperDir, directory.c_str());
    std::strcpy(Settings.mapperName, std::string(98, 'n').c_str());
    char parameters[composeBufferSize];
    std::strcpy(Settings.commandLineTemplate, "%m");
    EXPECT_TRUE(ComposeEditorParameters(parameters));
    EXPECT_EQ(std::strlen(parameters), 299u);
    std::strcpy(Settings.commandLineTemplate, "%m ");
    EXPECT_FALSE(ComposeEditorParameters(parameters));

    char program[composeBufferSize];
    std::strcpy(Settings.editorDir, directory.c_str());
    std::strcpy(Settings.editorName, std::string(98, 'e').c_str());
    EXPECT_TRUE(ComposeEditorProgram(program));
    std::strcat(Settings.editorName, "e");
    EXPECT_FALSE(ComposeEditorProgram(program));
}

}  // namespace
