#include "common/string_table.h"

#include <cstring>

namespace {

struct StringEntry {
    int id;
    const char* text;
};

constexpr StringEntry stringTable[] = {
#define KS_STRING(name, id, text) {id, text},
#include "cli_strings.inc"
#include "strings.inc"
#undef KS_STRING
};

// Each entry also meets itself, so a unique id counts 1 and a repeated one 2 or more, which stops
// the build.
constexpr bool EachIdOnce() {
    for (const StringEntry& a : stringTable) {
        int seen = 0;
        for (const StringEntry& b : stringTable) seen += a.id == b.id;
        if (seen != 1) return false;
    }
    return true;
}
static_assert(EachIdOnce(), "a string id appears twice in res/strings.inc and res/cli_strings.inc");

}  // namespace

const char* StringTableText(int id) {
    for (const StringEntry& entry : stringTable) {
        if (entry.id == id) return entry.text;
    }
    return nullptr;
}

int CopyStringTableText(int id, char* buffer, int limit) {
    if (limit <= 0) return 0;
    const char* text = StringTableText(id);
    if (text == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    size_t length = std::strlen(text);
    // The limit is at least 1 here, so the subtraction cannot wrap; with limit 5, an 8-byte text
    // keeps 4 bytes.
    if (length > static_cast<size_t>(limit - 1)) length = limit - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}
