#include "cli/file_patterns_win32.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <utility>

#include "common/file_names_win32.h"
#include "common/heap_array.h"
#include "common/scoped.h"

namespace {

// A UTF-16 character's length: two units for a surrogate pair, one otherwise.
int CharacterLength(const wchar_t* text) {
    return IS_HIGH_SURROGATE(text[0]) && IS_LOW_SURROGATE(text[1]) ? 2 : 1;
}

// The system's own comparison of names that ignores case, by its table of capitals, the
// same in every locale: no "I" and "ı" of one language's rules.
int CompareNames(const wchar_t* a, int lengthA, const wchar_t* b, int lengthB) {
    return CompareStringOrdinal(a, lengthA, b, lengthB, TRUE);
}

// The length of the folder of `name`, up to its last separator or the colon of a drive
// ("C:*.txt"): what stays of it before each name that its last part matches.
size_t FolderLength(const char* name) {
    size_t folder = 0;
    for (size_t k = 0; name[k] != '\0'; ++k) {
        if (name[k] == '\\' || name[k] == '/' || (k == 1 && name[k] == ':')) folder = k + 1;
    }
    return folder;
}

bool HoldsPattern(const char* name) {
    return std::strpbrk(name + FolderLength(name), "*?") != nullptr;
}

// A name found in a pattern's folder.
struct FoundName {
    wchar_t name[MAX_PATH];
};

bool ComesBefore(const FoundName& a, const FoundName& b) {
    int order = CompareNames(a.name, -1, b.name, -1);
    // Names that differ only in case, as a folder that tells case apart may hold.
    if (order == CSTR_EQUAL) order = CompareStringOrdinal(a.name, -1, b.name, -1, FALSE);
    return order == CSTR_LESS_THAN;
}

// Items appended to a HeapArray that grows by half again each time it is full.
template <typename T>
struct GrowingList {
    HeapArray<T> items;
    size_t count = 0;

    bool Add(const T& item) {
        if (count == items.Size() && !items.Resize(count + count / 2 + 16)) return false;
        items[count++] = item;
        return true;
    }
};

// The names of the folder of `pattern` that its last part matches, sorted, into the empty
// `found`. A folder that cannot be listed matches nothing. False when the heap refuses.
bool FindMatches(const char* pattern, size_t folderLength, GrowingList<FoundName>& found) {
    wchar_t search[wideNameRoom];
    wchar_t last[wideNameRoom];
    int length = 0;
    if (folderLength > 0) {
        length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pattern,
                                     static_cast<int>(folderLength), search, wideNameRoom - 2);
        if (length == 0) return true;
    }
    if (!WideName(pattern + folderLength, last, wideNameRoom)) return true;
    search[length] = L'*';
    search[length + 1] = L'\0';
    // The names alone (FindExInfoBasic), without the short names, which are never matched.
    WIN32_FIND_DATAW entry;
    HANDLE listing =
        FindFirstFileExW(search, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return true;
    bool kept = true;
    do {
        const wchar_t* name = entry.cFileName;
        if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0 ||
            !NameMatchesPattern(last, name)) {
            continue;
        }
        FoundName match;
        std::wcscpy(match.name, name);
        kept = found.Add(match);
    } while (kept && FindNextFileW(listing, &entry));
    FindClose(listing);
    if (!kept) return false;
    std::sort(found.items.Data(), found.items.Data() + found.count, ComesBefore);
    return true;
}

// The names of the expanded operands, one after the other with their NULs, in a block that
// moves as it grows: each operand holds an offset into it until the block is complete.
struct NameBytes {
    HeapBlock block;
    size_t size = 0;
    size_t room = 0;

    bool Append(const char* text, size_t length) {
        if (size + length > room) {
            size_t grown = std::max(room + room / 2, size + length) + 256;
            if (!block.Resize(grown)) return false;
            room = grown;
        }
        std::memcpy(block.Get() + size, text, length);
        size += length;
        return true;
    }
};

// An operand after expansion: one as it was given, or a name that a pattern matched.
struct Operand {
    const char* given;  // null for a match
    size_t offset;      // a match's place in NameBytes
};

// Appends the folder of `pattern` and the found `name`, with a NUL, to `bytes` as an operand.
bool AddMatch(const char* pattern, size_t folderLength, const wchar_t* name, NameBytes& bytes,
              GrowingList<Operand>& operands) {
    char utf8[3 * MAX_PATH + 1];
    // A name with a lone surrogate has no UTF-8, so no operand could name it.
    if (!NameFromWide(name, utf8, sizeof utf8)) return true;
    size_t offset = bytes.size;
    // A file named "-" in the current folder would be read as standard input.
    const char* folder = folderLength == 0 && std::strcmp(utf8, "-") == 0 ? ".\\" : pattern;
    size_t shownFolder = folder == pattern ? folderLength : 2;
    return bytes.Append(folder, shownFolder) && bytes.Append(utf8, std::strlen(utf8) + 1) &&
           operands.Add({nullptr, offset});
}

// The expanded operands, kept as the program's arguments are.
HeapBlock keptBytes;
HeapArray<const char*> keptNames;

bool HeapRefused() {
    errno = ENOMEM;
    return false;
}

}  // namespace

bool NameMatchesPattern(const wchar_t* pattern, const wchar_t* name) {
    // Where the last "*" met resumes in the pattern, and the place in the name it has reached:
    // a mismatch after it gives it one character more of the name.
    const wchar_t* afterStar = nullptr;
    const wchar_t* starReach = nullptr;
    while (*name != L'\0') {
        if (*pattern == L'*') {
            afterStar = ++pattern;
            starReach = name;
            continue;
        }
        int nameLength = CharacterLength(name);
        if (*pattern != L'\0') {
            int patternLength = CharacterLength(pattern);
            if (*pattern == L'?' ||
                CompareNames(pattern, patternLength, name, nameLength) == CSTR_EQUAL) {
                pattern += patternLength;
                name += nameLength;
                continue;
            }
        }
        if (afterStar == nullptr) return false;
        pattern = afterStar;
        starReach += CharacterLength(starReach);
        name = starReach;
    }
    while (*pattern == L'*') ++pattern;
    return *pattern == L'\0';
}

bool ExpandFilePatterns(const char* const*& names, int& count) {
    if (std::none_of(names, names + count, HoldsPattern)) return true;
    NameBytes bytes;
    GrowingList<Operand> operands;
    GrowingList<FoundName> found;
    for (int k = 0; k < count; ++k) {
        const char* name = names[k];
        size_t folderLength = FolderLength(name);
        found.count = 0;
        if (HoldsPattern(name) && !FindMatches(name, folderLength, found)) return HeapRefused();
        if (found.count == 0 && !operands.Add({name, 0})) return HeapRefused();
        for (size_t m = 0; m < found.count; ++m) {
            if (!AddMatch(name, folderLength, found.items[m].name, bytes, operands)) {
                return HeapRefused();
            }
        }
    }
    if (operands.count > INT_MAX || !keptNames.Resize(operands.count)) return HeapRefused();
    keptBytes = std::move(bytes.block);
    for (size_t k = 0; k < operands.count; ++k) {
        const Operand& operand = operands.items[k];
        keptNames[k] = operand.given != nullptr ? operand.given : keptBytes.Get() + operand.offset;
    }
    names = keptNames.Data();
    count = static_cast<int>(operands.count);
    return true;
}
