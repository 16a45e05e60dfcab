// The targets of a kestrova-cli run, one at a time as the run goes: the FILEs in their order,
// then the names of the --files-from list; with --recursive or -R each folder among them
// gives the files below it in its place (target_tree.h). With neither a FILE nor a list, the
// one target is standard input.
#pragma once

#include "cli/command_line.h"
#include "cli/file_list.h"
#include "cli/target_tree.h"

struct Target {
    const char* name;  // as given, listed or found; it lasts until the next target is asked for
    bool standardInput;
    // Found in a folder: the folder, held, and the name there; else null.
    const TreeFolder* folder;
    const char* nameInFolder;
    // Found or listed, not named: a binary file is skipped, unless --binary.
    bool binarySkipped;
};

class TargetSequence {
public:
    explicit TargetSequence(const CommandLine& line) : line_(line), tree_(line) {}

    // The next target, until there is none.
    bool Next(Target& target);

    // Whether a folder, a name or the list failed to be read, which has been reported.
    bool Failed() const { return tree_.Failed() || list_.HasFailed() || failed_; }

    // Whether a run names each target in its reports: more than one may come.
    bool NamesTargets() const;

private:
    const char* NextGiven(bool& listed);

    const CommandLine& line_;
    TargetTree tree_;
    FileList list_;
    int nextOperand_ = 0;
    enum class ListState { Unopened, Open, Done } listState_ = ListState::Unopened;
    bool standardInputGiven_ = false;
    bool failed_ = false;
};
