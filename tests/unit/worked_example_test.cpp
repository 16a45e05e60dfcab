// The worked example of docs/engine.md against the matcher that the build makes of its mapper:
// the note's drawings of the rows and of the sparse records must be what the tables hold, so
// that the note cannot drift from the code. The note's text is compiled in (engine_note.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/rule_matcher.h"
#include "engine/rule_options.h"
#include "engine_note.h"
#include "support/matcher_dump.h"

namespace {

std::string_view EngineNote() {
    return {reinterpret_cast<const char*>(engineNoteBytes), sizeof engineNoteBytes};
}

// The lines of the fenced block numbered `index` (from 0) after the first line of the note that
// begins with `marker`, each ending in a line break; empty, with a failure, where there is none.
std::string FencedBlockAfter(std::string_view marker, int index) {
    const std::string_view note = EngineNote();
    int blocksLeft = index;
    size_t at = note.find("\n" + std::string(marker));
    std::string block;
    bool inside = false;
    while (at != std::string_view::npos && at < note.size()) {
        const size_t lineStart = at + 1;
        at = note.find('\n', lineStart);
        const std::string_view line = note.substr(lineStart, at - lineStart);
        if (line.substr(0, 3) == "```") {
            if (inside && blocksLeft-- == 0) return block;
            inside = !inside;
            block.clear();
        } else if (inside) {
            block += std::string(line) + "\n";
        }
    }
    ADD_FAILURE() << "docs/engine.md has no fenced block " << index << " after \"" << marker
                  << "\"";
    return "";
}

// The example's mapper: the note writes each rule's number beside its first line, after the
// line itself, which holds no space.
std::string ExampleMapper() {
    std::string mapper;
    const std::string block = FencedBlockAfter("### A worked example", 0);
    for (size_t at = 0; at < block.size(); at = block.find('\n', at) + 1) {
        mapper += block.substr(at, block.find_first_of(" \n", at) - at) + "\n";
    }
    return mapper;
}

TEST(WorkedExample, RowsAreAsTheNoteDrawsThem) {
    EXPECT_EQ(MatcherRowTable(ExampleMapper().c_str(), Direction::Forward),
              FencedBlockAfter("### A worked example", 1));
}

TEST(WorkedExample, SparseRecordsAreAsTheNoteDrawsThem) {
    // Room for the rows of the dead state, the start state and f: rows of two header words and
    // the example's six classes.
    constexpr size_t threeRows = 3 * (rowHeader + 6) * sizeof(uint32_t);
    EXPECT_EQ(MatcherSparseRecords(ExampleMapper().c_str(), Direction::Forward, threeRows),
              FencedBlockAfter("The sparse records of the worked example", 0));
}

}  // namespace
