#include "window/file_chooser_win32.h"

#include <commdlg.h>

#include <cstring>

#include "common/file_names_win32.h"

namespace {

// A text of the code page in UTF-16: the filter, the title and the default extension come from
// the string table, which holds them in the code page. `length` counts the text's bytes with
// every NUL that belongs to it.
void WideText(const char* text, int length, wchar_t* wide, int room) {
    if (MultiByteToWideChar(CP_ACP, 0, text, length, wide, room) == 0) wide[0] = L'\0';
}

// The filter's bytes: its texts, each with its NUL, and the closing NUL.
int FilterLength(const char* filter) {
    const char* end = filter;
    while (*end != '\0') end += std::strlen(end) + 1;
    return static_cast<int>(end - filter) + 1;
}

}  // namespace

int ChooseFile(char* directory, char* name, int* filterIndex, FilterBuilder buildFilter,
               const char* defaultExtension, HWND owner, const char* title, DWORD flags) {
    // The dialog works in UTF-16, so that any name the system has can be chosen; the path
    // buffer holds any directory and name that the caller's buffers could keep.
    wchar_t path[joinedPathSize] = {};
    wchar_t initialDirectory[pathBufferSize] = {};
    wchar_t wideFilter[filterBufferSize];
    wchar_t wideTitle[textLimit];
    wchar_t wideExtension[textLimit];
    char filter[filterBufferSize];
    OPENFILENAMEW request = {};
    // The structure without the fields later systems added at its end.
    request.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    request.hwndOwner = owner;
    request.nFilterIndex = filterIndex != nullptr ? *filterIndex : 0;
    request.lpstrFile = path;
    request.nMaxFile = joinedPathSize;
    if (directory != nullptr && WideName(directory, initialDirectory, pathBufferSize)) {
        request.lpstrInitialDir = initialDirectory;
    }
    WideText(title, -1, wideTitle, textLimit);
    request.lpstrTitle = wideTitle;
    request.Flags = flags;
    WideText(defaultExtension, -1, wideExtension, textLimit);
    request.lpstrDefExt = wideExtension;

    // The name box shows the current name when the dialog opens.
    if (name != nullptr && !WideName(name, path, joinedPathSize)) path[0] = L'\0';
    if (buildFilter != nullptr) {
        buildFilter(filter);
        WideText(filter, FilterLength(filter), wideFilter, filterBufferSize);
        request.lpstrFilter = wideFilter;
    }
    if (!GetOpenFileNameW(&request)) return 0;

    // The chosen path must fit the caller's buffers in UTF-8, as it had to fit them whole in
    // the code page: one that does not is refused, never cut into the name of another file.
    char chosen[pathBufferSize];
    char chosenName[pathBufferSize];
    if (!NameFromWide(path, chosen, pathBufferSize) ||
        !NameFromWide(path + request.nFileOffset, chosenName, pathBufferSize)) {
        return 0;
    }
    if (filterIndex != nullptr) *filterIndex = static_cast<int>(request.nFilterIndex);
    if (directory != nullptr) {
        // The dialog reports where the name starts; before it is the directory with its
        // closing separator.
        chosen[std::strlen(chosen) - std::strlen(chosenName)] = '\0';
        std::strcpy(directory, chosen);
    }
    if (name != nullptr) std::strcpy(name, chosenName);
    return 1;
}
