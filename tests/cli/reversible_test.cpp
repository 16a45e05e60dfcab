// kestrova-cli --reversible run as a real process: mappers whose results turn back into their
// targets and mappers whose results do not, each on standard input, in place, into an output
// file and in a dry run; and long streams through a pipe.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/test_files.h"

namespace {

using Files = std::map<std::string, std::string>;

// A mapper, a target and what --reversible makes of the target with them.
struct RoundTripCase {
    const char* name;
    std::string mapper;
    std::vector<std::string> options;  // before the mapper, such as -r
    std::string target;
    // The result where it turns back into the target; empty where it does not.
    std::string result;
    int exchanges;
    // Where it does not: the two lines of the report, after "kestrova-cli: NAME: ".
    std::string place;
    std::string steps;
};

const RoundTripCase roundTrips[] = {
    {"Forward and back give the target",
     "colour\ncolor\n",
     {},
     "colour\r\ncolours\n",
     "color\r\ncolors\n",
     2,
     "",
     ""},
    {"the target already holds a second line, lines counted as an editor counts them",
     "colour\ncolor\n",
     {},
     "colour\r\nmixed\rcolor\n",
     "",
     0,
     "The target would not come back from its result at line 3, column 5, so it is left "
     "unchanged.",
     "There the result holds bytes copied from the target, and the way back applies rule 1."},
    {"the same the other way round",
     "colour\ncolor\n",
     {"-r"},
     "colour",
     "",
     0,
     "The target would not come back from its result at line 1, column 5, so it is left "
     "unchanged.",
     "There the result holds bytes copied from the target, and the way back applies rule 1."},
    {"two rules share a second line",
     "one\n1\nsingle\n1\n",
     {},
     "one single\n",
     "",
     0,
     "The target would not come back from its result at line 1, column 5, so it is left "
     "unchanged.",
     "There the result holds rule 2's replacement, and the way back applies rule 1."},
    {"two replacements join into a rule's second line",
     "z\nab\nx\na\ny\nb\n",
     {},
     "xy\n",
     "",
     0,
     "The target would not come back from its result at line 1, column 1, so it is left "
     "unchanged.",
     "There the result holds rule 2's replacement, and the way back applies rule 1."},
    {"a rule hidden in Reverse only",
     "ab\nx\na\nxy\n",
     {},
     "ab a\n",
     "",
     0,
     "The target would not come back from its result at line 1, column 5, so it is left "
     "unchanged.",
     "There the result holds rule 2's replacement, and the way back applies rule 1."},
};

// How a case is run: on standard input, or on the file t.txt with -i, -o or -n.
enum class Mode { StandardStreams, InPlace, OutputFile, DryRun };

const Mode modes[] = {Mode::StandardStreams, Mode::InPlace, Mode::OutputFile, Mode::DryRun};

const char* NameOf(Mode mode) {
    switch (mode) {
        case Mode::StandardStreams:
            return "on standard input";
        case Mode::InPlace:
            return "with -i";
        case Mode::OutputFile:
            return "with -o";
        case Mode::DryRun:
            return "with -n";
    }
    return "";
}

struct Outcome {
    ProgramRun run;
    Files files;  // the folder's files afterwards
};

// Runs kestrova-cli with `arguments` in a folder that holds `files`, with the temporary folder
// there too, so that a scratch file left behind would show among the files.
Outcome RunIn(const Files& files, const std::vector<std::string>& arguments,
              const std::string& input) {
    ScratchFolder folder;
    for (const auto& [name, bytes] : files) WriteBytes(folder.Path(name), bytes);
    Outcome outcome;
    outcome.run = RunProgram(
        {KESTROVA_CLI, arguments, folder.Directory(), input, {"TMPDIR=" + folder.Directory()}});
    for (const std::string& name : folder.Names()) {
        outcome.files[name] = ReadBytes(folder.Path(name));
    }
    return outcome;
}

TEST(Reversible, WritesOnlyResultsThatTurnBack) {
    for (const RoundTripCase& c : roundTrips) {
        for (Mode mode : modes) {
            SCOPED_TRACE(std::string(c.name) + ", " + NameOf(mode));
            const bool onFile = mode != Mode::StandardStreams;
            std::vector<std::string> arguments = {"--reversible"};
            if (mode == Mode::InPlace) arguments.push_back("-i");
            if (mode == Mode::OutputFile) arguments.insert(arguments.end(), {"-o", "out.txt"});
            if (mode == Mode::DryRun) arguments.push_back("-n");
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            arguments.push_back("m.n2n");
            if (onFile) arguments.push_back("t.txt");
            const Files before = {{"m.n2n", c.mapper}, {"t.txt", c.target}};
            Outcome outcome = RunIn(before, arguments, onFile ? "" : c.target);

            const bool comesBack = c.place.empty();
            const std::string name = onFile ? "t.txt" : "-";
            const std::string direction = c.options.empty() ? "Forward" : "Reverse";
            Files after = before;
            std::string output;
            if (!comesBack) {
                output =
                    mode == Mode::DryRun ? "The " + direction + " transformation failed.\n" : "";
            } else if (mode == Mode::StandardStreams) {
                output = c.result;
            } else if (mode == Mode::InPlace) {
                after["t.txt"] = c.result;
            } else if (mode == Mode::OutputFile) {
                after["out.txt"] = c.result;
            } else {
                output = "The target is transformed " +
                         std::string(c.options.empty() ? "forwards" : "reversely") + " with " +
                         std::to_string(c.exchanges) + " exchanges.\n";
            }
            EXPECT_EQ(outcome.run.status, comesBack ? 0 : 1);
            EXPECT_EQ(outcome.run.output, output);
            EXPECT_EQ(outcome.run.errors, comesBack ? ""
                                                    : "kestrova-cli: " + name + ": " + c.place +
                                                          "\nkestrova-cli: " + name + ": " +
                                                          c.steps + "\n");
            // A target that fails is left byte for byte, and nothing else is left behind.
            EXPECT_EQ(outcome.files, after);
        }
    }
}

std::string Repeat(const std::string& s, int times) {
    std::string repeated;
    for (int k = 0; k < times; ++k) repeated += s;
    return repeated;
}

// A stream of many blocks is checked block by block as it passes; one that fails only at its
// end has given nothing to standard output by then.
TEST(Reversible, LongStreamsThroughAPipe) {
    const Files mapper = {{"m.n2n", "colour\ncolor\n"}};
    const std::string lines = Repeat("a colour in a line of text\n", 200000);
    const std::string result = Repeat("a color in a line of text\n", 200000);

    Outcome passing = RunIn(mapper, {"--reversible", "m.n2n"}, lines);
    EXPECT_EQ(passing.run.status, 0);
    EXPECT_TRUE(passing.run.output == result) << passing.run.output.size() << " bytes";
    EXPECT_EQ(passing.run.errors, "");
    EXPECT_EQ(passing.files, mapper);

    Outcome failing = RunIn(mapper, {"--reversible", "m.n2n"}, lines + "the color\n");
    EXPECT_EQ(failing.run.status, 1);
    EXPECT_EQ(failing.run.output.size(), 0u);
    EXPECT_EQ(failing.run.errors,
              "kestrova-cli: -: The target would not come back from its result at line 200001, "
              "column 9, so it is left unchanged.\n"
              "kestrova-cli: -: There the result holds bytes copied from the target, and the way "
              "back applies rule 1.\n");
    EXPECT_EQ(failing.files, mapper);
}

// A cut of the way there need not be one of the way back. Here the first block of the target
// file, 256 KiB as read, would end between the "b" and the "c" that the way back takes for
// rule 1's second line: every byte but "a" is a cut Forward. Cut there, each half would come
// back alone.
TEST(Reversible, BlocksEndWhereTheWayBackMayBeCutToo) {
    const std::string target = std::string((size_t{256} << 10) - 1, 'y') + "bcy\n";
    const Files before = {{"m.tsv", "a\tbc\n"}, {"t.txt", target}};
    Outcome outcome = RunIn(before, {"--reversible", "-i", "m.tsv", "t.txt"}, "");
    EXPECT_EQ(outcome.run.status, 1);
    EXPECT_EQ(outcome.run.errors,
              "kestrova-cli: t.txt: The target would not come back from its result at line 1, "
              "column 262144, so it is left unchanged.\n"
              "kestrova-cli: t.txt: There the result holds bytes copied from the target, and the "
              "way back applies rule 1.\n");
    EXPECT_TRUE(outcome.files == before);
}

}  // namespace
