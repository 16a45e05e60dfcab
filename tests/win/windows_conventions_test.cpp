// What a Windows user expects of the main window: the manifest's common controls.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// This test program holds the program's resources, its manifest included, so it runs with
// what kestrova.exe gets from it: version 6 of the common controls, which Windows and Wine keep
// in their side-by-side store. Under Wine its DllGetVersion says 5.81 all the same, and it
// draws without visual styles, as Windows does under its classic theme. Wine makes every
// program per-monitor DPI aware, whatever its manifest says.
TEST(ProgramManifest, LoadsVersion6OfTheCommonControls) {
    HMODULE controls = GetModuleHandleA("comctl32.dll");
    ASSERT_NE(controls, nullptr);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(controls, path, MAX_PATH);
    CharLowerA(path);
    EXPECT_NE(std::string(path).find(
                  "\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."),
              std::string::npos)
        << path;
}

}  // namespace
