/*
 * Draws targets from a folder walk and from given names. Next empties the tree under way before it
 * asks NextGiven for another name, which comes from the operands, then from the list. A name that
 * opens as a folder starts the tree and the loop goes round again, so its files come ahead of the
 * next name. A folder that cannot be opened is reported and passed over.
 */
#include "cli/target_sequence.h"

#include <cerrno>

#include "cli/reports.h"
#include "common/string_table.h"

// One folder or a list may yield many targets, so either counts even if a single one comes.
bool TargetSequence::NamesTargets() const {
    return line_.targetCount > 1 || line_.recursion != Recursion::None ||
           line_.filesFrom != nullptr;
}

// The next FILE or listed name, null when there is none; `listed` tells which.
const char* TargetSequence::NextGiven(bool& listed) {
    listed = false;
    if (nextOperand_ < line_.targetCount) return line_.targets[nextOperand_++];
    if (line_.filesFrom == nullptr) {
        // Without a FILE, standard input.
        if (line_.targetCount > 0 || standardInputGiven_) return nullptr;
        // Makes the next call return null, so that standard input comes once.
        standardInputGiven_ = true;
        return standardStreamName;
    }
    if (listState_ == ListState::Unopened) {
        listState_ =
            list_.Open(line_.filesFrom, line_.nullSeparated) ? ListState::Open : ListState::Done;
    }
    // Reached after a failed opening as well as at the list's end, so the list is not asked again.
    if (listState_ == ListState::Done) return nullptr;
    listed = true;
    const char* name = list_.Next();
    if (name == nullptr) listState_ = ListState::Done;
    return name;
}

bool TargetSequence::Next(Target& target) {
    for (;;) {
        TreeFile found;
        if (tree_.Next(found)) {
            target = {found.path, false, found.folder, found.name, true};
            return true;
        }
        bool listed = false;
        const char* name = NextGiven(listed);
        if (name == nullptr) return false;
        // A listed name is a file's, never standard input's.
        bool standardInput = !listed && IsStandardStream(name);
        if (line_.recursion != Recursion::None && !standardInput) {
            TreeFolder folder;
            switch (OpenRootFolder(folder, name)) {
                case RootKind::Folder:
                    // The tree has just run out, so this root starts a fresh walk; an empty folder
                    // simply leads on to the next name.
                    tree_.Start(folder, name);
                    continue;
                case RootKind::Failed:
                    ReportFailure(name, IDS_TREE_FOLDER_UNREADABLE, errno);
                    failed_ = true;
                    continue;
                case RootKind::NotAFolder:
                    break;
            }
        }
        target = {name, standardInput, nullptr, nullptr, listed};
        return true;
    }
}
