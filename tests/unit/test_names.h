// Names for the rows of a table of test cases, made from their descriptions.
#pragma once

#include <cctype>
#include <string>

#include <gtest/gtest.h>

// GoogleTest accepts only letters, digits and underscores in a test's name.
struct DescriptionAsName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& row) const {
        std::string name = row.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    }
};
