#include "cli/name_globs.h"

#include <cstdint>

namespace {

// One character of a glob or a name: its code point, or its byte where no UTF-8 character
// begins there, and how many bytes it takes.
struct Character {
    uint32_t value;
    int length;
};

Character CharacterAt(const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    unsigned lead = bytes[0];
    int length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    if (lead < 0x80 || length == 1 || lead >= 0xF5) return {lead, 1};
    uint32_t value = lead & (0x7Fu >> length);
    for (int k = 1; k < length; ++k) {
        if ((bytes[k] & 0xC0) != 0x80) return {lead, 1};
        value = value << 6 | (bytes[k] & 0x3F);
    }
    // A long form of a shorter character, or a surrogate, is no character of UTF-8.
    constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[length] || (value >= 0xD800 && value < 0xE000) || value > 0x10FFFF) {
        return {lead, 1};
    }
    return {value, length};
}

// The character at `glob`, a backslash taking the one after it as itself. A backslash at the
// end of the glob escapes nothing: it is a character that no name holds, as it is to grep.
Character LiteralAt(const char* glob, int& escape) {
    escape = glob[0] == '\\' && glob[1] != '\0' ? 1 : 0;
    if (glob[0] == '\\' && escape == 0) return {UINT32_MAX, 1};
    return CharacterAt(glob + escape);
}

// Matches `c` against the set that begins right after the "[" at `glob`. Sets `end` after
// its "]" and returns whether `c` is in it; sets `end` to null where the set is not closed,
// and "[" is then a character of its own.
bool InSet(const char* glob, uint32_t c, const char*& end) {
    bool negated = *glob == '!' || *glob == '^';
    if (negated) ++glob;
    bool found = false;
    // A "]" first in the set is one of its characters.
    for (bool first = true; *glob != '\0'; first = false) {
        if (*glob == ']' && !first) {
            end = glob + 1;
            return found != negated;
        }
        int escape = 0;
        Character low = LiteralAt(glob, escape);
        glob += escape + low.length;
        Character high = low;
        if (glob[0] == '-' && glob[1] != ']' && glob[1] != '\0') {
            high = LiteralAt(glob + 1, escape);
            glob += 1 + escape + high.length;
        }
        if (low.value <= c && c <= high.value) found = true;
    }
    end = nullptr;
    return false;
}

}  // namespace

bool NameMatchesGlob(const char* glob, const char* name) {
    // Where the last "*" met resumes in the glob, and the place in the name it has reached:
    // a mismatch after it gives it one character more of the name.
    const char* afterStar = nullptr;
    const char* starReach = nullptr;
    while (*name != '\0') {
        if (*glob == '*') {
            afterStar = ++glob;
            starReach = name;
            continue;
        }
        Character c = CharacterAt(name);
        if (*glob != '\0') {
            const char* next = *glob == '?' ? glob + 1 : nullptr;
            bool matches = next != nullptr || (*glob == '[' && InSet(glob + 1, c.value, next));
            if (next == nullptr) {
                int escape = 0;
                Character g = LiteralAt(glob, escape);
                matches = g.value == c.value && g.length == c.length;
                next = glob + escape + g.length;
            }
            if (matches) {
                glob = next;
                name += c.length;
                continue;
            }
        }
        if (afterStar == nullptr) return false;
        glob = afterStar;
        starReach += CharacterAt(starReach).length;
        name = starReach;
    }
    while (*glob == '*') ++glob;
    return *glob == '\0';
}
