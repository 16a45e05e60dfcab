/*
 * Runs each filter builder on a buffer prefilled with '#' and compares the result byte for byte,
 * since a string comparison would stop at the first NUL.
 */
#include "window/file_filters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A literal's bytes, every NUL written in it included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    // N counts the NUL the compiler appends, so "a\0" has N = 3 and gives two bytes.
    return std::string(literal, N - 1);
}

struct FilterCase {
    FilterBuilder build;
    std::string filter;
};

const FilterCase filterCases[] = {
    {BuildMapperFilter, Bytes("Kestrova Mapper Files (*.n2n)\0*.n2n\0All Files (*.*)\0*.*\0\0")},
    {BuildTargetFilter, Bytes("Text Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0\0")},
    {BuildEditorFilter, Bytes("Executable Files (*.exe)\0*.exe\0All Files (*.*)\0*.*\0\0")},
};

TEST(FileFilters, TwoPairsOfTextsAndAnEmptyOne) {
    for (const FilterCase& c : filterCases) {
        char filter[filterBufferSize];
        std::memset(filter, '#', sizeof filter);
        c.build(filter);
        EXPECT_EQ(std::string(filter, c.filter.size()), c.filter);
        // Fill left right after the expected bytes shows that the builder added no further NUL.
        EXPECT_EQ(filter[c.filter.size()], '#');
    }
}

}  // namespace
