// Wildcards in kestrova-cli's FILE operands on Windows. The command prompt hands "*.txt" to a
// program as it stands, so the program expands it itself, against the long names of the
// files alone. The system's own matching, which the C runtime's expansion uses, tries each
// file's 8.3 short name too, and so takes a backup "notes.txt~", short name "NOTES~1.TXT",
// for one of "*.txt".
#pragma once

// Whether the file name `name` matches `pattern`, in which "*" stands for any run of
// characters, none included, and "?" for any one character; other characters match
// themselves, in either case, as Windows compares file names.
bool NameMatchesPattern(const wchar_t* pattern, const wchar_t* name);

// Replaces each of the `count` names at `names` whose last part holds "*" or "?" by the names
// of the entries of its folder that match that part, "." and ".." never, in the order of
// their names ignoring case, and keeps a pattern that matches nothing as it is. Afterwards
// `names` and `count` describe an array that lasts as long as the program. False, with errno
// set, when the heap refuses.
bool ExpandFilePatterns(const char* const*& names, int& count);
