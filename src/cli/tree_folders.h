// What kestrova-cli's walk of a tree (target_tree.h) needs of the system: a folder opened and
// held, the names it holds, and a file in it opened to be transformed. One half for POSIX
// systems, which reach every name relative to the held folder (openat), so that a folder
// swapped for a link during the walk leads nowhere else, and one for Windows, which lists a
// folder with FindFirstFileExW, by long names only, and holds each folder open so that it
// cannot be renamed or removed while the walk is inside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/heap_array.h"
#include "common/scoped.h"
#include "files/file_replacement.h"

// A folder of the walk, held open: a descriptor on POSIX systems, a handle on Windows.
struct TreeFolder {
    intptr_t held = -1;
    FileIdentity identity = {};
};

// What a name in a folder is, as the walk takes it: where links are followed, what the link
// leads to; a link that leads nowhere is a File, whose open then says why. Unreachable: a
// name that the programs cannot keep (on Windows, one with a lone surrogate, which has no
// UTF-8), listed as near as it can be shown.
enum class EntryKind { File, Folder, Link, Other, Unreachable };

struct FolderEntry {
    size_t offset;  // of its name in FolderEntries::names
    EntryKind kind;
};

// The names of the folders that the walk is inside, deepest last, each folder's after its
// parent's: a folder's names are listed, then sorted, and dropped once it is done.
struct FolderEntries {
    HeapArray<FolderEntry> entries;
    size_t count = 0;
    HeapBlock names;  // each name with its NUL
    size_t used = 0;
    size_t room = 0;

    // Adds `name`. False when the heap refuses room for it.
    bool Add(const char* name, EntryKind kind);
};

enum class RootKind { Folder, NotAFolder, Failed };

// Opens `path`, a FILE of the command line or a name of the list, as a folder, following a
// link as the command line's names are followed. NotAFolder when it is something else or
// cannot be found, for the target's open to tell; Failed, with errno set, when it is a folder
// that cannot be opened.
RootKind OpenRootFolder(TreeFolder& folder, const char* path);

// Opens the folder `name` in `parent`, at `path`: through a
// symbolic link (on Windows, any reparse point) only when `followLinks`, else refused. False
// with errno set.
bool OpenInnerFolder(TreeFolder& folder, const TreeFolder& parent, const char* name,
                     const char* path, bool followLinks);

void CloseTreeFolder(TreeFolder& folder);

enum class ListingEnd { Done, Unreadable, NoMemory };

// Adds every name of `folder`, at `path`, to `entries`, but "." and
// "..", with what each is. Unreadable with errno set when the listing fails midway.
ListingEnd ListTreeFolder(const TreeFolder& folder, const char* path, bool followLinks,
                          FolderEntries& entries);

// Opens the file `name` of `folder`, found at `path`, to be transformed, and holds it as
// OpenHeldFile does; a link only when `followLinks`. Returns 0 with errno set.
int OpenTreeFile(HeldFile& file, const TreeFolder& folder, const char* name, const char* path,
                 bool followLinks);

// The separator that the walk puts between a folder and a name, and whether `c` is one.
extern const char treePathSeparator;
bool IsTreePathSeparator(char c);
