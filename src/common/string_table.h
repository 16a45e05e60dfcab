// The string table: every user-visible text by its id. The ids come from res/strings.inc, the
// Windows program's texts, and res/cli_strings.inc, kestrova-cli's own, the one source of each
// text; the Windows program loads its texts from its resources, every other build from the
// table compiled here.
#pragma once

enum StringId {
#define KS_STRING(name, id, text) name = id,
#include "cli_strings.inc"
#include "strings.inc"
#undef KS_STRING
};

// The text of a string id, or null for an id the table does not hold.
const char* StringTableText(int id);

// Copies the text of `id` into `buffer` the way a string resource is loaded: at most
// `limit` - 1 bytes and a NUL. Returns the number of bytes copied, 0 for an unknown id.
int CopyStringTableText(int id, char* buffer, int limit);
