// The mapper named on kestrova-cli's command line: read to its end, whatever kind of file it
// is, and checked for --check.
#pragma once

#include <cstddef>

#include "engine/mapper_rules.h"
#include "engine/rule_options.h"
#include "files/file_replacement.h"

// Reads the mapper at `path` whole with a NUL after it into a new block from the C heap;
// `size` counts the file's bytes and the NUL, and `identity`, where given, tells which file it
// was. Returns false, having reported why, when it cannot be read.
bool ReadMapperFile(const char* path, char*& mapperText, ptrdiff_t& size,
                    FileIdentity* identity = nullptr);

// Reports that the mapper at `path`, whose NUL-terminated text `mapperText` is open as
// `source`, is corrupted at its incomplete rule, by the rule's number and line.
void ReportCorruptRule(const char* path, MapperSource& source, const char* mapperText);

// The directions that --check judges: the one that a run takes, or both, for a mapper that
// is run both ways, and whether it searches for text that Reverse does not give back.
struct CheckedDirections {
    bool forward;
    bool reverse;
    bool roundTrip;
};

// Reads every rule of the mapper at `path` in the format of `options` and reports on standard
// error, a line a finding, as "PATH:LINE: warning: TEXT" or "PATH:LINE: error: TEXT" (without
// LINE for the whole file): a file that is not text the reader can take, the first corrupt
// rule, a mapper without rules, rules whose lines are equal or lose their trailing spaces,
// and for each of `directions` the rules that never fire in it, the second lines that Reverse
// cannot tell apart and the replacements that a second run would change again. Then, on
// standard output unless a rule is corrupt, it prints a byte-order mark that was skipped, the
// matching options in force (those of `options` and those the mapper names), the rules that
// delete, and how many rules it holds. Returns the exit status: a failure for an unusable
// mapper, and for any warning when `strict`.
int CheckMapper(const char* path, const RuleOptions& options, CheckedDirections directions,
                bool strict);
