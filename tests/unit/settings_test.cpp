/*
 * Checks that ApplyDefaultSettings fills in the editor, mapper and target settings and leaves the
 * window's position and the choice of the clipboard as they were. The expected folders are asked
 * from the same platform helpers at run time, so the test holds wherever the program lies.
 */
#include "window/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/paths.h"
#include "common/platform.h"
#include "fakes/fake_window.h"

namespace {

TEST(ApplyDefaultSettings, SetsEveryDefaultAndLeavesTheRest) {
    ResetFakeWindow();
    fakeWindow.targetIsClipboard = true;
    // A pattern that is not zero, so that a field which ApplyDefaultSettings skips cannot pass for
    // a default by being empty.
    std::memset(&Settings, 0x5a, sizeof Settings);
    Settings.windowLeft = -40;
    Settings.windowTop = 300;

    ApplyDefaultSettings();

    char programDirectory[300] = {};
    ModuleDirectory(programDirectory);
    char windowsDirectory[300] = {};
    WindowsDirectory(windowsDirectory, sizeof windowsDirectory);
    // Taken from the end of the program's folder, which closes with a separator; the editor's
    // folder is expected to have one added.
    char separator = programDirectory[std::strlen(programDirectory) - 1];

    EXPECT_EQ(Settings.useCustomEditor, 1);
    EXPECT_STREQ(Settings.commandLineTemplate, "%m");
    EXPECT_STREQ(Settings.editorName, "notepad.exe");
    EXPECT_EQ(Settings.editorFilterIndex, 1);
    EXPECT_EQ(std::string(Settings.editorDir), std::string(windowsDirectory) + separator);
    EXPECT_STREQ(Settings.mapperName, "example1.n2n");
    EXPECT_EQ(Settings.mapperFilterIndex, 1);
    EXPECT_STREQ(Settings.mapperDir, programDirectory);
    EXPECT_STREQ(Settings.targetName, "sample.txt");
    EXPECT_EQ(Settings.targetFilterIndex, 1);
    EXPECT_STREQ(Settings.targetDir, programDirectory);

    EXPECT_EQ(Settings.windowLeft, -40);
    EXPECT_EQ(Settings.windowTop, 300);
    EXPECT_TRUE(fakeWindow.targetIsClipboard);
}

}  // namespace
