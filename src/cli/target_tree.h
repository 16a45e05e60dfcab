// kestrova-cli's walk of a folder among its targets (--recursive, -R): every file below it,
// handed out one at a time as the run asks for the next, in a fixed order (the names of each
// folder sorted by their bytes, a folder's files where its name falls among them), so that
// the output is the same from run to run. Only the names of the folders that the walk is
// inside are held, and only as long as the heap gives room for them. What a walk skips:
// symbolic links found inside unless they are followed (-R), files that --include and
// --exclude leave out, folders that --exclude-dir names and those of version control (.git,
// .hg, .svn), and anything but files and folders (devices, FIFOs, sockets). Each failure to
// reach a folder or a name is reported against it, and the walk goes on with the rest.
#pragma once

#include "cli/command_line.h"
#include "cli/tree_folders.h"
#include "common/heap_array.h"
#include "files/file_replacement.h"

// A file that the walk found.
struct TreeFile {
    const char* path;          // the folder's name as given and the names below it
    const TreeFolder* folder;  // the folder it lies in, held until the next file is asked for
    const char* name;          // its name there
};

class TargetTree {
public:
    explicit TargetTree(const CommandLine& line);
    ~TargetTree();
    TargetTree(const TargetTree&) = delete;
    TargetTree& operator=(const TargetTree&) = delete;

    // Begins the walk of `root`, the folder at `path`, which the walk holds from now on.
    void Start(TreeFolder& root, const char* path);

    // The next file, until the walk is over.
    bool Next(TreeFile& file);

    // Whether a failure was reported.
    bool Failed() const { return failed_; }

private:
    // A folder that the walk is inside.
    struct Level {
        TreeFolder folder;
        size_t firstEntry;  // its names in entries_
        size_t nextEntry;
        size_t endEntry;
        size_t namesStart;  // where its names begin in entries_.names
        size_t pathLength;  // of its path in path_
    };

    void Enter(TreeFolder& folder, size_t pathLength);
    void Leave();
    bool InLoop(const TreeFolder& folder) const;
    bool IsTaken(const char* name) const;
    bool IsWalked(const char* name) const;
    void SkipName(size_t folderLength, const char* name, int reason);
    void Fail(const char* name, int textId, int reason);

    const NamePattern* patterns_;
    int patternCount_;
    bool followLinks_;
    HeapArray<Level> levels_;
    size_t depth_ = 0;
    FolderEntries entries_;
    char path_[replacementPathSize] = "";
    bool failed_ = false;
};
