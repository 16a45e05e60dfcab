/*
 * Checks how a mapper's options are read and combined: parsing the options line that may open a
 * mapper, choosing the format from a file name, merging a caller's options with the mapper's own,
 * and the comparison that case preservation implies. The two larger tables run as parameterized
 * suites, one test for each row. Their results are compared through the text that Described
 * builds, so a failed row prints readable words rather than separate flags.
 */
#include "engine/rule_options.h"

#include <gtest/gtest.h>

#include <string>

#include "test_names.h"

namespace {

// The record as words, the direction first.
std::string Described(const RuleOptions& options) {
    // The words come out in a fixed order, whatever order a mapper named them in, so a line with
    // "preserve-case word ignore-case" is still expected as "forward word ignore-case
    // preserve-case". The format is not part of the text and has to be compared on its own.
    std::string text = options.direction == Direction::Forward ? "forward" : "reverse";
    if (options.wholeWords) text += " word";
    if (options.ignoreCase) text += " ignore-case";
    if (options.preserveCase) text += " preserve-case";
    return text;
}

// The name also becomes the test's name through DescriptionAsName. GoogleTest needs names to be
// unique within a suite, so two rows must still differ once spaces and punctuation have turned
// into underscores.
struct OptionsLineCase {
    const char* name;
    const char* prefix;
    std::string mapper;
    // The expected return value of ReadMapperOptions. Where it is false, the options text has to
    // be that of the untouched starting record, since a rejected line may not be applied in part.
    bool read;
    std::string options;
};

// Every case starts from a record with all three options on, so that a line that is read
// shows which it turns off, and one that is not shows that nothing changed.
const OptionsLineCase optionsLineCases[] = {
    {"all three in any order", n2nOptionsPrefix,
     " kestrova: preserve-case word ignore-case\na\nb\n", true,
     "forward word ignore-case preserve-case"},
    {"one word turns the others off", n2nOptionsPrefix, " kestrova: word\r\na\nb", true,
     "forward word"},
    {"the tsv prefix", tsvOptionsPrefix, "#kestrova: ignore-case\n", true, "forward ignore-case"},
    {"runs of spaces around and between words", n2nOptionsPrefix,
     " kestrova:   preserve-case    word   \n", true, "forward word preserve-case"},
    {"no space after the colon", n2nOptionsPrefix, " kestrova:word", true, "forward word"},
    {"no words", n2nOptionsPrefix, " kestrova:\na\nb", true, "forward"},
    {"the line ends at the NUL", n2nOptionsPrefix, " kestrova: ignore-case", true,
     "forward ignore-case"},
    {"the next line is a rule, not options", n2nOptionsPrefix, " kestrova: word\nignore-case\n",
     true, "forward word"},
    {"after a blank line", n2nOptionsPrefix, "\n kestrova: word\n", false,
     "forward word ignore-case preserve-case"},
    {"after a comment line", n2nOptionsPrefix, " options:\n kestrova: word\n", false,
     "forward word ignore-case preserve-case"},
    {"an unknown word", n2nOptionsPrefix, " kestrova: word whole\n", false,
     "forward word ignore-case preserve-case"},
    {"a word twice", n2nOptionsPrefix, " kestrova: word ignore-case word\n", false,
     "forward word ignore-case preserve-case"},
    {"a known word made longer", n2nOptionsPrefix, " kestrova: words\n", false,
     "forward word ignore-case preserve-case"},
    {"a tab between words", n2nOptionsPrefix, " kestrova: word\tignore-case\n", false,
     "forward word ignore-case preserve-case"},
    {"capitals in the prefix", n2nOptionsPrefix, " Kestrova: word\n", false,
     "forward word ignore-case preserve-case"},
    {"the other format's prefix", n2nOptionsPrefix, "#kestrova: word\n", false,
     "forward word ignore-case preserve-case"},
    {"an empty mapper", n2nOptionsPrefix, "", false, "forward word ignore-case preserve-case"},
};

class MapperOptionsLine : public testing::TestWithParam<OptionsLineCase> {};

// The return value and the record are both checked, because a parser that set options word by word
// before meeting a bad one, as in " kestrova: word whole", could return false and still have
// changed the record.
TEST_P(MapperOptionsLine, IsReadOnlyWholeAndFirst) {
    const OptionsLineCase& c = GetParam();
    // The three flags are wholeWords, ignoreCase and preserveCase, in that order. After "
    // kestrova: word" only the first stays on, which Described gives as "forward word".
    RuleOptions options{Direction::Forward, true, true, true};
    EXPECT_EQ(ReadMapperOptions(c.mapper.c_str(), c.prefix, options), c.read);
    EXPECT_EQ(Described(options), c.options);
}

INSTANTIATE_TEST_SUITE_P(Lines, MapperOptionsLine, testing::ValuesIn(optionsLineCases),
                         DescriptionAsName());

TEST(RuleOptions, TheFormatComesFromTheExtension) {
    // Only a last extension of ".tsv", in any letter case, selects Tsv. The dot is required, so
    // "tsv" is N2n while ".tsv" is Tsv, and "typos.tsv.bak" is judged by its ".bak". Other names,
    // the empty one included, fall back to N2n.
    const struct {
        const char* name;
        MapperFormat format;
    } names[] = {
        {"typos.tsv", MapperFormat::Tsv}, {"C:\\maps\\TYPOS.TsV", MapperFormat::Tsv},
        {".tsv", MapperFormat::Tsv},      {"rules.n2n", MapperFormat::N2n},
        {"tsv", MapperFormat::N2n},       {"typos.tsv.bak", MapperFormat::N2n},
        {"typos.csv", MapperFormat::N2n}, {"", MapperFormat::N2n},
    };
    for (const auto& n : names) {
        EXPECT_EQ(MapperFormatOfName(n.name), n.format) << n.name;
    }
}

// The options given by the caller, the mapper's text, and the merged record expected from the two,
// as Described words it.
struct InForceCase {
    const char* name;
    RuleOptions given;
    std::string mapper;
    std::string inForce;
};

// Merging only adds: ignore-case from the caller and word from the mapper give both, and neither
// side can turn off what the other turned on. The direction comes from the caller, as the Reverse
// row shows. A record written as {Direction::Forward} leaves its other members at their defaults,
// with no option on. The format decides which prefix counts, so a line with the other format's
// prefix adds nothing.
const InForceCase inForceCases[] = {
    {"none named, none given", {Direction::Forward}, "a\nb\n", "forward"},
    {"the mapper's own", {Direction::Reverse}, " kestrova: word\na\nb\n", "reverse word"},
    {"the caller's added to the mapper's",
     {Direction::Forward, false, true, false},
     " kestrova: word\n",
     "forward word ignore-case"},
    {"the caller's alone",
     {Direction::Forward, true, false, true},
     "a\nb\n",
     "forward word preserve-case"},
    {"after a byte-order mark",
     {Direction::Forward},
     "\xEF\xBB\xBF kestrova: preserve-case\n",
     "forward preserve-case"},
    {"the tsv line in a tsv mapper",
     {Direction::Forward, false, false, false, MapperFormat::Tsv},
     "#kestrova: ignore-case\na\tb\n",
     "forward ignore-case"},
    {"the n2n line in a tsv mapper is a rule",
     {Direction::Forward, false, false, false, MapperFormat::Tsv},
     " kestrova: word\n",
     "forward"},
    {"the tsv line in an n2n mapper is a rule",
     {Direction::Forward},
     "#kestrova: word\n",
     "forward"},
};

class OptionsInForceTable : public testing::TestWithParam<InForceCase> {};

TEST_P(OptionsInForceTable, AddTheCallersToTheMappers) {
    const InForceCase& c = GetParam();
    RuleOptions options = OptionsInForce(c.given, c.mapper.c_str());
    EXPECT_EQ(Described(options), c.inForce);
    // Described leaves the format out, so it is compared here: an options line may add options but
    // must not change the format under which the mapper is read.
    EXPECT_EQ(options.format, c.given.format);
}

INSTANTIATE_TEST_SUITE_P(Mappers, OptionsInForceTable, testing::ValuesIn(inForceCases),
                         DescriptionAsName());

// Preserving case is enough by itself to make the comparison ignore case, even with ignoreCase
// off, as the last record shows. Code that compares text should therefore ask ComparesWithoutCase
// and not read ignoreCase alone.
TEST(RuleOptions, PreservingCaseComparesWithoutCase) {
    EXPECT_FALSE(ComparesWithoutCase({Direction::Forward}));
    EXPECT_TRUE(ComparesWithoutCase({Direction::Forward, false, true, false}));
    EXPECT_TRUE(ComparesWithoutCase({Direction::Forward, false, false, true}));
}

}  // namespace
