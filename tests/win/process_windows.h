// Finding and reading the windows of a program, also of another process: the tests of the
// real program and the release driver start kestrova.exe and look at it from outside, and the
// window tests read their own main dialog with the same helpers.
#pragma once

#include <windows.h>

#include <string>

struct WindowSearch {
    DWORD processId;
    const char* className;
    HWND found;
};

inline BOOL CALLBACK MatchWindow(HWND window, LPARAM search) {
    auto* wanted = reinterpret_cast<WindowSearch*>(search);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    if (owner != wanted->processId || lstrcmpA(name, wanted->className) != 0) return TRUE;
    wanted->found = window;
    return FALSE;
}

// A top-level window of the process with the class, or null.
inline HWND WindowOfProcess(DWORD processId, const char* className) {
    WindowSearch search = {processId, className, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The program's main dialog once its initialisation is over, which is when it becomes
// visible; null before.
inline HWND MainWindowOfProcess(DWORD processId) {
    HWND window = WindowOfProcess(processId, "IconDialog");
    return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

// A window's outer rectangle in screen pixels, of this process's windows or another's.
inline RECT WindowRect(HWND window) {
    RECT rectangle;
    GetWindowRect(window, &rectangle);
    return rectangle;
}

// A window's text by WM_GETTEXT, since GetWindowText does not read the controls of another
// process.
inline std::string WindowText(HWND window) {
    char text[1024] = {};
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

// A window's text as a file name: read in UTF-16 and given in UTF-8, as the programs keep
// names, so that a character beyond the code page is not read back as a look-alike.
inline std::string WindowName(HWND window) {
    wchar_t text[1024] = {};
    SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    char name[3 * 1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, name, sizeof name, nullptr, nullptr);
    return name;
}
