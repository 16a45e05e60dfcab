// The two mapper formats and their readers, behind one entry point (ReadMapperRule) that
// every reader of rules calls: the rule list, the lint and the literal engine.
//
// A mapper is text ending at its first NUL; a UTF-8 byte-order mark at its very start, which
// some editors write, is no part of it. In either format the first rule's first text is what
// Forward searches for and its second what it writes (Reverse swaps them).
//
// .n2n: lines are separated by any run of CR and LF, so blank lines do not exist. A line that
// starts with a space is a comment; every other line is a rule line, and the rule lines pair
// up in file order into rules. A rule line's value is the line without its trailing spaces. A
// comment may stand between rules, never between the two lines of one rule.
//
// .tsv: a rule a line, `search<TAB>replacement`. Lines end at LF, and a CR right before the LF
// is no part of the line. Only the first tab splits; further ones belong to the replacement.
// In both texts `\t`, `\n`, `\r` and `\\` stand for a tab, LF, CR and a backslash; a backslash
// before any other byte is itself, so that `C:\Users` means what it says. Spaces are text,
// wherever they stand. An empty replacement deletes. A line that starts with `#` is a comment
// and an empty line is skipped. A line without a tab, or with nothing before its tab, is a
// corrupt rule.
#pragma once

#include <cstddef>

#include "common/heap_array.h"
#include "engine/rule_options.h"

enum RuleResult {
    RuleFound = 0,    // both lines of a rule were read
    EndOfRules = 1,   // the text ended before another rule began
    CorruptRule = 2,  // a first line was read, then the text ended or a comment came
};

// The number of the rule being read: the readers add one at each rule's first line (in .tsv at
// each rule line), and whoever restarts them at the top of the mapper sets it back to 0.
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

// One text of a rule: a view into the mapper text (.n2n) or into the texts decoded from it
// (.tsv).
struct SearchLine {
    const char* start;
    ptrdiff_t length;
};

// The mapper text after the UTF-8 byte-order mark at its start, if it has one.
const char* SkipByteOrderMark(const char* mapperText);

// A mapper's text in its format, with the room where the .tsv reader writes the texts it
// decodes: a block as long as the text, each decoded text at the offset of the bytes it comes
// from. Decoding never makes a text longer, so no text overwrites one that follows it, and its
// place in the block tells its place in the file.
struct MapperSource {
    const char* text = nullptr;
    MapperFormat format = MapperFormat::N2n;
    HeapArray<char> decoded;  // .tsv only
};

// Makes `source` the NUL-terminated `mapperText` in `format`. False when the heap refuses the
// room for decoded texts, which only .tsv needs.
bool OpenMapperSource(MapperSource& source, MapperFormat format, const char* mapperText);

// Where the first rule of `source` is read from, past a byte-order mark; sets ruleNumber to 0.
const char* FirstRuleCursor(const MapperSource& source);

// Reads the next rule at `cursor` in the source's format and moves the cursor past it, as
// RuleReader does: with RuleFound both texts are set, with CorruptRule only the first (of a
// .tsv line without a tab, the whole line), and ruleNumber holds the rule's number. The texts
// of .n2n are views into the mapper text; those of .tsv stay valid until the same bytes are
// read again into the same source.
RuleResult ReadMapperRule(MapperSource& source, const char*& cursor, SearchLine& first,
                          SearchLine& second);

// Where in the mapper text the bytes of the rule text at `text` stand.
const char* PlaceInMapper(const MapperSource& source, const char* text);
