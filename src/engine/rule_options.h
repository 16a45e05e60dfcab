// What a run's result depends on besides the mapper and the target: the direction and the
// matching options (whole words, letter case), which a mapper may name on its first line.
// They belong here and never in EngineTuning (exchange_engine.h), which changes only how fast
// a run goes. The literal engine (tests/support/literal_exchange_engine.h) defines exactly
// what each option does.
#pragma once

// The two directions of a transformation, as the window's buttons, kestrova-cli's -r and the
// engine take them: Forward searches for each rule's first line and writes its second,
// Reverse the other way round. Their values are the numbers by which the window's Forward and
// Reverse command names them.
enum class Direction { Reverse = 0, Forward = 1 };

// The direction of the window's number `number`: any nonzero number is Forward.
constexpr Direction DirectionOf(int number) {
    return number != 0 ? Direction::Forward : Direction::Reverse;
}

// The window's number of `direction`.
constexpr int DirectionNumber(Direction direction) { return static_cast<int>(direction); }

// How a mapper's text is written: `.n2n`, a rule as two lines, or `.tsv`, a rule a line with
// the two texts apart by a tab.
enum class MapperFormat { N2n, Tsv };

struct RuleOptions {
    Direction direction;
    // A match counts only where it neither starts nor ends inside a word, as
    // engine/word_characters.h tells word characters.
    bool wholeWords = false;
    // ASCII letters compare without regard to case; every other byte compares exactly.
    bool ignoreCase = false;
    // The replacement takes the capitals of the match it replaces; implies ignoreCase.
    bool preserveCase = false;
    MapperFormat format = MapperFormat::N2n;
};

// Whether the search lines compare without regard to the case of ASCII letters.
constexpr bool ComparesWithoutCase(const RuleOptions& options) {
    return options.ignoreCase || options.preserveCase;
}

// The words by which an options line names the matching options, in the order that they are
// listed in.
struct OptionWord {
    const char* word;
    bool RuleOptions::*option;
};

inline constexpr OptionWord optionWords[] = {
    {"word", &RuleOptions::wholeWords},
    {"ignore-case", &RuleOptions::ignoreCase},
    {"preserve-case", &RuleOptions::preserveCase},
};

// How a mapper's first line begins when it names the matching options: a comment line in
// `.n2n`, a `#` line in `.tsv`.
constexpr const char n2nOptionsPrefix[] = " kestrova:";
constexpr const char tsvOptionsPrefix[] = "#kestrova:";

// Reads the matching options from the first line of `mapperText` when that line is an
// options line: it begins with `prefix`, right at the text's first byte, and the rest of it,
// up to the first CR, LF or NUL, is a list of words separated by spaces (byte 32; no other
// blank), each at most once, in any order: `word` (wholeWords), `ignore-case` (ignoreCase),
// `preserve-case` (preserveCase). A list may be empty. Then the three options are set to
// what the line names, the direction is left alone, and the result is true. A line with a
// word that is not one of these, or with a word twice, is no options line but a plain
// comment, so that a misspelt word never gives half of what the line meant: the result is
// false and `options` is unchanged, as it is when the first line does not begin with
// `prefix` (an options line anywhere but first is a plain comment too).
bool ReadMapperOptions(const char* mapperText, const char* prefix, RuleOptions& options);

// The format of the mapper named `name` by its extension: `.tsv` in any letter case is .tsv,
// anything else .n2n.
MapperFormat MapperFormatOfName(const char* name);

// The options a run uses: the direction and format of `given`, and the matching options that
// the first line of `mapperText` names (after a byte-order mark), in the options line of the
// given format, with those of `given` added.
RuleOptions OptionsInForce(const RuleOptions& given, const char* mapperText);
