#include "common/file_names_win32.h"

#include <cerrno>
#include <cstring>
#include <cwchar>

namespace {

// Fails with errno set from the system's last error: a buffer too small, or bytes that are
// not of the encoding.
bool ConversionFailed() {
    errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EILSEQ;
    return false;
}

}  // namespace

bool WideName(const char* name, wchar_t* wide, int room) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, room) != 0 ||
           ConversionFailed();
}

bool NameFromWide(const wchar_t* wide, char* name, int room) {
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, name, room, nullptr,
                               nullptr) != 0 ||
           ConversionFailed();
}

bool NameFromCodePage(const char* text, char* name, int room) {
    wchar_t wide[wideNameRoom];
    return (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, wideNameRoom) != 0 ||
            ConversionFailed()) &&
           NameFromWide(wide, name, room);
}

bool NameInCodePage(const char* name, char* text, int room) {
    wchar_t wide[wideNameRoom];
    if (!WideName(name, wide, wideNameRoom)) return false;
    BOOL replaced = FALSE;
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, text, room, nullptr,
                            &replaced) == 0) {
        return ConversionFailed();
    }
    // A character without a form of its own became the default one; and a code page of more
    // than one byte a character may still read back as another name.
    wchar_t back[wideNameRoom];
    if (replaced || MultiByteToWideChar(CP_ACP, 0, text, -1, back, wideNameRoom) == 0 ||
        std::wcscmp(back, wide) != 0) {
        errno = EILSEQ;
        return false;
    }
    return true;
}
