/*
 * Runs the window's transformation command from start to finish against scratch files, a fake
 * window and a fake clipboard. Transform builds the surroundings from a Setup, lets a case arm one
 * fault, calls TransformTarget and collects what the user would have seen and what became of the
 * target. The tables of failures and successes go through that one helper, so a row only names
 * what differs from a plain successful run. The settings and the fakes are global, and Transform
 * has to reset or fill them before each run.
 */
#include "window/transform_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "fakes/fake_clipboard.h"
#include "fakes/fake_window.h"
#include "fakes/faults.h"
#include "files/transform_report.h"
#include "support/test_files.h"
#include "window/settings.h"

namespace {

const char mapper[] = "cat\ndog\n";
// Forward, the mapper turns "cat" into "dog" wherever it occurs, inside "concat" too, so this
// target takes two exchanges. The expected texts with "2 exchanges" rest on that.
const char target[] = "cat concat";
const char transformed[] = "dog condog";

const char forwardDone2[] = "The target is transformed forwards with 2 exchanges.";
const char forwardFailed[] = "The Forward transformation failed.";
const char transforming[] = "Transforming...";
const char targetIsMapper[] = "The target file is the mapper itself, so it is left unchanged.";

// One transformation over a mapper and a target file (or the clipboard) in a scratch folder.
struct Outcome {
    std::vector<ShownMessageBox> messageBoxes;
    std::vector<std::string> statusTexts;
    std::string targetAfter;  // the file's bytes, or the clipboard's
    // For a file, judged by whether its date changed; for the clipboard, by whether the fake
    // counted a write. Equal content does not hide a rewrite this way.
    bool targetWritten;
};

// The defaults describe a forward run that succeeds, and a case overrides single members by
// designated initializers, which must follow the order of declaration. The :: is needed because
// the members mapper and target hide the constants of the same names.
struct Setup {
    std::string mapper = ::mapper;
    std::string target = ::target;
    bool clipboard = false;
    bool mapperMissing = false;
    bool targetMissing = false;
    std::string mapperName = "rules.n2n";  // its extension names its format
};

// Order matters here. The fakes are reset first, then settings and files are set up, and arm runs
// last before the command, so it can change any of them and its fault counts start with the
// command itself. The scratch folder lives only inside this function, so whatever a test needs
// from it must be copied into the Outcome or taken by arm.
Outcome Transform(Direction direction, const Setup& setup, const std::function<void()>& arm = {}) {
    ScratchFolder folder;
    ResetFakeWindow();
    ResetFakeClipboard();
    // The folder ends with a separator, since full paths are made by simply putting the file name
    // behind it.
    std::snprintf(Settings.mapperDir, sizeof Settings.mapperDir, "%s", folder.Directory().c_str());
    std::snprintf(Settings.targetDir, sizeof Settings.targetDir, "%s", folder.Directory().c_str());
    std::snprintf(Settings.mapperName, sizeof Settings.mapperName, "%s", setup.mapperName.c_str());
    std::strcpy(Settings.targetName, "target.txt");
    if (!setup.mapperMissing) WriteBytes(folder.Path(setup.mapperName), setup.mapper);
    fakeWindow.targetIsClipboard = setup.clipboard;
    // A target file dated an hour back shows by its date whether it was written again.
    std::filesystem::file_time_type longAgo;
    if (setup.clipboard) {
        PutOnFakeClipboard(setup.target);
    } else if (!setup.targetMissing) {
        WriteBytes(folder.Path("target.txt"), setup.target);
        // Without the hour's shift, a write that follows at once could get the same date on a file
        // system with coarse time stamps and go unnoticed.
        std::filesystem::last_write_time(
            folder.Path("target.txt"),
            std::filesystem::last_write_time(folder.Path("target.txt")) - std::chrono::hours(1));
        // Read back from the file rather than computed, as the file system may round the date it
        // was given.
        longAgo = std::filesystem::last_write_time(folder.Path("target.txt"));
    }
    if (arm) arm();

    TransformTarget(DirectionNumber(direction));

    // Before the results are collected, so that a fault the command did not use up cannot strike
    // the reading of the target.
    DisarmFaults();
    Outcome outcome{fakeWindow.messageBoxes, fakeWindow.statusTexts, "", false};
    if (setup.clipboard) {
        // A case may have emptied the clipboard, in which case the text counts as "".
        outcome.targetAfter = fakeClipboard.data.value_or("");
        outcome.targetWritten = fakeClipboard.writes > 0;
    } else if (!setup.targetMissing) {
        outcome.targetAfter = ReadBytes(folder.Path("target.txt"));
        outcome.targetWritten =
            std::filesystem::last_write_time(folder.Path("target.txt")) != longAgo;
    }
    return outcome;
}

// Checks the caption of every box on the way, so the tests have to compare only the texts.
std::vector<std::string> MessageTexts(const Outcome& outcome) {
    std::vector<std::string> texts;
    for (const ShownMessageBox& box : outcome.messageBoxes) {
        EXPECT_EQ(box.caption, "Kestrova Error");
        texts.push_back(box.text);
    }
    return texts;
}

// The status texts show how far the run got: the failure line alone means it stopped before the
// engine started, "Transforming..." before it means the engine failed, and a success line between
// them means that only the write-back failed.
struct FailureCase {
    const char* name;
    Setup setup;
    std::function<void()> arm;
    const char* message;
    std::vector<std::string> statusTexts;
};

const std::vector<FailureCase>& FailureCases() {
    // RefuseHeapRequest names the request that fails, counted from the start of the command: the
    // first is for the mapper, the second for the target or clipboard text, the third for the
    // engine. An added allocation in the command would shift these numbers. In the row "corrupt
    // rule", x and y form rule 1, and z has no second line, so rule 2 is reported. With both files
    // missing, the mapper is the one named.
    static const std::vector<FailureCase> cases = {
        {"mapper missing, target missing too",
         {.mapperMissing = true, .targetMissing = true},
         {},
         "The mapper failed to be opened.",
         {forwardFailed}},
        {"no memory for the mapper",
         {},
         [] { RefuseHeapRequest(1); },
         "The memory allocation to read the mapper failed.",
         {forwardFailed}},
        {"target file missing",
         {.targetMissing = true},
         {},
         "The target file failed to be opened.",
         {forwardFailed}},
        {"no memory for the target file",
         {},
         [] { RefuseHeapRequest(2); },
         "The memory allocation to read the target file failed.",
         {forwardFailed}},
        {"clipboard without text",
         {.clipboard = true},
         [] { fakeClipboard.data.reset(); },
         "The clipboard failed to be opened.",
         {forwardFailed}},
        {"no memory for the clipboard text",
         {.clipboard = true},
         [] { RefuseHeapRequest(2); },
         "The memory allocation to read the clipboard failed.",
         {forwardFailed}},
        {"clipboard text beyond the code page",
         {.clipboard = true},
         [] { fakeClipboard.beyondCodePage = true; },
         "The clipboard holds characters that the system's code page cannot show, so it is "
         "left unchanged.",
         {forwardFailed}},
        {"engine out of memory",
         {},
         [] { RefuseHeapRequest(3); },
         "There happened a memory-allocation error.",
         {transforming, forwardFailed}},
        {"corrupt rule",
         {.mapper = "x\ny\nz"},
         {},
         "The mapper file is corrupted at the rule 2.",
         {transforming, forwardFailed}},
        {"a write of the result fails",
         {},
         [] { FailStreamWrite(1); },
         "After transformation, the target file failed to be opened.",
         {transforming, forwardDone2, forwardFailed}},
        {"the result cannot be closed",
         {},
         [] { FailStreamClose(1); },
         "After transformation, the target file failed to be opened.",
         {transforming, forwardDone2, forwardFailed}},
        {"the result cannot replace the target",
         {},
         [] { FailFileReplace(1); },
         "After transformation, the target file failed to be opened.",
         {transforming, forwardDone2, forwardFailed}},
        {"clipboard cannot take the result",
         {.clipboard = true},
         [] { fakeClipboard.refuseWrite = true; },
         "After transformation, the clipboard failed to be opened.",
         {transforming, forwardDone2, forwardFailed}},
        // The mapper would rewrite itself by its own rules, by whatever name it is the target.
        {"the target is the mapper",
         {},
         [] { std::strcpy(Settings.targetName, "rules.n2n"); },
         targetIsMapper,
         {forwardFailed}},
        {"the target is a second link of the mapper",
         {},
         [] {
             // The folder is read when the case runs, because Transform makes a new one for each
             // run and the table is built before that.
             const std::string folder = Settings.targetDir;
             std::filesystem::create_hard_link(folder + "rules.n2n", folder + "link.n2n");
             std::strcpy(Settings.targetName, "link.n2n");
         },
         targetIsMapper,
         {forwardFailed}},
#ifdef _WIN32
        {"the target is the mapper in other letters",
         {},
         [] { std::strcpy(Settings.targetName, "RULES.N2N"); },
         targetIsMapper,
         {forwardFailed}},
#endif
    };
    return cases;
}

// Every failure shows its one message, then the failure line, and leaves the target as it was.
TEST(TransformTarget, EachFailureShowsItsMessageAndKeepsTheTarget) {
    for (const FailureCase& c : FailureCases()) {
        SCOPED_TRACE(c.name);
        Outcome outcome = Transform(Direction::Forward, c.setup, c.arm);
        // Comparing the whole list also rules out a second box after the first.
        EXPECT_EQ(MessageTexts(outcome), std::vector<std::string>{c.message});
        EXPECT_EQ(outcome.statusTexts, c.statusTexts);
        EXPECT_FALSE(outcome.targetWritten);
        // With the clipboard as target, or with the target missing, there is no target file whose
        // content could be compared.
        if (!c.setup.clipboard && !c.setup.targetMissing) {
            EXPECT_EQ(outcome.targetAfter, target);
        }
    }
}

// The wait cursor shows from the first read to the end of the write-back, while the engine
// says "Transforming...", and not after.
TEST(TransformTarget, TheWaitCursorShowsWhileItWorks) {
    Transform(Direction::Forward, {});
    EXPECT_EQ(fakeWindow.statusTexts, (std::vector<std::string>{transforming, forwardDone2}));
    // One entry for each status text, telling whether the wait cursor was showing at that moment;
    // both lines must appear before it is taken away.
    EXPECT_EQ(fakeWindow.waitingAtStatusTexts, (std::vector<bool>{true, true}));
    EXPECT_FALSE(fakeWindow.waiting);
}

TEST(TransformTarget, ReverseFailureShowsTheReverseLine) {
    Outcome outcome = Transform(Direction::Reverse, {.mapperMissing = true});
    EXPECT_EQ(MessageTexts(outcome), std::vector<std::string>{"The mapper failed to be opened."});
    EXPECT_EQ(outcome.statusTexts, std::vector<std::string>{"The Reverse transformation failed."});
}

// The target has a second name, so it is overwritten in place; the copy's write fails after
// the new file was filled, and the one box says where the whole result is.
TEST(TransformTarget, AWriteBackThatFailsMidwayNamesTheKeptResult) {
    // Filled inside arm, since the scratch folder is made by Transform and its path is needed for
    // the expected message after Transform has returned.
    std::string targetDir;
    Outcome outcome = Transform(Direction::Forward, {}, [&] {
        targetDir = Settings.targetDir;
        std::filesystem::create_hard_link(targetDir + "target.txt", targetDir + "other.txt");
        // The first write fills the new file beside the target, and the second copies it over the
        // target. Failing the second leaves a complete result that is worth naming, whereas
        // failing the first, as in the table above, gives the short message only.
        FailStreamWrite(2);
    });
    std::vector<std::string> texts = MessageTexts(outcome);
    // Stops the test if the count is wrong, because texts[0] is used from here on.
    ASSERT_EQ(texts.size(), 1u);
    const std::string failed = "After transformation, the target file failed to be opened.\r\n";
    const std::string kept = "The transformed text is kept whole in " + targetDir + "target.txt";
    EXPECT_EQ(texts[0].substr(0, failed.size() + kept.size()), failed + kept);
    // The name of the kept file ends in six letters or digits that differ between runs, so this
    // part is matched by a pattern while everything before it is compared exactly.
    EXPECT_TRUE(std::regex_match(texts[0].substr(failed.size() + kept.size()),
                                 std::regex("\\.kestrova-[A-Za-z0-9]{6}\\.")))
        << texts[0];
    EXPECT_EQ(outcome.statusTexts,
              (std::vector<std::string>{transforming, forwardDone2, forwardFailed}));
}

struct SuccessCase {
    const char* name;
    Direction direction;
    Setup setup;
    std::string targetAfter;
    bool targetWritten;
    // The second status text. The first is "Transforming..." in every row and is added by the
    // test.
    std::string statusLine;
};

// Writing back depends on the number of exchanges, not on a difference in content: "cat" replaced
// by "cat" counts 1 and rewrites the file, while 0 exchanges leave it alone. An empty target
// succeeds even with a mapper that lacks a line. In the .tsv row the mapper's \t and \n are
// escapes, so each "cat" becomes a tab, "dog" and a line break. With whole words and preserved
// case, "Cat concat CAT" keeps "concat" and gives "Dog" and "DOG", two exchanges.
const SuccessCase successCases[] = {
    {"file forward", Direction::Forward, {}, transformed, true, forwardDone2},
    {"file reverse",
     Direction::Reverse,
     {.target = transformed},
     target,
     true,
     "The target is transformed reversely with 2 exchanges."},
    {"no exchange leaves the file alone",
     Direction::Forward,
     {.target = "no match"},
     "no match",
     false,
     "The target is transformed forwards with 0 exchanges."},
    {"empty file with a corrupt mapper",
     Direction::Forward,
     {.mapper = "x", .target = ""},
     "",
     false,
     "The target is transformed forwards with 0 exchanges."},
    {"equal lines still rewrite",
     Direction::Forward,
     {.mapper = "cat\ncat", .target = "cat"},
     "cat",
     true,
     "The target is transformed forwards with 1 exchanges."},
    {"a .tsv mapper by its extension, past a byte-order mark",
     Direction::Forward,
     {.mapper = "\xEF\xBB\xBF"
                "cat\t\\tdog\\n\n",
      .mapperName = "rules.Tsv"},
     "\tdog\n con\tdog\n",
     true,
     forwardDone2},
    {"the mapper's options line: whole words, preserving case",
     Direction::Forward,
     {.mapper = " kestrova: word preserve-case\ncat\ndog\n", .target = "Cat concat CAT"},
     "Dog concat DOG",
     true,
     forwardDone2},
    {"a .tsv rule that deletes all leaves an empty file",
     Direction::Forward,
     {.mapper = "cat concat\t\n", .mapperName = "rules.tsv"},
     "",
     true,
     "The target is transformed forwards with 1 exchanges."},
    {"clipboard gets the result and one NUL",
     Direction::Forward,
     {.clipboard = true},
     transformed + std::string(1, '\0'),
     true,
     forwardDone2},
    {"empty clipboard text is only its NUL",
     Direction::Forward,
     {.target = "", .clipboard = true},
     std::string(1, '\0'),
     false,
     "The target is transformed forwards with 0 exchanges."},
};

TEST(TransformTarget, SuccessWritesBackOnlyAfterExchanges) {
    for (const SuccessCase& c : successCases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = Transform(c.direction, c.setup);
        // No box may appear on success; the status line is the only report.
        EXPECT_TRUE(outcome.messageBoxes.empty());
        EXPECT_EQ(outcome.statusTexts, (std::vector<std::string>{transforming, c.statusLine}));
        // For the clipboard the expected text includes one closing NUL, which is there even when
        // nothing was written, as the row with empty text shows.
        EXPECT_EQ(outcome.targetAfter, c.targetAfter);
        EXPECT_EQ(outcome.targetWritten, c.targetWritten);
    }
}

// kestrova-cli counts the exchanges of a target of gigabytes past the largest int, and the
// success line gives its count whole.
TEST(ShowSuccessLine, GivesCountsPastTheLargestInt) {
    ResetFakeWindow();
    // 3000000000 lies above 2147483647, the largest 32-bit int, so a count narrowed on its way
    // into the text would come out wrong. The line is shown directly, as reaching such a count
    // through TransformTarget would take a huge target.
    ShowSuccessLine(DirectionNumber(Direction::Forward), 3000000000);
    ShowSuccessLine(DirectionNumber(Direction::Reverse), 0);
    EXPECT_EQ(
        fakeWindow.statusTexts,
        (std::vector<std::string>{"The target is transformed forwards with 3000000000 exchanges.",
                                  "The target is transformed reversely with 0 exchanges."}));
}

}  // namespace
