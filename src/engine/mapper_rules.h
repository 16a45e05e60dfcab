// The mapper format and its reader.
//
// A mapper is text ending at its first NUL. Lines are separated by any run of CR and LF, so
// blank lines do not exist. A line that starts with a space is a comment; every other line is
// a rule line, and the rule lines pair up in file order into rules: the first line of a rule
// is what Forward searches for, the second what it writes (Reverse swaps them). A rule line's
// value is the line without its trailing spaces. A comment may stand between rules, never
// between the two lines of one rule.
#pragma once

#include <cstddef>

enum RuleResult {
    RuleFound = 0,    // both lines of a rule were read
    EndOfRules = 1,   // the text ended before another rule began
    CorruptRule = 2,  // a first line was read, then the text ended or a comment came
};

// The number of the rule being read: RuleReader adds one at each first line, and whoever
// restarts the reader at the top of the mapper sets it back to 0.
extern int ruleNumber;

// 1 when `c` occurs in the NUL-terminated `set`, else 0; NUL itself is never a member.
int InCharSet(const char* set, char c);

// Advances `cursor` over the bytes that are members of `set`. When `dest` is given, every
// byte passed over is also stored there and `dest` advances with it; no NUL is written.
void SkipCharSet(const char*& cursor, const char* set, char** dest = nullptr);

// Advances `cursor` over the bytes that are neither members of `set` nor NUL, copying them
// to `dest` as SkipCharSet does.
void SkipToCharSet(const char*& cursor, const char* set, char** dest = nullptr);

// Reads the next rule at `cursor` and moves the cursor past it. With RuleFound the two lines
// are views into the mapper text; with CorruptRule only the first line is set, and ruleNumber
// holds the number of the incomplete rule. Nothing is copied or allocated.
RuleResult RuleReader(ptrdiff_t& firstLength, const char*& firstStart, ptrdiff_t& secondLength,
                      const char*& secondStart, const char*& cursor);
