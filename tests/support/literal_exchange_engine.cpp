#include "support/literal_exchange_engine.h"

#include <cstdint>
#include <cstring>

#include "common/buffer_sizes.h"
#include "common/error_box.h"
#include "common/heap.h"
#include "common/platform.h"
#include "common/string_table.h"
#include "engine/mapper_rules.h"
#include "engine/word_characters.h"
#include "window/window_exchange.h"

namespace {

// Appends `length` bytes to the output; 0 when the heap refuses.
int AppendOutput(ptrdiff_t& capacity, OutputBuffer& output, const char* bytes, ptrdiff_t length) {
    if (!ReserveOutput(capacity, output, length, outputSlack)) return 0;
    // The end has already moved past the new bytes, so they begin `length` before it.
    std::memcpy(output.end - length, bytes, static_cast<size_t>(length));
    return 1;
}

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerCase(char c) { return c >= 'a' && c <= 'z'; }
char Folded(char c) { return IsCapital(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char Capital(char c) { return IsLowerCase(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether a match of the `length` bytes of `search`, from `matchStart` to `matchEnd` in the
// target that runs from `targetStart` to `end`, starts or ends inside a word: at one of its
// edges both the search line's own character and the target's neighbour are word characters.
bool CutsAWord(const char* targetStart, const char* matchStart, const char* matchEnd,
               const char* end, const char* search, ptrdiff_t length) {
    const char* searchEnd = search + length;
    return (WordCharacterAt(search, searchEnd) && WordCharacterBefore(targetStart, matchStart)) ||
           (WordCharacterBefore(search, searchEnd) && WordCharacterAt(matchEnd, end));
}

// Whether `search` matches at the cursor under `options`; the cursor then moves past the
// match, and is otherwise left alone.
bool MatchUnderOptions(const char*& cursor, const char* targetStart, const char* end,
                       const char* search, ptrdiff_t length, const RuleOptions& options) {
    const char* matchEnd = cursor;
    if (!MatchAtCursor(matchEnd, end, search, length, ComparesWithoutCase(options))) return false;
    if (options.wholeWords && CutsAWord(targetStart, cursor, matchEnd, end, search, length)) {
        return false;
    }
    cursor = matchEnd;
    return true;
}

enum class MatchCase { AsWritten, Capitals, Capitalised };

// How the `length` matched bytes at `match` are written, by the rule of the header.
MatchCase CaseOf(const char* match, ptrdiff_t length) {
    int letters = 0;
    bool lowerCase = false, capitalAfterFirst = false;
    for (ptrdiff_t i = 0; i < length; ++i) {
        letters += IsCapital(match[i]) || IsLowerCase(match[i]);
        lowerCase = lowerCase || IsLowerCase(match[i]);
        capitalAfterFirst = capitalAfterFirst || (i > 0 && IsCapital(match[i]));
    }
    if (letters >= 2 && !lowerCase) return MatchCase::Capitals;
    if (IsCapital(match[0]) && !capitalAfterFirst) return MatchCase::Capitalised;
    return MatchCase::AsWritten;
}

// Writes the `length` bytes of the replacement at `replacement` in the case of the match.
void GiveCaseOf(const char* match, ptrdiff_t matchLength, char* replacement, ptrdiff_t length) {
    switch (CaseOf(match, matchLength)) {
        case MatchCase::Capitals:
            for (ptrdiff_t i = 0; i < length; ++i) replacement[i] = Capital(replacement[i]);
            break;
        case MatchCase::Capitalised:
            replacement[0] = Capital(replacement[0]);
            break;
        case MatchCase::AsWritten:
            break;
    }
}

}  // namespace

int MatchAtCursor(const char*& cursor, const char* end, const char* pattern, ptrdiff_t length,
                  bool ignoreCase) {
    if (length > end - cursor) return 0;
    if (ignoreCase) {
        for (ptrdiff_t i = 0; i < length; ++i) {
            if (Folded(cursor[i]) != Folded(pattern[i])) return 0;
        }
    } else if (std::memcmp(cursor, pattern, static_cast<size_t>(length)) != 0) {
        return 0;
    }
    cursor += length;
    return 1;
}

int ReserveOutput(ptrdiff_t& capacity, OutputBuffer& output, ptrdiff_t n, ptrdiff_t slack) {
    ptrdiff_t written = output.start != nullptr ? output.end - output.start : 0;
    if (n > PTRDIFF_MAX - slack - written) return 0;
    ptrdiff_t needed = written + n;
    if (needed > capacity || output.start == nullptr) {
        void* block = ResizeHeapBlock(output.start, static_cast<size_t>(needed + slack));
        if (block == nullptr) return 0;
        output.start = static_cast<char*>(block);
        capacity = needed + slack;
    }
    output.end = output.start + needed;
    return 1;
}

int LiteralExchangeEngine(const RuleOptions& options, OutputBuffer& output, const char* cursor,
                          const char* end, const char* mapperText) {
    char status[textLimit];
    LoadText(IDS_TRANSFORMING, status, textLimit);
    SetStatusText(status);

    output.start = nullptr;
    output.end = nullptr;
    ptrdiff_t capacity = 0;
    exchangeCount = 0;
    const char* const targetStart = cursor;
    const bool forward = options.direction == Direction::Forward;
    MapperSource source;
    if (!OpenMapperSource(source, options.format, mapperText)) {
        ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
        return 0;
    }

    while (cursor < end) {
        // Every position reads the rules afresh from the top; the first that matches wins.
        const char* ruleCursor = FirstRuleCursor(source);
        for (;;) {
            SearchLine first = {nullptr, 0};
            SearchLine second = {nullptr, 0};
            RuleResult result = ReadMapperRule(source, ruleCursor, first, second);
            if (result == CorruptRule) {
                ReportCorruptMapper(ruleNumber);
                return 0;
            }
            if (result == EndOfRules) {
                if (!AppendOutput(capacity, output, cursor, 1)) {
                    ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
                    return 0;
                }
                ++cursor;
                break;
            }
            const char* search = forward ? first.start : second.start;
            ptrdiff_t searchLength = forward ? first.length : second.length;
            const char* replacement = forward ? second.start : first.start;
            ptrdiff_t replacementLength = forward ? second.length : first.length;
            const char* matchStart = cursor;
            // An empty search line would match everywhere without moving on: it never fires.
            if (searchLength > 0 &&
                MatchUnderOptions(cursor, targetStart, end, search, searchLength, options)) {
                if (!AppendOutput(capacity, output, replacement, replacementLength)) {
                    ShowErrorBox(IDS_ERROR_CAPTION, IDS_OUT_OF_MEMORY);
                    return 0;
                }
                if (options.preserveCase) {
                    GiveCaseOf(matchStart, cursor - matchStart, output.end - replacementLength,
                               replacementLength);
                }
                ++exchangeCount;
                break;
            }
        }
    }
    return 1;
}
