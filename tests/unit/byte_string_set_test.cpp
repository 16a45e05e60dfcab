// The set of byte strings that the round trip's judging and kestrova-cli's runs over trees keep
// what they have met in: numbered in the order of adding, found again through every growth of
// its table, NUL bytes and the empty string included, and every refused heap request leaving
// it as it was.
#include "common/byte_string_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/faults.h"

namespace {

std::string Numbered(int k) { return "line " + std::to_string(k) + std::string(1, '\0') + "x"; }

TEST(ByteStringSet, NumbersStringsInTheOrderAddedAndFindsThemAgain) {
    ByteStringSet set;
    const int count = 5000;  // enough to grow the table several times
    for (int k = 0; k < count; ++k) {
        const std::string s = Numbered(k);
        size_t index = 0;
        bool added = false;
        ASSERT_TRUE(set.Add(s.data(), s.size(), index, added));
        EXPECT_TRUE(added);
        EXPECT_EQ(index, static_cast<size_t>(k));
    }
    size_t index = 0;
    bool added = true;
    ASSERT_TRUE(set.Add("", 0, index, added));
    EXPECT_TRUE(added);
    for (int k = 0; k < count; ++k) {
        const std::string s = Numbered(k);
        ASSERT_TRUE(set.Add(s.data(), s.size(), index, added));
        EXPECT_FALSE(added);
        EXPECT_EQ(index, static_cast<size_t>(k));
        EXPECT_EQ(std::string(set.Bytes(index), set.Length(index)), s);
        EXPECT_EQ(set.Find(s.data(), s.size(), ByteStringHash(s.data(), s.size())), k);
    }
    // A string that only begins one that is held is not held.
    EXPECT_EQ(set.Find("line 1", 6, ByteStringHash("line 1", 6)), -1);
    EXPECT_EQ(set.Find("", 0, ByteStringHash("", 0)), count);
    EXPECT_EQ(set.Count(), static_cast<size_t>(count + 1));
}

TEST(ByteStringSet, ARefusedRequestLeavesTheSetAsItWas) {
    for (int refused = 1; refused <= 8; ++refused) {
        SCOPED_TRACE(refused);
        ByteStringSet set;
        std::vector<std::string> held;
        RefuseHeapRequest(refused);
        for (int k = 0; k < 200; ++k) {
            const std::string s = Numbered(k);
            size_t index = 0;
            bool added = false;
            if (set.Add(s.data(), s.size(), index, added)) held.push_back(s);
        }
        DisarmFaults();
        // Each string whose adding was refused is missing; every other is there, numbered in
        // the order of the ones that went in.
        ASSERT_LT(held.size(), 200u);
        EXPECT_EQ(set.Count(), held.size());
        for (size_t k = 0; k < held.size(); ++k) {
            EXPECT_EQ(set.Find(held[k].data(), held[k].size(),
                               ByteStringHash(held[k].data(), held[k].size())),
                      static_cast<ptrdiff_t>(k));
        }
    }
}

}  // namespace
