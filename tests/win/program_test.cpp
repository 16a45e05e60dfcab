// The real kestrova.exe, started as a process from a folder of its own, so that its conf is
// its own too.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "process_windows.h"
#include "resource_ids.h"
#include "support/test_files.h"

namespace {

// One run of the program copied into `folder`, with its example files beside it.
class Program {
public:
    Program(const ScratchFolder& folder, const std::string& arguments = "") {
        const std::filesystem::path built = std::getenv("KESTROVA_EXE");
        for (const char* name : {"kestrova.exe", "example1.n2n", "sample.txt"}) {
            std::filesystem::copy_file(built.parent_path() / name, folder.Path(name),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        std::string commandLine = "\"" + folder.Path("kestrova.exe") + "\"";
        if (!arguments.empty()) commandLine += " " + arguments;
        // Started as the shell starts it, with the command line in UTF-16.
        std::wstring wideCommandLine = PathOf(commandLine).wstring();
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, wideCommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process_)) {
            ADD_FAILURE() << "cannot start " << commandLine;
            return;
        }
        for (int tries = 0; tries < 200 && window == nullptr; ++tries) {
            Sleep(100);
            window = MainWindowOfProcess(process_.dwProcessId);
        }
        EXPECT_NE(window, nullptr) << "no main window";
    }

    ~Program() {
        if (process_.hProcess == nullptr) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 99);
            WaitForSingleObject(process_.hProcess, INFINITE);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }

    // Waits for the program to end and gives its exit code.
    DWORD ExitCode() {
        if (WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

    HWND window = nullptr;

private:
    PROCESS_INFORMATION process_ = {};
};

TEST(Program, EveryWayOfClosingSavesAndEndsWithZero) {
    struct Closing {
        const char* name;
        void (*close)(HWND window);
    };
    const Closing closings[] = {
        {"Escape",
         [](HWND window) {
             HWND focus = GetDlgItem(window, IDC_MAPPER_OPEN);
             PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
             PostMessageA(focus, WM_KEYUP, VK_ESCAPE, 0xC0010001);
         }},
        {"menu Exit", [](HWND window) { PostMessageA(window, WM_COMMAND, IDM_EXIT, 0); }},
        {"system close", [](HWND window) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Closing& closing : closings) {
        SCOPED_TRACE(closing.name);
        ScratchFolder folder;
        Program program(folder);
        ASSERT_NE(program.window, nullptr);
        closing.close(program.window);
        EXPECT_EQ(program.ExitCode(), 0u);
        ASSERT_TRUE(std::filesystem::exists(folder.Path("conf")));
        const auto size = std::filesystem::file_size(folder.Path("conf"));
        EXPECT_GE(size, 39u);
        EXPECT_LE(size, 1852u);
    }
}

TEST(Program, PlaceAndWidthSurviveARestart) {
    ScratchFolder folder;
    RECT first, firstField;
    {
        Program program(folder);
        ASSERT_NE(program.window, nullptr);
        first = WindowRect(program.window);
        firstField = WindowRect(GetDlgItem(program.window, IDC_MAPPER_NAME));
        MoveWindow(program.window, 123, 77, first.right - first.left + 120,
                   first.bottom - first.top, TRUE);
        // The program has taken the move once it answers a message sent after it.
        ASSERT_EQ(WindowRect(program.window).left, 123);
        SendMessageA(program.window, WM_NULL, 0, 0);
        PostMessageA(program.window, WM_CLOSE, 0, 0);
        ASSERT_EQ(program.ExitCode(), 0u);
    }
    Program program(folder);
    ASSERT_NE(program.window, nullptr);
    const RECT again = WindowRect(program.window);
    EXPECT_EQ(again.left, 123);
    EXPECT_EQ(again.top, 77);
    EXPECT_EQ(again.right - again.left, first.right - first.left + 120);
    EXPECT_EQ(again.bottom - again.top, first.bottom - first.top);
    const RECT field = WindowRect(GetDlgItem(program.window, IDC_MAPPER_NAME));
    EXPECT_EQ(field.right - field.left, firstField.right - firstField.left + 120);
    PostMessageA(program.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.ExitCode(), 0u);
}

// The window's place and extra width as the last conf holds them: its last three numbers.
std::vector<int32_t> StoredPlace(const ScratchFolder& folder) {
    const std::string conf = ReadBytes(folder.Path("conf"));
    std::vector<int32_t> numbers(3);
    if (conf.size() >= 12) std::memcpy(numbers.data(), conf.data() + conf.size() - 12, 12);
    return numbers;
}

void StorePlace(const ScratchFolder& folder, const std::vector<int32_t>& numbers) {
    std::string conf = ReadBytes(folder.Path("conf"));
    ASSERT_GE(conf.size(), 12u);
    std::memcpy(conf.data() + conf.size() - 12, numbers.data(), 12);
    WriteBytes(folder.Path("conf"), conf);
}

// A place that no screen shows opens the window in the nearest screen's work area, at its
// remembered width, and that corrected place is stored. One whose title bar is still on a
// screen, though the rest is not, stays. Under Wine on Xvfb there is one screen, and its work
// area is the whole screen: Windows leaves out the taskbar.
TEST(Program, OpensWhereItsTitleBarCanBeSeen) {
    RECT screen;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0));
    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
    ScratchFolder folder;
    int width = 0, height = 0;
    {
        Program program(folder);
        ASSERT_NE(program.window, nullptr);
        const RECT first = WindowRect(program.window);
        width = first.right - first.left + 40;
        height = first.bottom - first.top;
        PostMessageA(program.window, WM_CLOSE, 0, 0);
        ASSERT_EQ(program.ExitCode(), 0u);
    }
    struct Place {
        int left, top;
        int expectedLeft, expectedTop;
    };
    const Place places[] = {
        {30000, 30000, screen.right - width, screen.bottom - height},
        {-30000, -30000, screen.left, screen.top},
        {30000, 50, screen.right - width, 50},
        {-40, screen.bottom - 10, -40, screen.bottom - 10},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(std::to_string(place.left) + ", " + std::to_string(place.top));
        StorePlace(folder, {place.left, place.top, 40});
        Program program(folder);
        ASSERT_NE(program.window, nullptr);
        const RECT opened = WindowRect(program.window);
        EXPECT_EQ(opened.left, place.expectedLeft);
        EXPECT_EQ(opened.top, place.expectedTop);
        EXPECT_EQ(opened.right - opened.left, width);
        EXPECT_EQ(opened.bottom - opened.top, height);
        PostMessageA(program.window, WM_CLOSE, 0, 0);
        ASSERT_EQ(program.ExitCode(), 0u);
        EXPECT_EQ(StoredPlace(folder),
                  (std::vector<int32_t>{place.expectedLeft, place.expectedTop, 40}));
    }
}

// Both programs may use the 4 GB of address space that 64-bit Windows gives a 32-bit program
// marked for it in its file header.
TEST(Program, BothProgramsAreLargeAddressAware) {
    for (const char* variable : {"KESTROVA_EXE", "KESTROVA_CLI_EXE"}) {
        SCOPED_TRACE(variable);
        const char* path = std::getenv(variable);
        ASSERT_NE(path, nullptr);
        const std::string image = ReadBytes(path);
        ASSERT_GE(image.size(), sizeof(IMAGE_DOS_HEADER));
        IMAGE_DOS_HEADER dos;
        std::memcpy(&dos, image.data(), sizeof dos);
        ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
        IMAGE_NT_HEADERS32 nt;
        ASSERT_GE(image.size(), dos.e_lfanew + sizeof nt);
        std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
        ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
        EXPECT_NE(nt.FileHeader.Characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE, 0);
    }
}

TEST(Program, TakesTheMapperFromTheCommandLine) {
    struct Argument {
        std::string argument;
        std::string shown;  // empty: the configured mapper stays
    };
    const Argument arguments[] = {
        {"\"C:\\maps\\rules.n2n\"", "C:\\maps\\rules.n2n"},
        {"\"C:\\my maps\\rules.n2n\" ", "C:\\my maps\\rules.n2n"},
        {"C:\\maps\\rules.n2n  ", "C:\\maps\\rules.n2n"},
        {"\"C:\\" + std::string(300, 'x') + ".n2n\"", ""},
        {"", ""},
    };
    for (const Argument& argument : arguments) {
        SCOPED_TRACE(argument.argument);
        ScratchFolder folder;
        Program program(folder, argument.argument);
        ASSERT_NE(program.window, nullptr);
        const std::string shown = WindowText(GetDlgItem(program.window, IDC_MAPPER_NAME));
        EXPECT_EQ(shown, argument.shown.empty() ? folder.Path("example1.n2n") : argument.shown);
        PostMessageA(program.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.ExitCode(), 0u);
    }
}

// A mapper named on the command line with a name that the tests' code page, 1252
// (cmake/wine.cmake), lacks: the program shows it and reads it, and not Lódz.txt beside it,
// the look-alike that the code page's command line would have made of it.
TEST(Program, TakesAMapperBeyondTheCodePageFromTheCommandLine) {
    ScratchFolder folder;
    const std::string mapper = folder.Path(Utf8(u8"Łódź.txt"));
    WriteBytes(mapper, "cat\r\ndog\r\n");
    WriteBytes(folder.Path(Utf8(u8"Lódz.txt")), "cat\r\ncow\r\n");
    Program program(folder, "\"" + mapper + "\"");
    ASSERT_NE(program.window, nullptr);
    EXPECT_EQ(WindowName(GetDlgItem(program.window, IDC_MAPPER_NAME)), mapper);
    // The target is the sample beside the program.
    WriteBytes(folder.Path("sample.txt"), "cat");
    DWORD_PTR result = 0;
    // A failure would wait in a message box; the program is then ended by the test.
    ASSERT_NE(SendMessageTimeoutA(program.window, WM_COMMAND, IDC_FORWARD, 0, SMTO_NORMAL, 20000,
                                  &result),
              0);
    EXPECT_EQ(ReadBytes(folder.Path("sample.txt")), "dog");
    PostMessageA(program.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.ExitCode(), 0u);
}

}  // namespace
