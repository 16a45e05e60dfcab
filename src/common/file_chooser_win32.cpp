#include "file_chooser_win32.h"

#include <commdlg.h>

#include <cstring>

int ChooseFile(char* directory, char* name, int* filterIndex, FilterBuilder buildFilter,
               const char* defaultExtension, HWND owner, const char* title, DWORD flags) {
    char path[pathBufferSize] = {};
    char filter[filterBufferSize];
    OPENFILENAMEA request = {};
    // The structure without the fields later systems added at its end.
    request.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    request.hwndOwner = owner;
    request.nFilterIndex = filterIndex != nullptr ? *filterIndex : 0;
    request.lpstrFile = path;
    request.nMaxFile = pathBufferSize;
    request.lpstrFileTitle = name;
    request.nMaxFileTitle = pathBufferSize;
    request.lpstrInitialDir = directory;
    request.lpstrTitle = title;
    request.Flags = flags;
    request.lpstrDefExt = defaultExtension;

    // The name box shows the current name when the dialog opens.
    if (name != nullptr) std::strcpy(path, name);
    if (buildFilter != nullptr) {
        buildFilter(filter);
        request.lpstrFilter = filter;
    }
    if (!GetOpenFileNameA(&request)) return 0;

    if (filterIndex != nullptr) *filterIndex = static_cast<int>(request.nFilterIndex);
    if (directory != nullptr) {
        // The dialog reports where the name starts; the rest is the directory with its
        // closing separator. The dialog itself has put the bare name into `name`.
        path[request.nFileOffset] = '\0';
        std::strcpy(directory, path);
    }
    return 1;
}
