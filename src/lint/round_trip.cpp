#include "lint/round_trip.h"

#include <algorithm>
#include <cstring>

#include "engine/exchange_engine.h"
#include "engine/word_characters.h"

namespace {

// The texts tried at most: each is run through the engine up to three times, well within a
// second for mappers of a thousand rules.
constexpr uint64_t textsSearched = 1500000;

// The rules of one way, prepared, with the room and the output its runs reuse.
struct OneWay {
    PreparedRules rules;
    ScanRoom room;
    BlockOutput output{{nullptr, nullptr}, 0};

    ~OneWay() { std::free(output.buffer.start); }

    // Runs the rules over the `length` bytes at `text`, counting the exchanges by rule into
    // `perRule` where given. False when the heap refuses; the result is then in `output`.
    bool Run(const char* text, ptrdiff_t length, int64_t& exchanges, uint64_t* perRule = nullptr) {
        output.buffer.end = output.buffer.start;
        ExchangeTally tally{0, perRule};
        const BlockFailure failure = ExchangeBlock(rules, room, output, text, text + length, tally);
        exchanges = tally.exchanges;
        return failure == BlockFailure::None;
    }

    const char* Result() const { return output.buffer.start; }
    ptrdiff_t ResultLength() const { return output.buffer.end - output.buffer.start; }
};

bool Prepare(OneWay& d, RuleOptions options, Direction direction, const char* mapperText) {
    options.direction = direction;
    // One thread: the texts are short, and each is one block.
    EngineTuning tuning = defaultTuning;
    tuning.threads = 1;
    return PrepareRules(d.rules, options, mapperText, tuning);
}

bool Equal(const char* a, ptrdiff_t aLength, const char* b, ptrdiff_t bLength) {
    return aLength == bLength && std::memcmp(a, b, static_cast<size_t>(aLength)) == 0;
}

bool Keep(HeapArray<char>& kept, ptrdiff_t& keptLength, const char* bytes, ptrdiff_t length) {
    if (!kept.Resize(static_cast<size_t>(std::max<ptrdiff_t>(length, 1)))) return false;
    std::memcpy(kept.Data(), bytes, static_cast<size_t>(length));
    keptLength = length;
    return true;
}

// The pieces that texts are made of: each distinct first line, then the single bytes.
struct Pieces {
    HeapArray<SearchLine> lines;
    size_t count = 0;
    unsigned char bytes[256];
};

// A byte of no rule's lines, of a word character or not, appended to the pieces where one
// exists: any byte of no line acts as every other of its kind.
void AddByteOfNoLine(Pieces& pieces, const bool* inLines, size_t& byteCount, bool word) {
    for (int b = 1; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        if (!inLines[b] && b < 0x80 && IsAsciiWordByte(byte) == word) {
            pieces.bytes[byteCount++] = byte;
            return;
        }
    }
}

bool ListPieces(Pieces& pieces, const RuleList& forward, const RuleList& reverse) {
    const size_t ruleCount = static_cast<size_t>(forward.count);
    HeapArray<size_t> order;
    if (!order.Resize(std::max<size_t>(ruleCount, 1)) ||
        !pieces.lines.Resize(std::max<size_t>(ruleCount, 1) + 256)) {
        return false;
    }
    for (size_t r = 0; r < ruleCount; ++r) order[r] = r;
    const SearchLine* firsts = forward.searches.Data();
    auto before = [firsts](size_t a, size_t b) {
        const SearchLine &x = firsts[a], &y = firsts[b];
        if (x.length != y.length) return x.length < y.length;
        return std::memcmp(x.start, y.start, static_cast<size_t>(x.length)) < 0;
    };
    std::sort(order.Data(), order.Data() + ruleCount, before);
    bool inLines[256] = {};
    for (size_t i = 0; i < ruleCount; ++i) {
        const SearchLine& line = firsts[order[i]];
        const bool repeated = i > 0 && !before(order[i - 1], order[i]);
        if (line.length > 0 && !repeated) pieces.lines[pieces.count++] = line;
    }
    for (const RuleList* list : {&forward, &reverse}) {
        for (ptrdiff_t r = 0; r < list->count; ++r) {
            const SearchLine& line = list->searches[static_cast<size_t>(r)];
            for (ptrdiff_t i = 0; i < line.length; ++i) {
                inLines[static_cast<unsigned char>(line.start[i])] = true;
            }
        }
    }
    size_t byteCount = 0;
    for (int b = 0; b < 256; ++b) {
        if (inLines[b]) pieces.bytes[byteCount++] = static_cast<unsigned char>(b);
    }
    AddByteOfNoLine(pieces, inLines, byteCount, true);
    AddByteOfNoLine(pieces, inLines, byteCount, false);
    for (size_t i = 0; i < byteCount; ++i) {
        pieces.lines[pieces.count++] = {reinterpret_cast<const char*>(pieces.bytes + i), 1};
    }
    return true;
}

// The most pieces a text may have for all texts of up to that many to be tried, at least 1.
int PiecesWithinReach(size_t pieceCount) {
    uint64_t texts = 0, ofLength = 1;
    int pieces = 0;
    while (pieces < 64) {
        ofLength *= pieceCount;
        if (ofLength > textsSearched || texts + ofLength > textsSearched) break;
        texts += ofLength;
        ++pieces;
    }
    return std::max(pieces, 1);
}

// The first `roundTripRulesNamed` rules that a run of `d` over the text applied.
bool NameRules(OneWay& d, const char* text, ptrdiff_t length, size_t ruleCount, uint32_t* named) {
    HeapArray<uint64_t> perRule;
    if (!perRule.Resize(std::max<size_t>(ruleCount, 1))) return false;
    std::fill(perRule.Data(), perRule.Data() + ruleCount, 0);
    int64_t exchanges = 0;
    if (!d.Run(text, length, exchanges, perRule.Data())) return false;
    int count = 0;
    for (size_t r = 0; r < ruleCount && count < roundTripRulesNamed; ++r) {
        if (perRule[r] != 0) named[count++] = static_cast<uint32_t>(r);
    }
    std::fill(named + count, named + roundTripRulesNamed, noRuleNamed);
    return true;
}

}  // namespace

bool SearchRoundTrip(const char* mapperText, const RuleOptions& options, RoundTripSearch& search) {
    OneWay forward, reverse;
    if (!Prepare(forward, options, Direction::Forward, mapperText) ||
        !Prepare(reverse, options, Direction::Reverse, mapperText)) {
        return false;
    }
    search.found = false;
    search.piecesSearched = 0;
    const size_t ruleCount = static_cast<size_t>(forward.rules.list.count);
    if (ruleCount == 0 || forward.rules.list.corruptRule != 0) return true;
    Pieces pieces;
    if (!ListPieces(pieces, forward.rules.list, reverse.rules.list)) return false;
    const int most = PiecesWithinReach(pieces.count);
    ptrdiff_t longest = 0;
    for (size_t p = 0; p < pieces.count; ++p) longest = std::max(longest, pieces.lines[p].length);
    HeapArray<char> text;
    HeapArray<size_t> chosen;
    if (!text.Resize(static_cast<size_t>(longest) * static_cast<size_t>(most)) ||
        !chosen.Resize(static_cast<size_t>(most))) {
        return false;
    }
    for (int length = 1; length <= most; ++length) {
        std::fill(chosen.Data(), chosen.Data() + length, 0);
        for (;;) {
            ptrdiff_t textLength = 0;
            for (int i = 0; i < length; ++i) {
                const SearchLine& piece = pieces.lines[chosen[static_cast<size_t>(i)]];
                std::memcpy(text.Data() + textLength, piece.start,
                            static_cast<size_t>(piece.length));
                textLength += piece.length;
            }
            int64_t secondLines = 0, unused = 0;
            // A text that holds a second line is not one the question is about; of the others,
            // the shortest that does not come back is kept.
            if (!search.found || textLength < search.textLength) {
                if (!reverse.Run(text.Data(), textLength, secondLines)) return false;
                if (secondLines == 0) {
                    if (!forward.Run(text.Data(), textLength, unused) ||
                        !reverse.Run(forward.Result(), forward.ResultLength(), unused)) {
                        return false;
                    }
                    const bool comesBack =
                        Equal(reverse.Result(), reverse.ResultLength(), text.Data(), textLength);
                    if (!comesBack) {
                        if (!Keep(search.text, search.textLength, text.Data(), textLength) ||
                            !Keep(search.there, search.thereLength, forward.Result(),
                                  forward.ResultLength()) ||
                            !Keep(search.back, search.backLength, reverse.Result(),
                                  reverse.ResultLength())) {
                            return false;
                        }
                        search.found = true;
                    }
                }
            }
            // The next choice of pieces, the last one turning fastest.
            int i = length - 1;
            while (i >= 0 && ++chosen[static_cast<size_t>(i)] == pieces.count) {
                chosen[static_cast<size_t>(i--)] = 0;
            }
            if (i < 0) break;
        }
        search.piecesSearched = length;
    }
    if (!search.found) return true;
    const char* a = search.text.Data();
    const char* b = search.back.Data();
    ptrdiff_t at = 0;
    while (at < search.textLength && at < search.backLength && a[at] == b[at]) ++at;
    search.firstDifference = at;
    return NameRules(forward, a, search.textLength, ruleCount, search.forwardRules) &&
           NameRules(reverse, search.there.Data(), search.thereLength, ruleCount,
                     search.reverseRules);
}

bool FindCopiedSecondLines(const char* mapperText, const RuleOptions& options,
                           HeapArray<bool>& copied, ptrdiff_t& count) {
    OneWay forward, reverse;
    if (!Prepare(forward, options, Direction::Forward, mapperText) ||
        !Prepare(reverse, options, Direction::Reverse, mapperText)) {
        return false;
    }
    count = reverse.rules.list.count;
    if (!copied.Resize(static_cast<size_t>(std::max<ptrdiff_t>(count, 1)))) return false;
    for (ptrdiff_t r = 0; r < count; ++r) {
        const SearchLine& second = reverse.rules.list.searches[static_cast<size_t>(r)];
        int64_t exchanges = 0;
        copied[static_cast<size_t>(r)] = false;
        if (second.length == 0) continue;
        if (!forward.Run(second.start, second.length, exchanges)) return false;
        copied[static_cast<size_t>(r)] =
            Equal(forward.Result(), forward.ResultLength(), second.start, second.length);
    }
    return true;
}
