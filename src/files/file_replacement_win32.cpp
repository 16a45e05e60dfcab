// Replacing a file on Windows. The new file is made beside the old one with the wide
// functions, so that neither a long folder nor a long name stops it, and flushed to the disk;
// ReplaceFileW then puts it in the old file's place, keeping what the old file was (its
// attributes, security and streams). Where that would change which file the name is (a file
// with more than one hard link), or where it fails with the old file still there, the old
// file is overwritten in place instead. A backup copy is always a new file, moved onto its
// name with MoveFileExW. A held file is open for reading with every kind of sharing, so that
// the replacement can still write, rename or delete it, and is reached again by the name it
// was opened by; the commit checks that this name still leads to it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "common/fault_points.h"
#include "common/file_names_win32.h"
#include "files/file_replacement.h"
#include "files/file_stream.h"
#include "files/wide_paths_win32.h"
#include "files/write_back_win32.h"

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

const wchar_t newFileMark[] = L".kestrova-";
constexpr size_t markLength = sizeof newFileMark / sizeof newFileMark[0] - 1;
constexpr size_t suffixLength = 6;
// The longest name most file systems (NTFS, FAT's long names) accept.
constexpr size_t longestName = 255;
constexpr int namingAttempts = 100;

// Puts the reason for the system's last failure in errno; false, for the failed step.
bool Failed() {
    errno = ErrnoFor(GetLastError());
    return false;
}

// Fails with `reason` in errno, for the callers' one-line returns.
int Fail(int reason) {
    errno = reason;
    return 0;
}

// A file handle that closes itself.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (IsOpen()) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    HANDLE Release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE handle_;
};

// The system takes the names of devices ("NUL", "CON", "COM1" in any folder) for
// "\\.\NAME", as it does a path in the device namespace ("\\.\pipe\x").
bool IsDeviceName(const wchar_t* path) {
    WidePath full;
    DWORD length = GetFullPathNameW(path, widePathSize, full, nullptr);
    return length > 0 && length < widePathSize && std::wcsncmp(full, L"\\\\.\\", 4) == 0;
}

// A file time, in 100-nanosecond steps since 1601, in nanoseconds since 1970 as on POSIX
// systems. A time before 1677 wraps around, which only the comparison of identities sees.
int64_t Nanoseconds(uint64_t steps) {
    constexpr uint64_t stepsTo1970 = 116444736000000000u;
    return static_cast<int64_t>((steps - stepsTo1970) * 100u);
}

int64_t Nanoseconds(const FILETIME& time) {
    return Nanoseconds(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
}

// What GetFileInformationByHandle tells of a file's identity; it keeps no time of the last
// change of attributes.
FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& information) {
    return {
        information.dwVolumeSerialNumber,
        uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow,
        static_cast<int64_t>(uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow),
        Nanoseconds(information.ftLastWriteTime), 0};
}

// The identity of the open file `handle`, with the time of its last change where the file
// system keeps one. A pipe, a console or a device that the system gives no identity is given
// one that no other file has, its volume beyond any serial number, so that it is taken for no
// other file. False with errno set when it cannot be read.
bool IdentityOfHandle(HANDLE handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) {
        if (GetFileType(handle) == FILE_TYPE_DISK) return Failed();
        static LONG identityless = 0;
        identity = {UINT64_MAX, static_cast<uint64_t>(InterlockedIncrement(&identityless)), 0, 0,
                    0};
        return true;
    }
    identity = IdentityFrom(information);
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        identity.changed = Nanoseconds(static_cast<uint64_t>(basic.ChangeTime.QuadPart));
    }
    return true;
}

// What the open `handle` is. A device reached by its name may say it is a disk (a volume,
// "\\.\C:"); it is written into all the same. A console reads what is typed, a stream.
FileKind KindOf(HANDLE handle, bool deviceName) {
    DWORD consoleMode;
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK:
            return deviceName ? FileKind::Device : FileKind::Regular;
        case FILE_TYPE_PIPE:
            return FileKind::Stream;
        case FILE_TYPE_CHAR:
            return GetConsoleMode(handle, &consoleMode) ? FileKind::Stream : FileKind::Device;
        default:
            return FileKind::Device;
    }
}

// The first character of the name part of `path`: after its last separator or drive.
wchar_t* NamePart(wchar_t* path) {
    wchar_t* name = path;
    for (wchar_t* c = path; *c != L'\0'; ++c) {
        if (*c == L'\\' || *c == L'/' || *c == L':') name = c + 1;
    }
    return name;
}

// Six characters that differ from call to call and from process to process, so that two
// writers of one file seldom try the same name.
void WriteSuffix(wchar_t* suffix) {
    static LONG calls = 0;
    DWORD mix = GetTickCount() * 2654435761u ^ GetCurrentProcessId() * 2246822519u ^
                static_cast<DWORD>(InterlockedIncrement(&calls)) * 3266489917u;
    const wchar_t digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    for (size_t k = 0; k < suffixLength; ++k) {
        suffix[k] = digits[mix % 36];
        mix /= 36;
    }
    suffix[suffixLength] = L'\0';
}

// A new file not yet in its place, for RemoveUnfinishedReplacement, which may run on another
// thread; `recorded` is set only while `path` holds a whole path.
struct UnfinishedFile {
    WidePath path;
    volatile LONG recorded;
};

// The replacement's new file is forgotten before the old content is touched: from then on it
// may be the only whole copy. A backup's is forgotten once it has its name; until then the
// original holds its content.
UnfinishedFile unfinishedReplacement;
UnfinishedFile unfinishedBackup;

void Record(UnfinishedFile& file, const WidePath& path) {
    std::wcscpy(file.path, path);
    InterlockedExchange(&file.recorded, 1);
}

void Forget(UnfinishedFile& file) { InterlockedExchange(&file.recorded, 0); }

// Makes the new file "<name>.kestrova-XXXXXX" in `directory` (its first `directoryLength`
// characters, ending with a separator, or none) with an exclusive create, puts its path in
// `newPath` and records it as `unfinished`. The name is cut so that the new one stays within
// the longest name.
HANDLE MakeNewFile(char (&newPath)[replacementPathSize], const wchar_t* directory,
                   size_t directoryLength, const wchar_t* name, UnfinishedFile& unfinished) {
    newPath[0] = '\0';
    size_t kept = std::wcslen(name);
    if (kept > longestName - markLength - suffixLength) {
        kept = longestName - markLength - suffixLength;
        if (IS_HIGH_SURROGATE(name[kept - 1])) --kept;
    }
    size_t suffixAt = directoryLength + kept + markLength;
    if (suffixAt + suffixLength >= widePathSize) {
        errno = ENAMETOOLONG;
        return INVALID_HANDLE_VALUE;
    }
    WidePath candidate;
    std::wmemcpy(candidate, directory, directoryLength);
    std::wmemcpy(candidate + directoryLength, name, kept);
    std::wmemcpy(candidate + directoryLength + kept, newFileMark, markLength);
    for (int attempt = 0; attempt < namingAttempts; ++attempt) {
        WriteSuffix(candidate + suffixAt);
        WidePath made;
        if (!NameFromWide(candidate, newPath, replacementPathSize) || !SystemPath(newPath, made)) {
            break;
        }
        // Shared for deletion, so that RemoveUnfinishedReplacement can remove it while open.
        HANDLE handle = CreateFileW(made, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            Record(unfinished, made);
            return handle;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            Failed();
            break;
        }
        errno = EEXIST;
    }
    newPath[0] = '\0';
    return INVALID_HANDLE_VALUE;
}

// Opens the replacement's stream over `handle`, which the stream then owns.
int OpenStream(FileReplacement& replacement, HANDLE handle, const char* mode) {
    int translation = std::strchr(mode, 'b') != nullptr ? _O_BINARY : _O_TEXT;
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), translation);
    if (descriptor < 0) {
        CloseHandle(handle);
        return 0;
    }
    replacement.stream = _fdopen(descriptor, mode);
    if (replacement.stream != nullptr) return 1;
    _close(descriptor);
    return 0;
}

// Forgets the new file `newPath`, if any, and removes it, keeping errno's reason for the
// failure that led here.
void RemoveNewFile(UnfinishedFile& unfinished, const char* newPath) {
    int reason = errno;
    Forget(unfinished);
    WidePath made;
    if (newPath[0] != '\0' && SystemPath(newPath, made)) DeleteFileW(made);
    errno = reason;
}

void RemoveNewFile(FileReplacement& replacement) {
    RemoveNewFile(unfinishedReplacement, replacement.newPath);
}

// Copies every byte of `from` over `to` and cuts `to` to the same length; flushing it is the
// caller's.
bool CopyContent(HANDLE from, HANDLE to) {
    char buffer[1 << 16];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(from, buffer, sizeof buffer, &count, nullptr)) return Failed();
        if (count == 0) return SetEndOfFile(to) || Failed();
        // The copy's writes are the file's writes too; a refused one is played as a full disk.
        if (FaultAt(FaultPoint::StreamWrite)) {
            errno = ENOSPC;
            return false;
        }
        DWORD written = 0;
        if (!WriteFile(to, buffer, count, &written, nullptr)) return Failed();
        // A file on a disk takes the whole of a write or refuses it; a part is taken for a full
        // disk.
        if (written != count) {
            errno = ENOSPC;
            return false;
        }
    }
}

// Overwrites the old file from the complete new one, then removes the new one. Once the old
// file is open for the copy, the new one may be the only whole copy of the content, and a
// failure keeps it.
int CopyInPlace(FileReplacement& replacement, const wchar_t* newFile, const wchar_t* target) {
    FileHandle from(CreateFileW(newFile, GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    FileHandle to(from.IsOpen() ? CreateFileW(target, GENERIC_WRITE, shareAll, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                : INVALID_HANDLE_VALUE);
    if (!to.IsOpen()) {
        Failed();
        RemoveNewFile(replacement);
        return 0;
    }
    if (!CopyContent(from.Get(), to.Get()) || !(FlushFileBuffers(to.Get()) || Failed())) {
        replacement.newFileKept = true;
        return 0;
    }
    RemoveNewFile(replacement);
    return 1;
}

// Puts the new file in the old one's place with ReplaceFileW, or with MoveFileExW where
// there is no old file (and then never over one made meanwhile).
int ReplaceOldFile(FileReplacement& replacement, const wchar_t* newFile, const wchar_t* target) {
    DWORD attributes = GetFileAttributesW(target);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (MoveFileExW(newFile, target, MOVEFILE_WRITE_THROUGH)) return 1;
        Failed();
        RemoveNewFile(replacement);
        return 0;
    }
    // ReplaceFileW must open the old file for deletion. Where a program holding it open does
    // not share that, it would fail with the old file in place (Wine's would also leave a
    // file of its own beside it), so the copy in place is taken straight away.
    HANDLE deletion = CreateFileW(target, DELETE, shareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (deletion == INVALID_HANDLE_VALUE) return CopyInPlace(replacement, newFile, target);
    CloseHandle(deletion);
    // ReplaceFileW gives the new file the old one's attributes; they are set beforehand too,
    // since not every implementation of it does (Wine's keeps none).
    SetFileAttributesW(newFile, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (ReplaceFileW(target, newFile, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return 1;
    }
    Failed();
    // Given no backup name, ReplaceFileW that fails after moving the old file away leaves it
    // nowhere it can be found again: the new file is then the only copy of the content.
    if (GetFileAttributesW(target) == INVALID_FILE_ATTRIBUTES) {
        replacement.newFileKept = true;
        return 0;
    }
    return CopyInPlace(replacement, newFile, target);
}

bool IsFolder(const wchar_t* path) {
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True when `path` leads to the file `identity` describes: `path` itself, not what a link
// there leads to, unless `followLink`.
bool IsNameOf(const wchar_t* path, const FileIdentity& identity, bool followLink = false) {
    FileHandle there(CreateFileW(path, FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                 followLink ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr));
    FileIdentity found;
    return there.IsOpen() && IdentityOfHandle(there.Get(), found) && IsSameFile(found, identity);
}

// True when the held `file` is as it was when it was opened, and `target`, the name it was
// opened by, still leads to it, as the system follows links.
bool StillAsRead(const HeldFile& file, const wchar_t* target) {
    FileIdentity now;
    return IdentityOf(file.descriptor, now) && IsUnchanged(file.identity, now) &&
           IsNameOf(target, file.identity, true);
}

// A move onto `backup` would lose what is there when it is a folder or a device, or another
// name of the original itself, which would then be that name no more. A read-only file there
// was made so by its user, since no backup is (BackupAttributes): Windows' MoveFileExW refuses
// to replace it, and so does this under Wine, whose MoveFileExW would. A symbolic link there
// is a name like any other.
bool CheckBackupName(const wchar_t* backup, const FileIdentity& original) {
    DWORD attributes = GetFileAttributesW(backup);
    if (attributes == INVALID_FILE_ATTRIBUTES) attributes = 0;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        errno = EISDIR;
    } else if (attributes & FILE_ATTRIBUTE_READONLY) {
        errno = EACCES;
    } else if (IsDeviceName(backup) || IsNameOf(backup, original)) {
        errno = EINVAL;
    } else {
        return true;
    }
    return false;
}

// What a backup takes of its original's attributes. Never the read-only one: a read-only
// backup would refuse the next, since MoveFileExW replaces no read-only file, and it guards
// the file against being rewritten, which is the file's and not the copy's. Always the mark
// for archiving, as on any new file, since no archive holds the copy yet.
DWORD BackupAttributes(DWORD original) {
    constexpr DWORD kept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    return (original & kept) | FILE_ATTRIBUTE_ARCHIVE;
}

LARGE_INTEGER TimeValue(const FILETIME& time) {
    LARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = static_cast<LONG>(time.dwHighDateTime);
    return value;
}

// Gives the backup `made` what it can take of its original's identity: the attributes and
// the times of the last access and write; its creation is its own. Its security descriptor is
// the one its folder gives new files, and for FILE+SUFFIX that is the original's own folder.
// None of it is needed for the copy to be whole.
void GiveIdentity(HANDLE made, const BY_HANDLE_FILE_INFORMATION& original) {
    FILE_BASIC_INFO basic = {};
    basic.LastAccessTime = TimeValue(original.ftLastAccessTime);
    basic.LastWriteTime = TimeValue(original.ftLastWriteTime);
    basic.FileAttributes = BackupAttributes(original.dwFileAttributes);
    SetFileInformationByHandle(made, FileBasicInfo, &basic, sizeof basic);
}

// KeepBackupCopy, once the original is open as `original` and its backup name is `backup`.
int WriteBackup(HANDLE original, wchar_t* backup) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(original, &information)) return Failed();
    if (GetFileType(original) != FILE_TYPE_DISK) {
        errno = EINVAL;
        return 0;
    }
    if (!CheckBackupName(backup, IdentityFrom(information))) return 0;

    const wchar_t* name = NamePart(backup);
    char newPath[replacementPathSize];
    HANDLE made = MakeNewFile(newPath, backup, name - backup, name, unfinishedBackup);
    if (made == INVALID_HANDLE_VALUE) return 0;
    bool onDisk = CopyContent(original, made);
    if (onDisk) GiveIdentity(made, information);
    onDisk = onDisk && (FlushFileBuffers(made) || Failed());
    if (!CloseHandle(made) && onDisk) onDisk = Failed();
    WidePath newFile;
    if (!onDisk || !SystemPath(newPath, newFile) ||
        !MoveFileExW(newFile, backup, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (onDisk) Failed();
        RemoveNewFile(unfinishedBackup, newPath);
        return 0;
    }
    Forget(unfinishedBackup);
    return 1;
}

}  // namespace

int ErrnoFor(DWORD error) {
    struct Reason {
        DWORD error;
        int number;
    };
    static const Reason reasons[] = {
        {ERROR_ACCESS_DENIED, EACCES},     {ERROR_SHARING_VIOLATION, EACCES},
        {ERROR_LOCK_VIOLATION, EACCES},    {ERROR_FILE_NOT_FOUND, ENOENT},
        {ERROR_PATH_NOT_FOUND, ENOENT},    {ERROR_INVALID_DRIVE, ENOENT},
        {ERROR_DISK_FULL, ENOSPC},         {ERROR_HANDLE_DISK_FULL, ENOSPC},
        {ERROR_WRITE_PROTECT, EROFS},      {ERROR_FILE_EXISTS, EEXIST},
        {ERROR_ALREADY_EXISTS, EEXIST},    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
        {ERROR_NOT_ENOUGH_MEMORY, ENOMEM}, {ERROR_OUTOFMEMORY, ENOMEM},
    };
    for (const Reason& reason : reasons) {
        if (reason.error == error) return reason.number;
    }
    return EIO;
}

bool SystemPath(const char* path, WidePath& wide) {
    if (!WideName(path, wide, widePathSize)) return false;
    if (std::wcsncmp(wide, L"\\\\?\\", 4) == 0 || std::wcsncmp(wide, L"\\\\.\\", 4) == 0) {
        return true;
    }
    WidePath full;
    DWORD length = GetFullPathNameW(wide, widePathSize, full, nullptr);
    if (length == 0) return Failed();
    if (length < MAX_PATH) return true;
    bool network = full[0] == L'\\' && full[1] == L'\\';
    if (length + 8 > widePathSize) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::swprintf(wide, widePathSize, network ? L"\\\\?\\UNC%ls" : L"\\\\?\\%ls",
                  network ? full + 1 : full);
    return true;
}

int OpenHeldFile(HeldFile& file, const char* path, bool) {
    file = HeldFile{};
    int length = std::snprintf(file.path, sizeof file.path, "%s", path);
    if (length < 0 || length >= replacementPathSize) {
        file.path[0] = '\0';
        return Fail(ENAMETOOLONG);
    }
    std::memcpy(file.name, file.path, static_cast<size_t>(length) + 1);
    WidePath wide;
    if (!SystemPath(path, wide)) return 0;
    FileHandle handle(CreateFileW(wide, GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle.IsOpen()) {
        Failed();
        // A folder does not open without backup semantics; it is refused for what it is.
        if (IsFolder(wide)) errno = EISDIR;
        return 0;
    }
    file.kind = KindOf(handle.Get(), IsDeviceName(wide));
    if (!IdentityOfHandle(handle.Get(), file.identity)) return 0;
    file.descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), _O_RDONLY | _O_BINARY);
    if (file.descriptor < 0) return 0;
    handle.Release();
    return 1;
}

void CloseHeldFile(HeldFile& file) {
    if (file.descriptor >= 0) _close(file.descriptor);
    file.descriptor = -1;
}

bool IdentityOf(int descriptor, FileIdentity& identity) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    return IdentityOfHandle(handle, identity);
}

int BeginFileReplacement(FileReplacement& replacement, const char* path, const char* mode) {
    replacement = FileReplacement{};
    int length = std::snprintf(replacement.finalPath, sizeof replacement.finalPath, "%s", path);
    if (length < 0 || length >= replacementPathSize) {
        errno = ENAMETOOLONG;
        return 0;
    }
    WidePath target;
    if (!SystemPath(path, target)) return 0;

    // The file may be rewritten only if the user could open it for writing; this open neither
    // creates nor truncates it.
    bool device = IsDeviceName(target);
    FileHandle old(CreateFileW(target, GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!old.IsOpen() && (device || GetLastError() != ERROR_FILE_NOT_FOUND)) return Failed();
    if (old.IsOpen()) {
        if (device || GetFileType(old.Get()) != FILE_TYPE_DISK) {
            replacement.kind = ReplacementKind::Direct;
            return OpenStream(replacement, old.Release(), mode);
        }
        BY_HANDLE_FILE_INFORMATION information;
        if (!GetFileInformationByHandle(old.Get(), &information)) return Failed();
        // The attribute refuses writing whoever asks; an open as an administrator of the
        // underlying system (Wine run as root) may not show it.
        if (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            errno = EACCES;
            return 0;
        }
        // ReplaceFileW would give this name a new file and leave the other links the old one.
        if (information.nNumberOfLinks > 1) replacement.kind = ReplacementKind::CopyInPlace;
    }

    const wchar_t* name = NamePart(target);
    HANDLE made =
        MakeNewFile(replacement.newPath, target, name - target, name, unfinishedReplacement);
    if (made == INVALID_HANDLE_VALUE && old.IsOpen()) {
        // A folder that takes no new file may hold a file that can be written: the new content
        // then waits in the system's temporary folder and is copied in place.
        WidePath temporary;
        DWORD folderLength = GetTempPathW(widePathSize, temporary);
        if (folderLength == 0 || folderLength >= widePathSize) return Failed();
        replacement.kind = ReplacementKind::CopyInPlace;
        made =
            MakeNewFile(replacement.newPath, temporary, folderLength, name, unfinishedReplacement);
    }
    if (made == INVALID_HANDLE_VALUE) return 0;
    if (OpenStream(replacement, made, mode)) return 1;
    RemoveNewFile(replacement);
    return 0;
}

int BeginHeldFileReplacement(FileReplacement& replacement, const HeldFile& file, const char* mode) {
    replacement = FileReplacement{};
    if (file.kind == FileKind::Folder) return Fail(EISDIR);
    if (file.kind == FileKind::Stream) return Fail(ESPIPE);
    if (!BeginFileReplacement(replacement, file.path, mode)) return 0;
    replacement.held = &file;
    return 1;
}

// Windows has no request to start writing back without waiting for it: a thread of its own
// waits for it instead (write_back_win32.h).
void StartWriteBack(FileReplacement& replacement) {
    if (replacement.kind == ReplacementKind::Direct || replacement.stream == nullptr) return;
    FlushBehindWrites(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(replacement.stream))));
}

int CommitFileReplacement(FileReplacement& replacement) {
    std::FILE* stream = replacement.stream;
    replacement.stream = nullptr;
    errno = 0;
    if (replacement.kind == ReplacementKind::Direct) return CloseStream(stream) == 0;

    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    // The file is let go by the flushes behind its writes, whatever else fails, before it is
    // closed; a failure of one of them is the flush's.
    bool onDisk = std::fflush(stream) == 0;
    if (!EndFlushBehind(handle) && onDisk) onDisk = Failed();
    onDisk = onDisk && (FlushFileBuffers(handle) || Failed());
    WidePath target, newFile;
    if (CloseStream(stream) != 0 || !onDisk || !SystemPath(replacement.finalPath, target) ||
        !SystemPath(replacement.newPath, newFile)) {
        RemoveNewFile(replacement);
        return 0;
    }
    // From here on the new file is not removed behind the program's back: it may become the
    // only copy of the content.
    Forget(unfinishedReplacement);
    if (FaultAt(FaultPoint::FileReplace)) {
        RemoveNewFile(replacement);
        return 0;
    }
    if (replacement.held != nullptr && !StillAsRead(*replacement.held, target)) {
        // Nothing is written; the result stays where it is, for the user to take.
        replacement.changedMeanwhile = true;
        replacement.newFileKept = true;
        return Fail(0);
    }
    if (replacement.kind == ReplacementKind::CopyInPlace) {
        return CopyInPlace(replacement, newFile, target);
    }
    return ReplaceOldFile(replacement, newFile, target);
}

void CommitFileReplacements(BatchedCommit* batch, int count) {
    for (int k = 0; k < count; ++k) {
        batch[k].committed = CommitFileReplacement(*batch[k].replacement) != 0;
        batch[k].reason = batch[k].committed ? 0 : errno;
    }
}

// FlushFileBuffers waits for the whole file and nothing starts it earlier, so a batch would
// save no wait: each replacement is committed as soon as it is written.
int ReplacementBatchLimit() { return 1; }

void AbandonFileReplacement(FileReplacement& replacement) {
    int reason = errno;
    if (replacement.stream != nullptr) {
        EndFlushBehind(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(replacement.stream))));
        CloseStream(replacement.stream);
    }
    replacement.stream = nullptr;
    errno = reason;
    RemoveNewFile(replacement);
}

int KeepBackupCopy(const HeldFile& original, const char* suffix, const FileIdentity* spared) {
    if (original.kind != FileKind::Regular) {
        return Fail(original.kind == FileKind::Folder ? EISDIR : EINVAL);
    }
    char backupPath[replacementPathSize];
    int length = std::snprintf(backupPath, sizeof backupPath, "%s%s", original.path, suffix);
    if (length < 0 || length >= replacementPathSize) return Fail(ENAMETOOLONG);
    WidePath backup;
    if (!SystemPath(backupPath, backup)) return 0;
    if (spared != nullptr && IsNameOf(backup, *spared)) return 2;
    // The copy is read from the start of the held file, which its caller has read to the end.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(original.descriptor));
    if (handle == INVALID_HANDLE_VALUE) return Fail(EBADF);
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) return Failed();
    return WriteBackup(handle, backup);
}

// Runs in the console's control handler, on a thread of its own: it only asks the system to
// remove the recorded file. The new file is open with deletion shared, so it goes as soon as
// the program closes it or ends; should the removal fail, the file stays.
void RemoveUnfinishedReplacement() {
    for (UnfinishedFile* file : {&unfinishedReplacement, &unfinishedBackup}) {
        if (InterlockedCompareExchange(&file->recorded, 0, 0) != 0) DeleteFileW(file->path);
    }
}

std::FILE* OpenScratchFile() {
    // GetTempFileNameW makes the file under a name that no other file has; it is then opened
    // again to be deleted once its last handle is closed, which the system does for a process
    // that ends in any way.
    WidePath folder;
    WidePath path;
    DWORD folderLength = GetTempPathW(widePathSize, folder);
    if (folderLength == 0 || folderLength >= widePathSize ||
        GetTempFileNameW(folder, L"kst", 0, path) == 0) {
        Failed();
        return nullptr;
    }
    HANDLE handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                TRUNCATE_EXISTING,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Failed();
        int reason = errno;
        DeleteFileW(path);
        errno = reason;
        return nullptr;
    }
    FileReplacement scratch;
    if (!OpenStream(scratch, handle, "w+b")) return nullptr;
    return scratch.stream;
}
