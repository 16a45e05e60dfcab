#include "engine/mapper_rules.h"

#include <cstring>

int ruleNumber = 0;

namespace {

const char lineBreaks[] = "\r\n";

const char byteOrderMark[] = "\xEF\xBB\xBF";

// The byte that a backslash and `c` stand for in .tsv, or NUL when they stand for themselves.
char EscapedByte(char c) {
    switch (c) {
        case 't':
            return '\t';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case '\\':
            return '\\';
        default:
            return '\0';
    }
}

// Decodes the .tsv text from `from` up to `to` into `source`'s room, at the same offset.
SearchLine DecodeTsvText(MapperSource& source, const char* from, const char* to) {
    char* const start = source.decoded.Data() + (from - source.text);
    char* out = start;
    while (from < to) {
        char c = *from++;
        if (c == '\\' && from < to && EscapedByte(*from) != '\0') c = EscapedByte(*from++);
        *out++ = c;
    }
    return {start, out - start};
}

// The .tsv reader: ReadMapperRule for a `search<TAB>replacement` line.
RuleResult TsvRuleReader(MapperSource& source, const char*& cursor, SearchLine& first,
                         SearchLine& second) {
    for (;;) {
        if (*cursor == '\0') return EndOfRules;
        const char* lineStart = cursor;
        const char* lineEnd = lineStart;
        while (*lineEnd != '\n' && *lineEnd != '\0') ++lineEnd;
        const char* next = *lineEnd == '\n' ? lineEnd + 1 : lineEnd;
        const char* textEnd =
            *lineEnd == '\n' && lineEnd > lineStart && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
        if (textEnd == lineStart || *lineStart == '#') {
            cursor = next;
            continue;
        }
        ++ruleNumber;
        const char* tab = static_cast<const char*>(
            std::memchr(lineStart, '\t', static_cast<size_t>(textEnd - lineStart)));
        if (tab == nullptr || tab == lineStart) {
            // Left on the corrupt line, as the .n2n reader is left on the comment it met.
            first = DecodeTsvText(source, lineStart, tab != nullptr ? tab : textEnd);
            return CorruptRule;
        }
        first = DecodeTsvText(source, lineStart, tab);
        second = DecodeTsvText(source, tab + 1, textEnd);
        cursor = next;
        return RuleFound;
    }
}

}  // namespace

int InCharSet(const char* set, char c) {
    for (; *set != '\0'; ++set) {
        if (*set == c) return 1;
    }
    return 0;
}

void SkipCharSet(const char*& cursor, const char* set, char** dest) {
    while (InCharSet(set, *cursor)) {
        if (dest != nullptr) *(*dest)++ = *cursor;
        ++cursor;
    }
}

void SkipToCharSet(const char*& cursor, const char* set, char** dest) {
    while (*cursor != '\0' && !InCharSet(set, *cursor)) {
        if (dest != nullptr) *(*dest)++ = *cursor;
        ++cursor;
    }
}

RuleResult RuleReader(ptrdiff_t& firstLength, const char*& firstStart, ptrdiff_t& secondLength,
                      const char*& secondStart, const char*& cursor) {
    // Only at the very top of the text can the cursor stand on a line break; after every
    // line the breaks that follow it are skipped at once.
    SkipCharSet(cursor, lineBreaks);
    bool holdsFirstLine = false;
    for (;;) {
        if (*cursor == '\0') return holdsFirstLine ? CorruptRule : EndOfRules;
        if (*cursor == ' ') {
            // A comment line; between the two lines of a rule it leaves the rule incomplete.
            if (holdsFirstLine) return CorruptRule;
            SkipToCharSet(cursor, lineBreaks);
            SkipCharSet(cursor, lineBreaks);
            continue;
        }
        const char* lineStart = cursor;
        SkipToCharSet(cursor, lineBreaks);
        const char* valueEnd = cursor;
        while (valueEnd > lineStart && valueEnd[-1] == ' ') --valueEnd;
        SkipCharSet(cursor, lineBreaks);
        if (holdsFirstLine) {
            secondStart = lineStart;
            secondLength = valueEnd - lineStart;
            return RuleFound;
        }
        firstStart = lineStart;
        firstLength = valueEnd - lineStart;
        holdsFirstLine = true;
        ++ruleNumber;
    }
}

const char* SkipByteOrderMark(const char* mapperText) {
    const size_t length = sizeof byteOrderMark - 1;
    return std::strncmp(mapperText, byteOrderMark, length) == 0 ? mapperText + length : mapperText;
}

bool OpenMapperSource(MapperSource& source, MapperFormat format, const char* mapperText) {
    source.text = mapperText;
    source.format = format;
    return format != MapperFormat::Tsv || source.decoded.Resize(std::strlen(mapperText));
}

const char* FirstRuleCursor(const MapperSource& source) {
    ruleNumber = 0;
    return SkipByteOrderMark(source.text);
}

RuleResult ReadMapperRule(MapperSource& source, const char*& cursor, SearchLine& first,
                          SearchLine& second) {
    if (source.format == MapperFormat::Tsv) return TsvRuleReader(source, cursor, first, second);
    return RuleReader(first.length, first.start, second.length, second.start, cursor);
}

const char* PlaceInMapper(const MapperSource& source, const char* text) {
    if (source.format != MapperFormat::Tsv) return text;
    return source.text + (text - source.decoded.Data());
}
