// kestrova-cli --check run as a real process over one mapper at a time: what it finds, in
// which order and for which direction, each finding as "FILE:LINE: warning: TEXT", and the
// exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/test_files.h"

namespace {

using namespace std::string_literals;

struct CheckCase {
    const char* name;
    std::string mapper;
    int status;
    std::string output;
    std::vector<std::string> findings;      // on standard error, each after the mapper's name
    std::vector<std::string> options = {};  // besides --check
    std::string file = "m.n2n";             // the mapper's name
};

const char mrsTrap[] = "Mr\nMister\nMrs\nMissus\n";
const char mrsFinding[] =
    ":3: warning: Forward: rule 2 \"Mrs\" never fires: rule 1 (line 1) \"Mr\" comes first and "
    "begins it.";
const char doctorTrap[] = "Dr.\nDoctor\nDrs.\nDoctors\n";
const char doctorFinding[] =
    ":4: warning: Reverse: rule 2 \"Doctors\" never fires: rule 1 (line 2) \"Doctor\" comes "
    "first and begins it.";
const char utf16Finding[] =
    ": error: The mapper seems to be saved as UTF-16; save it as UTF-8 or in the system's code "
    "page.";

const char provedLine[] =
    "Round trip: Reverse gives back every text that holds no second line, however long: where "
    "Forward writes a rule's second line, Reverse can match only that line there, and no line "
    "can run into it from the bytes before.\n";

// The information line on the second lines that Forward copies, by their count and first.
std::string CopiedLine(int count, int rule, int line, const std::string& quoted) {
    return "Forward leaves the second lines of " + std::to_string(count) +
           " rules as they are, the first rule " + std::to_string(rule) + " (line " +
           std::to_string(line) + ") " + quoted +
           ": Reverse turns text that holds one into its rule's first line, though Forward "
           "never wrote it.\n";
}

// `count` .tsv rules "q001" to "Q001" and on, none of which meets another in either direction.
std::string QuietRules(int count) {
    std::string mapper;
    for (int k = 1; k <= count; ++k) {
        char rule[32];
        std::snprintf(rule, sizeof rule, "q%03d\tQ%03d\n", k, k);
        mapper += rule;
    }
    return mapper;
}

// Rules "r00001" to "r50000", none beginning another, then one that both directions find.
std::string ManyRules() {
    std::string mapper;
    for (int k = 1; k <= 50000; ++k) {
        // Adding 100000 and dropping the leading 1 pads to five digits: k = 7 gives "100007", then
        // "00007". As all these lines are equally long and different, none can begin another.
        std::string digits = std::to_string(100000 + k).substr(1);
        mapper += "r" + digits + "\nR" + digits + "\n";
    }
    return mapper + "r12345x\nR00007\n";
}

const std::vector<CheckCase>& CheckCases() {
    static const std::vector<CheckCase> cases = {
        {"a clean mapper",
         " British to American\r\ncolour\r\ncolor\r\n\r\nflavour\r\nflavor\r\n",
         0,
         "The mapper holds 2 rules.\n",
         {}},
        {"a UTF-8 byte-order mark is information, which strict does not fail",
         "\xEF\xBB\xBF"
         "cat\ndog\n",
         0,
         "The mapper begins with a UTF-8 byte-order mark, which is skipped.\n"
         "The mapper holds 1 rules.\n",
         {},
         {"--strict"}},
        {"UTF-16 little-endian with its mark",
         "\xFF\xFE"
         "c\0a\0t\0\n\0d\0o\0g\0\n\0"s,
         1,
         "",
         {utf16Finding}},
        {"UTF-16 little-endian without a mark",
         "c\0a\0t\0\n\0d\0o\0g\0\n\0"s,
         1,
         "",
         {utf16Finding}},
        {"UTF-16 big-endian without a mark",
         "\0M\0r\0\n\0M\0i\0s\0t\0e\0r\0\n"s,
         1,
         "",
         {utf16Finding}},
        // Lines 3 and 6 are blank, line 5 ends with a lone CR; the rule after the comment on
        // line 9 is not read, so "cat" there is not reported.
        {"a corrupt rule by its number and line, after the rules before it",
         "cat\r\ndog\r\n\r\ncats\r\nkittens\r\r\n comment\nfox\n comment\ncat\nmouse\n",
         1,
         "",
         {":8: error: The mapper file is corrupted at the rule 3.",
          ":4: warning: Forward: rule 2 \"cats\" never fires: rule 1 (line 1) \"cat\" comes "
          "first and begins it."}},
        {"Forward: a rule that an earlier one begins",
         mrsTrap,
         0,
         "The mapper holds 2 rules.\n",
         {mrsFinding}},
        {"strict: a warning fails the check, which still reports everything",
         mrsTrap,
         1,
         "The mapper holds 2 rules.\n",
         {mrsFinding},
         {"--strict"}},
        {"strict: a clean mapper passes",
         "cat\ndog\n",
         0,
         "The mapper holds 1 rules.\n",
         {},
         {"--strict"}},
        // Each direction is judged alone, and --strict fails only on what concerns the
        // directions checked.
        {"Forward: a second line that an earlier one begins is not Forward's concern",
         doctorTrap,
         0,
         "The mapper holds 2 rules.\n",
         {},
         {"--strict"}},
        {"-r: a second line that an earlier one begins",
         doctorTrap,
         0,
         "The mapper holds 2 rules.\n",
         {doctorFinding},
         {"-r"}},
        {"-r --strict fails on a Reverse warning",
         doctorTrap,
         1,
         "The mapper holds 2 rules.\n",
         {doctorFinding},
         {"-r", "--strict"}},
        {"-r: a first line that an earlier one begins is not Reverse's concern",
         mrsTrap,
         0,
         "The mapper holds 2 rules.\n",
         {},
         {"--reverse", "--strict"}},
        {"--reversible judges both directions, Forward first, then their round trip",
         std::string(mrsTrap) + doctorTrap,
         1,
         CopiedLine(4, 1, 2, "\"Mister\"") + "The mapper holds 4 rules.\n",
         {mrsFinding,
          ":8: warning: Reverse: rule 4 \"Doctors\" never fires: rule 3 (line 6) \"Doctor\" "
          "comes first and begins it.",
          ":7: warning: Round trip: Reverse does not give back \"Drs.\": Forward makes it "
          "\"Doctors\", and Reverse makes that \"Dr.s\", which differs from byte 3 on.",
          ":7: warning: Round trip: there Forward applies rule 4 (line 7), and Reverse applies "
          "rule 3 (line 6)."},
         {"--reversible", "--strict"}},
        {"--reversible with -r judges both directions too",
         doctorTrap,
         0,
         CopiedLine(2, 1, 2, "\"Doctor\"") + "The mapper holds 2 rules.\n",
         {doctorFinding,
          ":3: warning: Round trip: Reverse does not give back \"Drs.\": Forward makes it "
          "\"Doctors\", and Reverse makes that \"Dr.s\", which differs from byte 3 on.",
          ":3: warning: Round trip: there Forward applies rule 2 (line 3), and Reverse applies "
          "rule 1 (line 2)."},
         {"-r", "--reversible"}},
        // "gray" of rules 3 and 5 is shadowed by "g" before it is shared; rules 4 and 5 write
        // what they find, and rule 2 finds its own line again in what it writes.
        {"shared second lines, each pair reported once",
         "colour\ncolor\ngee\ng\ngrey\ngray\ncolor\ncolor\ngray\ngray\n",
         0,
         "The mapper holds 5 rules.\n",
         {":7: warning: Rule 4 changes nothing: both its lines are \"color\".",
          ":9: warning: Rule 5 changes nothing: both its lines are \"gray\".",
          ":6: warning: Reverse: rule 3 \"gray\" never fires: rule 2 (line 4) \"g\" comes first "
          "and begins it.",
          ":10: warning: Reverse: rule 5 \"gray\" never fires: rule 2 (line 4) \"g\" comes "
          "first and begins it.",
          ":8: warning: Reverse: rule 4 shares its second line \"color\" with rule 1 (line 2); "
          "Reverse always turns it into rule 1's first line.",
          ":3: warning: Reverse: rule 2 writes \"gee\", which holds rule 2 (line 4) \"g\": a "
          "second Reverse run changes it again."},
         {"-r"}},
        // 60 bytes would end inside the "é".
        {"a long line is cut before a UTF-8 character",
         "a\nx\n" + std::string(59, 'a') + "\xC3\xA9 and more\ny\n",
         0,
         "The mapper holds 2 rules.\n",
         {":3: warning: Forward: rule 2 \"" + std::string(59, 'a') +
          "...\" never fires: rule 1 (line 1) \"a\" comes first and begins it."}},
        {"fifty thousand rules",
         ManyRules(),
         0,
         provedLine + CopiedLine(50001, 1, 2, "\"R00001\"") + "The mapper holds 50001 rules.\n",
         {":100001: warning: Forward: rule 50001 \"r12345x\" never fires: rule 12345 (line "
          "24689) \"r12345\" comes first and begins it.",
          ":100002: warning: Reverse: rule 50001 shares its second line \"R00007\" with rule 7 "
          "(line 14); Reverse always turns it into rule 7's first line."},
         {"--reversible"}},
        {"a .tsv mapper by its extension, with the options of its first line",
         "\xEF\xBB\xBF#kestrova: word\r\ncolour\tcolor\r\nflavour\tflavor\r\n",
         0,
         "The mapper begins with a UTF-8 byte-order mark, which is skipped.\n"
         "The options in force are word.\n"
         "The mapper holds 2 rules.\n",
         {},
         {},
         "m.TSV"},
        {"the flags add to the mapper's options",
         " kestrova: ignore-case\ncat\ndog\n",
         0,
         "The options in force are word, ignore-case, preserve-case.\n"
         "The mapper holds 1 rules.\n",
         {},
         {"--preserve-case", "-w"}},
        {"the flags alone",
         "cat\ndog\n",
         0,
         "The options in force are ignore-case.\nThe mapper holds 1 rules.\n",
         {},
         {"--ignore-case"}},
        {"ignoring case, lines equal but for it hide the later and share a second line",
         "Colour\ncolor\ncolour\nColor\n",
         0,
         "The options in force are ignore-case.\n" + CopiedLine(2, 1, 2, "\"color\"") +
             "The mapper holds 2 rules.\n",
         {":3: warning: Forward: rule 2 \"colour\" never fires: rule 1 (line 1) \"Colour\" "
          "comes first and begins it.",
          ":4: warning: Reverse: rule 2 shares its second line \"Color\" with rule 1 (line 2); "
          "Reverse always turns it into rule 1's first line.",
          // Reverse writes rule 1's first line as it stands, whatever the case of the match.
          ":1: warning: Round trip: Reverse does not give back \"colour\": Forward makes it "
          "\"color\", and Reverse makes that \"Colour\", which differs from byte 1 on.",
          ":1: warning: Round trip: there Forward applies rule 1 (line 1), and Reverse applies "
          "rule 1 (line 2)."},
         {"--ignore-case", "--reversible"}},
        {"whole words: a word begun by an earlier one fires where that one is refused",
         "the\nThe\nthere\nThere\nthe.\nx\n",
         0,
         "The options in force are word.\nThe mapper holds 3 rules.\n",
         {":5: warning: Forward: rule 3 \"the.\" never fires: rule 1 (line 1) \"the\" comes "
          "first and begins it."},
         {"-w"}},
        {"--format=tsv for another name, deletions told as information",
         "uh\t\num\t\nteh\tthe\n",
         0,
         "2 rules have an empty second text and delete what they find; Reverse cannot restore "
         "deletions.\n"
         "The mapper holds 3 rules.\n",
         {},
         {"--format=tsv", "--strict"},
         "m.txt"},
        {"--format=n2n for a .tsv name",
         "cat\tdog\n",
         1,
         "",
         {":1: error: The mapper file is corrupted at the rule 1."},
         {"--format=n2n"},
         "m.tsv"},
        {"a .tsv rule without a tab, by its number and its line",
         "a\tb\n\n# note\nloose\nc\td\n",
         1,
         "",
         {":4: error: The mapper file is corrupted at the rule 2."},
         {},
         "m.tsv"},
        {"a .tsv rule that an earlier one begins",
         "# titles\nMr\tMister\nMrs\tMissus\n",
         0,
         "The mapper holds 2 rules.\n",
         {":3: warning: Forward: rule 2 \"Mrs\" never fires: rule 1 (line 2) \"Mr\" comes "
          "first and begins it."},
         {},
         "m.tsv"},
        {"a mapper without rules, which strict fails",
         "\xEF\xBB\xBF comment\n\n",
         1,
         "The mapper begins with a UTF-8 byte-order mark, which is skipped.\n"
         "The mapper holds 0 rules.\n",
         {": warning: The mapper holds no rules, so it changes nothing."},
         {"--strict"}},
        {"an empty .tsv file",
         "",
         0,
         "The mapper holds 0 rules.\n",
         {": warning: The mapper holds no rules, so it changes nothing."},
         {"-r"},
         "m.tsv"},
        {"equal lines change nothing, in either direction",
         "colour\ncolor\nsame\r\n\r\nsame\n",
         1,
         "The mapper holds 2 rules.\n",
         {":3: warning: Rule 2 changes nothing: both its lines are \"same\"."},
         {"-r", "--strict"}},
        // Ignoring case, the rule writes its own case over the match's.
        {"equal lines ignoring case change the case",
         "same\nsame\n",
         0,
         "The options in force are ignore-case.\nThe mapper holds 1 rules.\n",
         {},
         {"--ignore-case", "--strict"}},
        // A trailing tab stays in the line, and the spaces after it are dropped.
        {".n2n: trailing spaces dropped from either line, in either direction",
         "cat  \r\ndog\r\nemu\r\nowl\t \r\n",
         0,
         "The mapper holds 2 rules.\n",
         {":1: warning: Rule 1: the line \"cat\" ends before its trailing spaces, which are "
          "dropped.",
          // A control byte is shown as .tsv writes it, so that the finding stays one line.
          ":4: warning: Rule 2: the line \"owl\\t\" ends before its trailing spaces, which are "
          "dropped."},
         {"-r"}},
        // "x" and "y" are written side by side as "ab", which is rule 1's second line.
        {"--reversible: a shortest text that does not come back, with the rules of each way",
         "z\nab\nx\na\ny\nb\n",
         1,
         CopiedLine(3, 1, 2, "\"ab\"") + "The mapper holds 3 rules.\n",
         {":3: warning: Round trip: Reverse does not give back \"xy\": Forward makes it \"ab\", "
          "and Reverse makes that \"z\", which differs from byte 1 on.",
          ":3: warning: Round trip: there Forward applies rule 2 (line 3), rule 3 (line 5), and "
          "Reverse applies rule 1 (line 2)."},
         {"--reversible", "--strict"}},
        {"--reversible: a transliteration with distinct second lines is proved",
         "\xCE\xB1\ta\n\xCE\xB2\tb\n\xCE\xB3\tg\n",
         0,
         provedLine + CopiedLine(3, 1, 1, "\"a\"") + "The mapper holds 3 rules.\n",
         {},
         {"--reversible", "--strict"},
         "m.tsv"},
        // "ab" could run into rule 1's "b" from an "a" that Forward copied, but Forward never
        // copies an "a": the rules alone do not show it, the states of both directions do.
        {"--reversible: where the rules alone prove nothing, every state is tried",
         "a\nb\nc\nab\n",
         1,
         "Round trip: Reverse gives back every text that holds no second line, however long: "
         "all 2 states that Forward and Reverse can be in side by side after such a text were "
         "tried.\n" +
             CopiedLine(1, 1, 2, "\"b\"") + "The mapper holds 2 rules.\n",
         {":4: warning: Forward: rule 2 writes \"ab\", which holds rule 1 (line 1) \"a\": a "
          "second Forward run changes it again."},
         {"--reversible", "--strict"}},
        // Under whole words neither proof is made, and short texts are tried.
        {"--reversible -w: how far the search looked",
         "\xCE\xB1\ta\n\xCE\xB2\tb\n\xCE\xB3\tg\n",
         0,
         "The options in force are word.\n"
         "Round trip: every text of up to 5 pieces (rules' first lines and single bytes) that "
         "holds no second line comes back; longer texts were not tried, so this proves nothing "
         "for them.\n" +
             CopiedLine(3, 1, 1, "\"a\"") + "The mapper holds 3 rules.\n",
         {},
         {"--reversible", "--strict", "-w"},
         "m.tsv"},
        // "#0" copied before rule 1's "#0#" makes "#0#0#", where Reverse finds "#0#" first. The
        // text takes three pieces, more than short texts of 200 rules reach; every state finds it.
        {"--reversible: a counterexample beyond the short texts",
         "abc\t#0#\n" + QuietRules(200),
         1,
         CopiedLine(201, 1, 1, "\"#0#\"") + "The mapper holds 201 rules.\n",
         {":1: warning: Round trip: Reverse does not give back \"#0abc\": Forward makes it "
          "\"#0#0#\", and Reverse makes that \"abc0#\", which differs from byte 1 on.",
          ":1: warning: Round trip: there Forward applies rule 1 (line 1), and Reverse applies "
          "rule 1 (line 1)."},
         {"--reversible", "--strict"},
         "m.tsv"},
        {".tsv: spaces at the ends are text",
         "cat \tdog \n",
         0,
         provedLine + CopiedLine(1, 1, 1, "\"dog \"") + "The mapper holds 1 rules.\n",
         {},
         {"--reversible", "--strict"},
         "m.tsv"},
        // Each finding stands on the line of the replacement, and names the line found in it.
        {"Forward: a replacement that holds a search line",
         "cat\ndog\ndog\ncat\n",
         1,
         "The mapper holds 2 rules.\n",
         {":2: warning: Forward: rule 1 writes \"dog\", which holds rule 2 (line 3) \"dog\": a "
          "second Forward run changes it again.",
          ":4: warning: Forward: rule 2 writes \"cat\", which holds rule 1 (line 1) \"cat\": a "
          "second Forward run changes it again."},
         {"--strict"}},
        {"Reverse: a replacement that holds a search line",
         "cat\ndog\ndog\ncat\n",
         1,
         "The mapper holds 2 rules.\n",
         {":1: warning: Reverse: rule 1 writes \"cat\", which holds rule 2 (line 4) \"cat\": a "
          "second Reverse run changes it again.",
          ":3: warning: Reverse: rule 2 writes \"dog\", which holds rule 1 (line 2) \"dog\": a "
          "second Reverse run changes it again."},
         {"-r", "--strict"}},
        // Read again from its "x", "wxaaaaaa" goes down "xaaaa…y" holding "x" and the "a"s
        // before it, and its "z" breaks that off, which finds them all again at once.
        {"Forward: a line where a break steps back",
         "xaaaaaaaaaaaaaaaaaaaay\nX\nx\nY\na\nA\nwxaaaaaazzzzzzzzzzzzzzzzzzzzzzzzq\nQ\nw\nW\n",
         1,
         "The mapper holds 5 rules.\n",
         {":7: warning: Forward: rule 4 \"wxaaaaaazzzzzzzzzzzzzzzzzzzzzzzzq\" passes through 16 "
          "states where a break in it finds too many matches again to go on at once, so the scan "
          "steps back: a text that begins it over and over may take its length times the "
          "line's."},
         {"--strict"}},
        {"Reverse: a line where a break steps back",
         "X\nxaaaaaaaaaaaaaaaaaaaay\nY\nx\nA\na\nQ\nwxaaaaaazzzzzzzzzzzzzzzzzzzzzzzzq\nW\nw\n",
         1,
         "The mapper holds 5 rules.\n",
         {":8: warning: Reverse: rule 4 \"wxaaaaaazzzzzzzzzzzzzzzzzzzzzzzzq\" passes through 16 "
          "states where a break in it finds too many matches again to go on at once, so the scan "
          "steps back: a text that begins it over and over may take its length times the "
          "line's."},
         {"-r", "--strict"}},
        // A long line of a period over and over, begun by a later rule, resumes at every break.
        {"a long periodic line begun by a later rule",
         "abababababababababababababababababababz\nL\na\nA\nb\nB\n",
         0,
         "The mapper holds 3 rules.\n",
         {},
         {"--strict"}},
        {"a replacement that holds its own search line, ignoring case",
         "cat\nCATS\n",
         0,
         "The options in force are ignore-case.\nThe mapper holds 1 rules.\n",
         {":2: warning: Forward: rule 1 writes \"CATS\", which holds rule 1 (line 1) \"cat\": "
          "a second Forward run changes it again."},
         {"--ignore-case"}},
        {"a replacement that holds a search line only in another case",
         "cat\nCATS\n",
         0,
         "The mapper holds 1 rules.\n",
         {},
         {"--strict"}},
        // The replacement's neighbours are not known, so whole words compare it plainly.
        {"whole words: a search line inside a word of the replacement",
         " kestrova: word\ncat\nconcat\n",
         0,
         "The options in force are word.\nThe mapper holds 1 rules.\n",
         {":3: warning: Forward: rule 1 writes \"concat\", which holds rule 1 (line 2) \"cat\": "
          "a second Forward run changes it again."}},
        // A command that always turns the progress line off may check a mapper too.
        {"--no-progress is taken and changes nothing",
         "cat\ndog\n",
         0,
         "The mapper holds 1 rules.\n",
         {},
         {"--no-progress"}},
    };
    return cases;
}

// The command line of the check of case `c`: --check, its options, its mapper.
std::vector<std::string> CheckArguments(const CheckCase& c) {
    std::vector<std::string> arguments = {"--check"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(c.file);
    return arguments;
}

TEST(MapperCheck, ReportsWhatTheMapperHolds) {
    for (const CheckCase& c : CheckCases()) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        WriteBytes(folder.Path(c.file), c.mapper);
        const std::vector<std::string> arguments = CheckArguments(c);
        ProgramRun run = RunProgram({KESTROVA_CLI, arguments, folder.Directory()});
        std::string errors;
        for (const std::string& finding : c.findings) errors += c.file + finding + "\n";
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, errors);
    }
}

// Each heap request of the round trip's judging refused in turn: the one way the check fails
// is the memory message, before anything is printed. The mappers take each way of judging:
// the states of both directions, a failure they find, and short texts under whole words.
TEST(MapperCheck, EveryRefusedHeapRequestOfTheRoundTripIsReported) {
    const CheckCase runs[] = {
        {"every state", "a\nb\nc\nab\n", 0, "", {}, {"--reversible"}},
        {"a failure found", "z\nab\nx\na\ny\nb\n", 0, "", {}, {"--reversible"}},
        {"short texts", "cat\ndog\n", 0, "", {}, {"--reversible", "-w"}},
    };
    for (const CheckCase& c : runs) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        WriteBytes(folder.Path(c.file), c.mapper);
        const std::vector<std::string> arguments = CheckArguments(c);
        int refused = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            ProgramRun run = RunProgram({KESTROVA_CLI_WITH_FAULTS,
                                         arguments,
                                         folder.Directory(),
                                         "",
                                         {"KESTROVA_REFUSE_HEAP_REQUEST=" + std::to_string(n)}});
            if (run.status == 0) break;
            ++refused;
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.errors,
                      "kestrova-cli: m.n2n: The memory allocation to read the mapper failed.\n");
        }
        // The judging asks for heap: the runs above reached it.
        EXPECT_GT(refused, 10);
    }
}

}  // namespace
