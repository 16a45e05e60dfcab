// Where kestrova-cli puts a target's result while it is transformed: into the new file of a
// replacement (-i, -o), to standard output, or nowhere (a dry run). A result for standard
// output that must be checked whole first (--reversible) waits in a scratch file and is
// copied out when the sink is closed, so that nothing of a result that fails reaches it. The
// place is opened at the first write, so that a target read whole is read before anything is
// opened for its result. A failure to write is kept, with its reason, and reported once the
// target is done, since for -i it matters only if an exchange was made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/command_line.h"
#include "files/file_replacement.h"

enum class SinkPlace { Nowhere, StandardOutput, ScratchForStandardOutput, File };

struct ResultSink {
    SinkPlace place;
    const char* name;             // the file written, for a report
    const HeldFile* held;         // for -i, the target read, which the result replaces
    const FileIdentity* mapper;   // the mapper, which no result may replace
    bool opened;                  // the place has been opened, or the attempt has failed
    FileReplacement replacement;  // for a scratch file, its stream alone
    bool begun;                   // the replacement's new file, or the scratch file, exists
    bool failed;                  // a write failed, with errno `reason`
    int reason;
    bool isMapper;    // the file opened for the result was the mapper, and is left unchanged
    int64_t written;  // the bytes of the result written so far
};

// Chooses the place of the result of `target`, open as `held` (null for standard input), that
// `line` asks for, never the file `mapper`. Nothing is opened yet.
void ChooseSink(ResultSink& sink, const CommandLine& line, const char* target, const HeldFile* held,
                const FileIdentity& mapper);

// Opens the place, unless it has been opened.
void OpenSink(ResultSink& sink);

// Writes the `length` bytes at `data` and sends them on at once, so that a device or a FIFO
// written into has them too. Nothing is written after a failure.
void WriteToSink(ResultSink& sink, const char* data, ptrdiff_t length);

// Removes the new file, if there is one; the old file stays.
void AbandonSink(ResultSink& sink);

// Puts the whole result in its place, once the sink is open: commits the replacement, or copies
// the scratch file to standard output. Returns false, having reported why and what became of
// the file, when it could not be put there.
bool CloseSink(ResultSink& sink);

// True when the whole result is written and only waits for its replacement's commit, which
// may then be done together with other results' (CommitFileReplacements): a new file to be
// renamed onto its target. Such a sink is closed by EndCommit, never by CloseSink.
bool WaitsForCommit(const ResultSink& sink);

// Ends a sink that waited for its commit, which `commit` says how it went, as CloseSink ends
// one: returns false, having reported why and what became of the file, when it failed.
bool EndCommit(ResultSink& sink, const BatchedCommit& commit);
