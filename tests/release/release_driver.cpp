// Drives the real kestrova.exe as a user would, for the release test: starts it, reports what
// its two name fields show, presses one button, waits for the status line that the test
// expects, closes the program and reports its exit code. A message box of the program ends
// the run with the box's text, since the release must do all this without one.
// Usage: kestrova_release_driver KESTROVA_EXE BUTTON_ID EXPECTED_STATUS_LINE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "process_windows.h"
#include "resource_ids.h"

namespace {

// A message box's text is its static control that holds text (the icon's has none).
BOOL CALLBACK MatchBoxText(HWND child, LPARAM found) {
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    std::string text = WindowText(child);
    if (lstrcmpiA(className, "Static") == 0 && !text.empty()) {
        *reinterpret_cast<std::string*>(found) = text;
        return FALSE;
    }
    return TRUE;
}

// The caption and text of a message box that the program shows, or empty while it shows none.
std::string MessageBoxOf(DWORD processId) {
    HWND box = WindowOfProcess(processId, "#32770");
    if (box == nullptr) return "";
    std::string text;
    EnumChildWindows(box, MatchBoxText, reinterpret_cast<LPARAM>(&text));
    return WindowText(box) + ": " + text;
}

// Waits until `done` holds, looking again every tenth of a second for at most 20 seconds.
// On false, `why` says what came instead: a message box of the program, or nothing.
template <typename Condition>
bool WaitFor(DWORD processId, Condition done, std::string& why) {
    for (int tries = 0; tries < 200; ++tries) {
        std::string box = MessageBoxOf(processId);
        if (!box.empty()) {
            why = "the program shows a message box: " + box;
            return false;
        }
        if (done()) return true;
        Sleep(100);
    }
    why = "nothing happened within 20 seconds";
    return false;
}

// Runs the program through the whole visit; false, with the reason on standard error, when
// any step of it fails. The program is left running then, for the caller to end.
bool Visit(const PROCESS_INFORMATION& process, int button, const std::string& expectedStatus) {
    const DWORD id = process.dwProcessId;
    std::string why;
    HWND window = nullptr;
    auto mainWindowIsUp = [&] { return (window = MainWindowOfProcess(id)) != nullptr; };
    if (!WaitFor(id, mainWindowIsUp, why)) {
        std::fprintf(stderr, "no main window: %s\n", why.c_str());
        return false;
    }
    std::printf("mapper: %s\n", WindowText(GetDlgItem(window, IDC_MAPPER_NAME)).c_str());
    std::printf("target: %s\n", WindowText(GetDlgItem(window, IDC_TARGET_NAME)).c_str());

    PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
    HWND statusBar = GetDlgItem(window, IDC_STATUS_BAR);
    std::string status;
    auto statusIsExpected = [&] { return (status = WindowText(statusBar)) == expectedStatus; };
    if (!WaitFor(id, statusIsExpected, why)) {
        std::fprintf(stderr, "the status line stays \"%s\": %s\n", status.c_str(), why.c_str());
        return false;
    }
    std::printf("status: %s\n", status.c_str());

    PostMessageA(window, WM_CLOSE, 0, 0);
    auto programHasEnded = [&] {
        return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
    };
    if (!WaitFor(id, programHasEnded, why)) {
        std::fprintf(stderr, "the program does not end: %s\n", why.c_str());
        return false;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    std::printf("exit code: %lu\n", exitCode);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s KESTROVA_EXE BUTTON_ID EXPECTED_STATUS_LINE\n", argv[0]);
        return 2;
    }
    std::string commandLine = std::string("\"") + argv[1] + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "cannot start %s\n", commandLine.c_str());
        return 1;
    }
    bool visited = Visit(process, std::atoi(argv[2]), argv[3]);
    if (!visited) TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return visited ? 0 : 1;
}
