#include "error_box.h"

#include <gtest/gtest.h>

#include "exchange_engine.h"
#include "fake_window.h"
#include "string_table.h"

namespace {

// Each box carries the id of the text it was made from: kestrova-cli, which shows no box,
// names the file a message concerns by that id.
TEST(ErrorBox, LoadsTheCaptionAndTheTextAndPassesTheTextsId) {
    ResetFakeWindow();
    ShowErrorBox(IDS_ERROR_CAPTION, IDS_CONFIG_OPEN_FAILED);
    ASSERT_EQ(fakeWindow.messageBoxes.size(), 1u);
    EXPECT_EQ(fakeWindow.messageBoxes[0].caption, "Kestrova Error");
    EXPECT_EQ(fakeWindow.messageBoxes[0].text, "The configuration file failed to be opened.");
    EXPECT_EQ(fakeWindow.messageBoxes[0].textId, IDS_CONFIG_OPEN_FAILED);
}

TEST(ErrorBox, ShowsAComposedTextUnderTheIdItWasMadeFrom) {
    ResetFakeWindow();
    ShowErrorBoxText(IDS_ERROR_CAPTION, IDS_TARGET_WRITE_FAILED, "composed");
    ASSERT_EQ(fakeWindow.messageBoxes.size(), 1u);
    EXPECT_EQ(fakeWindow.messageBoxes[0].caption, "Kestrova Error");
    EXPECT_EQ(fakeWindow.messageBoxes[0].text, "composed");
    EXPECT_EQ(fakeWindow.messageBoxes[0].textId, IDS_TARGET_WRITE_FAILED);
}

TEST(ErrorBox, ACorruptMapperIsReportedUnderItsOwnId) {
    ResetFakeWindow();
    ReportCorruptMapper(3);
    ASSERT_EQ(fakeWindow.messageBoxes.size(), 1u);
    EXPECT_EQ(fakeWindow.messageBoxes[0].caption, "Kestrova Error");
    EXPECT_EQ(fakeWindow.messageBoxes[0].text, "The mapper file is corrupted at the rule 3.");
    EXPECT_EQ(fakeWindow.messageBoxes[0].textId, IDS_MAPPER_CORRUPT);
}

}  // namespace
