/*
 * Takes the final path of the open descriptor from Windows and puts the suffix after it.
 */
#include <io.h>
#include <windows.h>

#include <cstring>

#include "cli/target_places.h"
#include "common/file_names_win32.h"

size_t PlaceOfHeldFile(const HeldFile& file, const char* suffix, char (&place)[targetPlaceSize]) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor));
    wchar_t path[replacementPathSize];
    DWORD length =
        GetFinalPathNameByHandleW(handle, path, replacementPathSize, FILE_NAME_NORMALIZED);
    // For too small a buffer the call returns the size it needs, so such a length means that
    // `path` holds no usable path.
    if (length == 0 || length >= replacementPathSize) return 0;
    if (!NameFromWide(path, place, static_cast<int>(sizeof place))) return 0;
    const size_t nameLength = std::strlen(place), suffixLength = std::strlen(suffix);
    if (nameLength + suffixLength >= sizeof place) return 0;
    // The suffix goes over the path's closing NUL, and the returned length marks the end.
    std::memcpy(place + nameLength, suffix, suffixLength);
    return nameLength + suffixLength;
}
