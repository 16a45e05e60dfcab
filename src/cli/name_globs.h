// The GLOBs of kestrova-cli's --include, --exclude and --exclude-dir, matched against a file's
// or a folder's name alone, as GNU grep matches them: "*" stands for any run of characters,
// none included, "?" for any one character, "[...]" for one of a set ("[a-z]", "[!~]" or
// "[^~]" for one not in it), and a backslash takes the next character as itself. A character
// is one of UTF-8, or a byte where the name is not UTF-8; letter case counts.
#pragma once

bool NameMatchesGlob(const char* glob, const char* name);
