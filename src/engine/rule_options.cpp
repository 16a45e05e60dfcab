/*
 * Turns a mapper's first line and its file name into run settings: OptionsInForce picks the prefix
 * by format, has ReadMapperOptions parse the line, then adds the caller's own options back.
 */
#include "engine/rule_options.h"

#include <cstring>

#include "engine/mapper_rules.h"

namespace {

const char tsvExtension[] = ".tsv";

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsLine(char c) { return c == '\0' || c == '\r' || c == '\n'; }

// The option that the `length` bytes at `word` name, or null when they name none.
const OptionWord* OptionNamed(const char* word, size_t length) {
    for (const OptionWord& o : optionWords) {
        // Equal lengths are checked first, since the word in the text has no NUL of its own; "wor"
        // or "words" thus never passes for "word".
        if (std::strlen(o.word) == length && std::memcmp(o.word, word, length) == 0) return &o;
    }
    return nullptr;
}

}  // namespace

bool ReadMapperOptions(const char* mapperText, const char* prefix, RuleOptions& options) {
    const size_t prefixLength = std::strlen(prefix);
    // A text shorter than the prefix differs at its NUL, where strncmp stops.
    if (std::strncmp(mapperText, prefix, prefixLength) != 0) return false;
    RuleOptions read = options;
    // Cleared so that a flag already set below means a word met twice, not an option the caller
    // had on.
    read.wholeWords = read.ignoreCase = read.preserveCase = false;
    const char* cursor = mapperText + prefixLength;
    for (;;) {
        while (*cursor == ' ') ++cursor;
        if (EndsLine(*cursor)) break;
        const char* wordStart = cursor;
        while (*cursor != ' ' && !EndsLine(*cursor)) ++cursor;
        const OptionWord* named = OptionNamed(wordStart, static_cast<size_t>(cursor - wordStart));
        // A word that names no option, or one met twice, makes the line a plain comment.
        if (named == nullptr || read.*named->option) return false;
        read.*named->option = true;
    }
    options = read;
    return true;
}

MapperFormat MapperFormatOfName(const char* name) {
    const size_t length = std::strlen(name), extensionLength = sizeof tsvExtension - 1;
    // Without this, the pointer below would lie before the start of a short name.
    if (length < extensionLength) return MapperFormat::N2n;
    const char* extension = name + length - extensionLength;
    for (size_t i = 0; i < extensionLength; ++i) {
        if (LowerCase(extension[i]) != tsvExtension[i]) return MapperFormat::N2n;
    }
    return MapperFormat::Tsv;
}

RuleOptions OptionsInForce(const RuleOptions& given, const char* mapperText) {
    RuleOptions options = given;
    const char* prefix = given.format == MapperFormat::Tsv ? tsvOptionsPrefix : n2nOptionsPrefix;
    ReadMapperOptions(SkipByteOrderMark(mapperText), prefix, options);
    // The read replaces all three flags: given ignoreCase and a line naming only `word`, it leaves
    // just wholeWords, and this loop restores ignoreCase.
    for (const OptionWord& o : optionWords)
        options.*o.option = options.*o.option || given.*o.option;
    return options;
}
