// The walk's folders on Windows. Each is reached by its path, opened with backup semantics and
// held without FILE_SHARE_DELETE while the walk is inside it, so that it cannot be renamed,
// removed or swapped for a link meanwhile, and listed with FindFirstFileExW by long names
// alone. A reparse point (a symbolic link, a junction, a mount point) is a link.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "cli/tree_folders.h"
#include "common/file_names_win32.h"
#include "files/wide_paths_win32.h"

namespace {

bool Failed() {
    errno = ErrnoFor(GetLastError());
    return false;
}

// Opens the folder at `wide`, through a reparse point only when `followLinks`, and holds it.
bool Hold(TreeFolder& folder, const wchar_t* wide, bool followLinks) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = CreateFileW(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Failed();
    BY_HANDLE_FILE_INFORMATION information;
    int refusal = !GetFileInformationByHandle(handle, &information) ? ErrnoFor(GetLastError())
                  : (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? ELOOP
                  : (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0     ? ENOTDIR
                                                                                       : 0;
    if (refusal != 0) {
        CloseHandle(handle);
        errno = refusal;
        return false;
    }
    folder.held = reinterpret_cast<intptr_t>(handle);
    folder.identity = {information.dwVolumeSerialNumber,
                       uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow, 0, 0,
                       0};
    return true;
}

// What the reparse point at `wide` leads to: a folder, or else a file, whose open says why
// where it leads nowhere.
EntryKind KindBehindLink(const wchar_t* wide) {
    HANDLE handle = CreateFileW(wide, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return EntryKind::File;
    BY_HANDLE_FILE_INFORMATION information;
    bool folder = GetFileInformationByHandle(handle, &information) &&
                  (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(handle);
    return folder ? EntryKind::Folder : EntryKind::File;
}

// `path` and `name` joined, in `joined`; false when they do not fit.
bool Join(char (&joined)[replacementPathSize], const char* path, const char* name) {
    size_t length = std::strlen(path);
    const char* separator = length > 0 && IsTreePathSeparator(path[length - 1]) ? "" : "\\";
    int written = std::snprintf(joined, sizeof joined, "%s%s%s", path, separator, name);
    return written > 0 && written < static_cast<int>(sizeof joined);
}

}  // namespace

const char treePathSeparator = '\\';

bool IsTreePathSeparator(char c) { return c == '\\' || c == '/'; }

RootKind OpenRootFolder(TreeFolder& folder, const char* path) {
    WidePath wide;
    if (!SystemPath(path, wide)) return RootKind::NotAFolder;
    DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return RootKind::NotAFolder;
    }
    return Hold(folder, wide, true) ? RootKind::Folder : RootKind::Failed;
}

bool OpenInnerFolder(TreeFolder& folder, const TreeFolder&, const char*, const char* path,
                     bool followLinks) {
    WidePath wide;
    return SystemPath(path, wide) && Hold(folder, wide, followLinks);
}

void CloseTreeFolder(TreeFolder& folder) {
    if (folder.held != -1) CloseHandle(reinterpret_cast<HANDLE>(folder.held));
    folder.held = -1;
}

ListingEnd ListTreeFolder(const TreeFolder&, const char* path, bool followLinks,
                          FolderEntries& entries) {
    char pattern[replacementPathSize];
    WidePath wide;
    if (!Join(pattern, path, "*")) {
        errno = ENAMETOOLONG;
        return ListingEnd::Unreadable;
    }
    if (!SystemPath(pattern, wide)) return ListingEnd::Unreadable;
    // The names alone (FindExInfoBasic), without the short names, which are never taken.
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileExW(wide, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                      FIND_FIRST_EX_LARGE_FETCH);
    if (listing == INVALID_HANDLE_VALUE) {
        Failed();
        return ListingEnd::Unreadable;
    }
    ListingEnd end = ListingEnd::Done;
    do {
        const wchar_t* wideName = found.cFileName;
        if (std::wcscmp(wideName, L".") == 0 || std::wcscmp(wideName, L"..") == 0) continue;
        char name[3 * MAX_PATH + 1];
        EntryKind kind = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                             ? EntryKind::Folder
                             : EntryKind::File;
        if (!NameFromWide(wideName, name, sizeof name)) {
            // Shown with U+FFFD in place of what has no UTF-8.
            WideCharToMultiByte(CP_UTF8, 0, wideName, -1, name, sizeof name, nullptr, nullptr);
            kind = EntryKind::Unreachable;
        } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            char joined[replacementPathSize];
            WidePath behind;
            kind = !followLinks                                             ? EntryKind::Link
                   : Join(joined, path, name) && SystemPath(joined, behind) ? KindBehindLink(behind)
                                                                            : EntryKind::File;
        }
        if (!entries.Add(name, kind)) {
            end = ListingEnd::NoMemory;
            break;
        }
    } while (FindNextFileW(listing, &found));
    if (end == ListingEnd::Done && GetLastError() != ERROR_NO_MORE_FILES) {
        Failed();
        end = ListingEnd::Unreadable;
    }
    FindClose(listing);
    return end;
}

int OpenTreeFile(HeldFile& file, const TreeFolder&, const char*, const char* path,
                 bool followLinks) {
    // A file is reached by its path, as every file on Windows is: one that has become a
    // reparse point since the listing is refused as a link.
    WidePath wide;
    if (!followLinks && SystemPath(path, wide)) {
        DWORD attributes = GetFileAttributesW(wide);
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            errno = ELOOP;
            return 0;
        }
    }
    return OpenHeldFile(file, path);
}
