#include "lint/round_trip.h"

#include <algorithm>
#include <cstring>

#include "common/byte_string_set.h"
#include "engine/exchange_engine.h"
#include "engine/rule_list.h"
#include "engine/rule_matcher.h"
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
// exists: any byte of no line acts as every other of its kind. A printable one is taken
// where there is one, since a counterexample is shown to the user.
void AddByteOfNoLine(Pieces& pieces, const bool* inLines, size_t& byteCount, bool word) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int b = 1; b < 0x80; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            const bool printable = b >= 0x20 && b < 0x7F;
            if (printable == (pass == 0) && !inLines[b] && IsAsciiWordByte(byte) == word) {
                pieces.bytes[byteCount++] = byte;
                return;
            }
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

// The proof compares every part of each second line with the others: it is tried only where
// that stays well within a second.
constexpr uint64_t proofSteps = 20000000;

// A set of byte strings, each with the earliest rule that it was added for.
class TextSet {
public:
    // Adds the string, whose ByteStringHash is `hash`, for `rule`, rules being added in file
    // order. False when the heap refuses.
    bool Add(const char* start, ptrdiff_t length, uint64_t hash, ptrdiff_t rule) {
        size_t index = 0;
        bool added = false;
        if (!strings_.Add(start, static_cast<size_t>(length), hash, index, added)) return false;
        if (!added) return true;
        if (index == rules_.Size() && !rules_.Resize(std::max<size_t>(64, 2 * index))) {
            return false;
        }
        rules_[index] = rule;
        return true;
    }

    // The earliest rule that the string was added for, or -1 where it was not.
    ptrdiff_t Find(const char* start, ptrdiff_t length, uint64_t hash) const {
        const ptrdiff_t index = strings_.Find(start, static_cast<size_t>(length), hash);
        return index < 0 ? -1 : rules_[static_cast<size_t>(index)];
    }

private:
    ByteStringSet strings_;
    HeapArray<ptrdiff_t> rules_;
};

// The parts of the second lines that the proof looks up: the beginnings and the endings of each
// line that are not the whole of it, and the whole lines of the rules that Forward applies.
struct LineParts {
    TextSet beginnings, endings, applied;
};

// The steps the proof takes over `seconds`: every part of each line, hashed from each start.
uint64_t ProofSteps(const RuleList& seconds) {
    uint64_t steps = 0;
    for (ptrdiff_t r = 0; r < seconds.count; ++r) {
        const auto length = static_cast<uint64_t>(seconds.searches[static_cast<size_t>(r)].length);
        steps += length * (length + 1) / 2;
    }
    return steps;
}

// Fills `parts` from every second line. False when the heap refuses.
bool CollectParts(LineParts& parts, const RuleList& seconds, const bool* applied) {
    for (ptrdiff_t r = 0; r < seconds.count; ++r) {
        const SearchLine& line = seconds.searches[static_cast<size_t>(r)];
        uint64_t hash = byteStringHashStart;
        for (ptrdiff_t i = 0; i < line.length; ++i) {
            hash = ByteStringHashOn(hash, line.start[i]);
            if (i + 1 < line.length && !parts.beginnings.Add(line.start, i + 1, hash, r)) {
                return false;
            }
        }
        if (applied[r] && line.length > 0 && !parts.applied.Add(line.start, line.length, hash, r)) {
            return false;
        }
        for (ptrdiff_t from = 1; from < line.length; ++from) {
            const char* ending = line.start + from;
            const ptrdiff_t length = line.length - from;
            if (!parts.endings.Add(ending, length,
                                   ByteStringHash(ending, static_cast<size_t>(length)), r)) {
                return false;
            }
        }
    }
    return true;
}

// Whether Reverse, which finds rule `rule`'s second line `line` where Forward wrote it, could
// take another rule there or a line across its start: a line before it in file order that
// `line` begins, or one that begins `line` (its shadow, `shadow`); or a line that ends in a
// beginning of `line`, which would start in the bytes that Forward copied before it.
bool FoundOtherwise(const SearchLine& line, ptrdiff_t rule, ptrdiff_t shadow,
                    const LineParts& parts) {
    if (line.length == 0 || shadow >= 0) return true;
    uint64_t hash = byteStringHashStart;
    for (ptrdiff_t i = 0; i < line.length; ++i) {
        hash = ByteStringHashOn(hash, line.start[i]);
        if (parts.endings.Find(line.start, i + 1, hash) >= 0) return true;
    }
    const ptrdiff_t longer = parts.beginnings.Find(line.start, line.length, hash);
    return longer >= 0 && longer < rule;
}

// Whether a second line holds, after its first byte, the whole second line of a rule that
// Forward applies: it would start in the copied bytes before that replacement and take it in.
bool HoldsAnAppliedLine(const SearchLine& line, const LineParts& parts) {
    for (ptrdiff_t from = 1; from < line.length; ++from) {
        uint64_t hash = byteStringHashStart;
        for (ptrdiff_t to = from; to < line.length; ++to) {
            hash = ByteStringHashOn(hash, line.start[to]);
            if (parts.applied.Find(line.start + from, to + 1 - from, hash) >= 0) {
                return true;
            }
        }
    }
    return false;
}

// Fills in what Forward and Reverse make of the search's text, where the way back first
// differs from it, and the rules of each way.
bool Describe(OneWay& forward, OneWay& reverse, RoundTripSearch& search) {
    int64_t unused = 0;
    const auto ruleCount = static_cast<size_t>(forward.rules.list.count);
    if (!forward.Run(search.text.Data(), search.textLength, unused) ||
        !Keep(search.there, search.thereLength, forward.Result(), forward.ResultLength()) ||
        !reverse.Run(search.there.Data(), search.thereLength, unused) ||
        !Keep(search.back, search.backLength, reverse.Result(), reverse.ResultLength())) {
        return false;
    }
    const char* a = search.text.Data();
    const char* b = search.back.Data();
    ptrdiff_t at = 0;
    while (at < search.textLength && at < search.backLength && a[at] == b[at]) ++at;
    search.firstDifference = at;
    return NameRules(forward, a, search.textLength, ruleCount, search.forwardRules) &&
           NameRules(reverse, search.there.Data(), search.thereLength, ruleCount,
                     search.reverseRules);
}

}  // namespace

bool ReadBothSides(const char* mapperText, const RuleOptions& options, RuleList& firsts,
                   RuleList& seconds) {
    RuleOptions forwardOptions = options, reverseOptions = options;
    forwardOptions.direction = Direction::Forward;
    reverseOptions.direction = Direction::Reverse;
    return ReadRuleList(firsts, forwardOptions, mapperText) &&
           ReadRuleList(seconds, reverseOptions, mapperText);
}

// Reverse reads Forward's result from the left. Between replacements it meets bytes that
// Forward copied from the text; a line found there would lie in the text, unless it runs
// into the next replacement, which FoundOtherwise and HoldsAnAppliedLine rule out. At the
// start of a replacement, only its own rule's line matches first, by FoundOtherwise; Reverse
// takes it whole and goes on after it, so what lies within a replacement is never looked at.
bool ProveRoundTrip(const char* mapperText, const RuleOptions& options, bool& proved) {
    proved = false;
    if (options.wholeWords || ComparesWithoutCase(options)) return true;
    RuleList firsts, seconds;
    if (!ReadBothSides(mapperText, options, firsts, seconds)) return false;
    RuleOptions forwardOptions = options, reverseOptions = options;
    forwardOptions.direction = Direction::Forward;
    reverseOptions.direction = Direction::Reverse;
    const ptrdiff_t count = firsts.count;
    if (count == 0 || firsts.corruptRule != 0 || ProofSteps(seconds) > proofSteps) return true;
    const auto rules = static_cast<size_t>(count);
    HeapArray<ptrdiff_t> firstShadows, secondShadows;
    HeapArray<bool> applied;
    if (!firstShadows.Resize(rules) || !secondShadows.Resize(rules) || !applied.Resize(rules) ||
        !FindShadows(firsts.searches.Data(), count, firstShadows.Data(), forwardOptions) ||
        !FindShadows(seconds.searches.Data(), count, secondShadows.Data(), reverseOptions)) {
        return false;
    }
    for (size_t r = 0; r < rules; ++r) {
        applied[r] = firstShadows[r] < 0 && firsts.searches[r].length > 0;
    }
    LineParts parts;
    if (!CollectParts(parts, seconds, applied.Data())) return false;
    for (size_t r = 0; r < rules; ++r) {
        const SearchLine& line = seconds.searches[r];
        if (applied[r] &&
            FoundOtherwise(line, static_cast<ptrdiff_t>(r), secondShadows[r], parts)) {
            return true;
        }
        if (HoldsAnAppliedLine(line, parts)) return true;
    }
    proved = true;
    return true;
}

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
                        if (!Keep(search.text, search.textLength, text.Data(), textLength)) {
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
    return !search.found || Describe(forward, reverse, search);
}

bool DescribeRoundTripFailure(const char* mapperText, const RuleOptions& options, const char* text,
                              ptrdiff_t length, RoundTripSearch& search) {
    OneWay forward, reverse;
    if (!Prepare(forward, options, Direction::Forward, mapperText) ||
        !Prepare(reverse, options, Direction::Reverse, mapperText) ||
        !Keep(search.text, search.textLength, text, length)) {
        return false;
    }
    search.found = true;
    return Describe(forward, reverse, search);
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
