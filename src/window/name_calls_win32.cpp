/*
 * Both calls convert UTF-8 to UTF-16 in fixed stack buffers first, and return false before
 * touching the window or the shell when a conversion fails.
 */
#include "window/name_calls_win32.h"

#include <shellapi.h>

#include "common/buffer_sizes.h"
#include "common/file_names_win32.h"

bool ShowName(HWND window, const char* name) {
    wchar_t wide[joinedPathSize];
    return WideName(name, wide, joinedPathSize) && SetWindowTextW(window, wide) != 0;
}

bool OpenWithShell(const char* file, const char* parameters) {
    wchar_t wideFile[joinedPathSize];
    wchar_t wideParameters[composeBufferSize];
    if (!WideName(file, wideFile, joinedPathSize)) return false;
    if (parameters != nullptr && !WideName(parameters, wideParameters, composeBufferSize)) {
        return false;
    }
    // The shell's result is dropped, so true means only that the request was handed over.
    ShellExecuteW(nullptr, nullptr, wideFile, parameters != nullptr ? wideParameters : nullptr,
                  nullptr, SW_SHOWNORMAL);
    return true;
}
