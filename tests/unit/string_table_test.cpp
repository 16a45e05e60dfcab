/*
 * Checks looking up a text by its id and copying one into a buffer of limited size.
 */
#include "common/string_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(StringTable, HoldsTheTextsByTheirIds) {
    EXPECT_STREQ(StringTableText(IDS_FORWARD_DONE),
                 "The target is transformed forwards with %d exchanges.");
    EXPECT_STREQ(
        StringTableText(IDS_CONFIG_CORRUPT),
        "The default configuration will be used, \r\nbecause the configuration file is corrupted.");
    EXPECT_STREQ(StringTableText(IDS_HELP_EXIT), "Quit the program.");
    EXPECT_EQ(StringTableText(4242), nullptr);
}

TEST(StringTable, LoadsLikeAStringResource) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // A size of 8 leaves room for 7 characters and the NUL. The return value counts the characters
    // without the NUL, and buffer[8] must stay untouched.
    EXPECT_EQ(CopyStringTableText(IDS_ERROR_CAPTION, buffer, 8), 7);
    EXPECT_STREQ(buffer, "Kestrov");
    EXPECT_EQ(buffer[8], '#');

    EXPECT_EQ(CopyStringTableText(IDS_ERROR_CAPTION, buffer, sizeof buffer), 14);
    EXPECT_STREQ(buffer, "Kestrova Error");

    // An unknown id still ends the buffer, so text from an earlier call does not linger.
    EXPECT_EQ(CopyStringTableText(4242, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
