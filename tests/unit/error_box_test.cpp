/*
 * Checks which caption, text and text id the error-box functions leave in the fake window. The
 * window's list of boxes is shared, so each test resets it first; ExpectOneErrorBox demands
 * exactly one box in all.
 */
#include "common/error_box.h"

#include <gtest/gtest.h>

#include <string>

#include "common/string_table.h"
#include "fakes/fake_window.h"
#include "window/window_exchange.h"

namespace {

// Each box carries the id of the text it was made from, by which the tests tell the messages
// apart.
void ExpectOneErrorBox(const std::string& text, int textId) {
    // Asserted, not expected, because the lines below index the first box.
    ASSERT_EQ(fakeWindow.messageBoxes.size(), 1u);
    EXPECT_EQ(fakeWindow.messageBoxes[0].caption, "Kestrova Error");
    EXPECT_EQ(fakeWindow.messageBoxes[0].text, text);
    EXPECT_EQ(fakeWindow.messageBoxes[0].textId, textId);
}

TEST(ErrorBox, LoadsTheCaptionAndTheTextAndPassesTheTextsId) {
    ResetFakeWindow();
    ShowErrorBox(IDS_ERROR_CAPTION, IDS_CONFIG_OPEN_FAILED);
    ExpectOneErrorBox("The configuration file failed to be opened.", IDS_CONFIG_OPEN_FAILED);
}

TEST(ErrorBox, ShowsAComposedTextUnderTheIdItWasMadeFrom) {
    ResetFakeWindow();
    ShowErrorBoxText(IDS_ERROR_CAPTION, IDS_TARGET_WRITE_FAILED, "composed");
    ExpectOneErrorBox("composed", IDS_TARGET_WRITE_FAILED);
}

TEST(ErrorBox, ACorruptMapperIsReportedUnderItsOwnId) {
    ResetFakeWindow();
    // The number goes into the text, while the id stays that of the message whatever the rule.
    ReportCorruptMapper(3);
    ExpectOneErrorBox("The mapper file is corrupted at the rule 3.", IDS_MAPPER_CORRUPT);
}

}  // namespace
