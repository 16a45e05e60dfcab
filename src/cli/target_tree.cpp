#include "cli/target_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/name_globs.h"
#include "cli/reports.h"
#include "common/string_table.h"

namespace {

// The folders of version control, never a user's text to rewrite, skipped below a FILE.
const char* const versionControlFolders[] = {".git", ".hg", ".svn"};

// Levels are added by half again each time the walk goes deeper than it has been.
constexpr size_t firstLevels = 16;

}  // namespace

bool FolderEntries::Add(const char* name, EntryKind kind) {
    size_t length = std::strlen(name) + 1;
    if (used + length > room) {
        size_t grown = std::max(room + room / 2, used + length) + 4096;
        if (!names.Resize(grown)) return false;
        room = grown;
    }
    if (count == entries.Size() && !entries.Resize(count + count / 2 + 64)) return false;
    std::memcpy(names.Get() + used, name, length);
    entries[count++] = {used, kind};
    used += length;
    return true;
}

TargetTree::TargetTree(const CommandLine& line)
    : patterns_(line.patterns),
      patternCount_(line.patternCount),
      followLinks_(line.recursion == Recursion::FollowLinks) {}

TargetTree::~TargetTree() {
    while (depth_ > 0) Leave();
}

void TargetTree::Fail(const char* name, int textId, int reason) {
    ReportFailure(name, textId, reason);
    failed_ = true;
}

void TargetTree::Start(TreeFolder& root, const char* path) {
    size_t length = std::strlen(path);
    if (length >= sizeof path_) {
        CloseTreeFolder(root);
        Fail(path, IDS_TREE_NAME_UNREACHABLE, ENAMETOOLONG);
        return;
    }
    std::memcpy(path_, path, length + 1);
    Enter(root, length);
}

// Goes into `folder`, whose path fills path_ to `pathLength`, and lists its names. A failure
// is reported, and the folder closed.
void TargetTree::Enter(TreeFolder& folder, size_t pathLength) {
    if (depth_ == levels_.Size() && !levels_.Resize(depth_ + depth_ / 2 + firstLevels)) {
        CloseTreeFolder(folder);
        Fail(path_, IDS_OUT_OF_MEMORY, 0);
        return;
    }
    Level& level = levels_[depth_++];
    level = {folder, entries_.count, entries_.count, entries_.count, entries_.used, pathLength};
    ListingEnd end = ListTreeFolder(folder, path_, followLinks_, entries_);
    if (end != ListingEnd::Done) {
        int reason = end == ListingEnd::NoMemory ? 0 : errno;
        Fail(path_, end == ListingEnd::NoMemory ? IDS_OUT_OF_MEMORY : IDS_TREE_FOLDER_UNREADABLE,
             reason);
        Leave();
        return;
    }
    const char* names = entries_.names.Get();
    std::sort(entries_.entries.Data() + level.firstEntry, entries_.entries.Data() + entries_.count,
              [names](const FolderEntry& a, const FolderEntry& b) {
                  return std::strcmp(names + a.offset, names + b.offset) < 0;
              });
    level.endEntry = entries_.count;
}

void TargetTree::Leave() {
    Level& level = levels_[--depth_];
    CloseTreeFolder(level.folder);
    entries_.count = level.firstEntry;
    entries_.used = level.namesStart;
}

// Reports the name `name` of the folder whose path fills path_ to `folderLength` as one that
// is skipped for `reason`, by that path and the name, as far as they fit.
void TargetTree::SkipName(size_t folderLength, const char* name, int reason) {
    path_[folderLength] = '\0';
    bool separated = folderLength > 0 && IsTreePathSeparator(path_[folderLength - 1]);
    const char separator[] = {separated ? '\0' : treePathSeparator, '\0'};
    char shown[2 * replacementPathSize];
    int length = std::snprintf(shown, sizeof shown, "%s%s%s", path_, separator, name);
    Fail(length > 0 ? shown : name, IDS_TREE_NAME_UNREACHABLE, reason);
}

// With links followed, a folder can lead back to one that the walk is inside, and would be
// walked without end.
bool TargetTree::InLoop(const TreeFolder& folder) const {
    for (size_t k = 0; k < depth_; ++k) {
        if (IsSameFile(levels_[k].folder.identity, folder.identity)) return true;
    }
    return false;
}

// Whether the file `name` is taken, as GNU grep decides: the last --include or --exclude that
// matches it says; where none does, it is taken unless the first of them is an --include.
bool TargetTree::IsTaken(const char* name) const {
    bool taken = true;
    bool first = true;
    for (int k = 0; k < patternCount_; ++k) {
        const NamePattern& pattern = patterns_[k];
        if (pattern.kind == PatternKind::ExcludeFolder) continue;
        bool include = pattern.kind == PatternKind::Include;
        if (first) taken = !include;
        first = false;
        if (NameMatchesGlob(pattern.glob, name)) taken = include;
    }
    return taken;
}

bool TargetTree::IsWalked(const char* name) const {
    for (const char* skipped : versionControlFolders) {
        if (std::strcmp(name, skipped) == 0) return false;
    }
    for (int k = 0; k < patternCount_; ++k) {
        if (patterns_[k].kind == PatternKind::ExcludeFolder &&
            NameMatchesGlob(patterns_[k].glob, name)) {
            return false;
        }
    }
    return true;
}

bool TargetTree::Next(TreeFile& file) {
    while (depth_ > 0) {
        Level& level = levels_[depth_ - 1];
        if (level.nextEntry == level.endEntry) {
            Leave();
            continue;
        }
        const FolderEntry entry = entries_.entries[level.nextEntry++];
        const char* name = entries_.names.Get() + entry.offset;
        if (entry.kind == EntryKind::Link || entry.kind == EntryKind::Other) continue;
        if (entry.kind == EntryKind::Unreachable) {
            SkipName(level.pathLength, name, EILSEQ);
            continue;
        }
        if (entry.kind == EntryKind::File && !IsTaken(name)) continue;
        if (entry.kind == EntryKind::Folder && !IsWalked(name)) continue;
        // A folder given as "notes/" keeps its separator, and "/" stays one.
        size_t nameStart = level.pathLength;
        if (nameStart == 0 || !IsTreePathSeparator(path_[nameStart - 1])) ++nameStart;
        size_t length = std::strlen(name);
        if (nameStart + length >= sizeof path_) {
            SkipName(level.pathLength, name, ENAMETOOLONG);
            continue;
        }
        path_[level.pathLength] = treePathSeparator;
        std::memcpy(path_ + nameStart, name, length + 1);
        if (entry.kind == EntryKind::File) {
            file = {path_, &level.folder, name};
            return true;
        }
        TreeFolder folder;
        if (!OpenInnerFolder(folder, level.folder, name, path_, followLinks_)) {
            Fail(path_, IDS_TREE_FOLDER_UNREADABLE, errno);
            continue;
        }
        if (followLinks_ && InLoop(folder)) {
            CloseTreeFolder(folder);
            ReportFailure(path_, IDS_TREE_FOLDER_LOOP);
            continue;
        }
        Enter(folder, nameStart + length);
    }
    return false;
}
