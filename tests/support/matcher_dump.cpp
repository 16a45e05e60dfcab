#include "support/matcher_dump.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/rule_list.h"
#include "engine/rule_matcher.h"

namespace {

// A matcher and the rules whose search lines it views.
struct BuiltMatcher {
    RuleList list;
    RuleMatcher matcher;
};

// Builds the matcher with rows in at most `fullRowBytes`, without a prefilter, which leaves
// the automaton's tables as they are. False without rules, or where the heap refuses.
bool Build(BuiltMatcher& built, const char* mapperText, Direction direction, size_t fullRowBytes) {
    return ReadRuleList(built.list, {direction}, mapperText) && built.list.count > 0 &&
           BuildRuleMatcher(built.matcher, built.list, fullRowBytes, PrefilterChoice::None,
                            ShuffleWidth::None);
}

std::string Number(uint32_t n) { return std::to_string(n); }

std::string HeldRuleText(uint32_t rule) { return rule == noRule ? "-" : Number(rule); }

// A byte of a path as the note writes it: itself where it is printable, else in hex.
std::string ByteText(unsigned char byte) {
    if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    return hex;
}

// A row's cell: its next state, after `*` where it reports the held match.
std::string CellText(uint32_t cell) {
    return ((cell & emitsMatch) != 0 ? "*" : "") + Number(cell & ~emitsMatch);
}

// The bytes of `count` words as they lie in memory, in hex.
std::string WordBytes(const uint32_t* words, uint32_t count) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(words);
    std::string text;
    for (size_t i = 0; i < count * sizeof(uint32_t); ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        text += (i > 0 ? " " : "") + std::string(hex);
    }
    return text;
}

uint32_t ChildCount(const uint32_t* record) {
    return reinterpret_cast<const unsigned char*>(record + sparseChildren)[0];
}

// Calls `visit(state, record)` for each sparse record, in the order in which they lie.
template <typename Visit>
void ForEachRecord(const RuleMatcher& m, Visit visit) {
    const size_t words = m.sparseStates.Size() - sparseSlackWords;
    for (size_t at = 0; at < words;) {
        const uint32_t* record = m.sparseStates.Data() + at;
        visit(static_cast<uint32_t>(m.sparseBase + at), record);
        at += SparseRecordWords(ChildCount(record));
    }
}

// The states that `state` goes on to, each with the class that leads there: a row's cells that
// neither report a match nor go to the dead state, or a sparse record's children, which are all
// that the record holds of its transitions.
std::vector<std::pair<unsigned char, uint32_t>> NextStates(const RuleMatcher& m, uint32_t state) {
    std::vector<std::pair<unsigned char, uint32_t>> next;
    if (state < m.sparseBase) {
        const uint32_t* cells = m.rows.Data() + state + rowHeader;
        for (uint32_t c = 0; c < m.classCount; ++c) {
            if ((cells[c] & emitsMatch) == 0 && cells[c] != deadState) {
                next.emplace_back(static_cast<unsigned char>(c), cells[c]);
            }
        }
        return next;
    }
    const uint32_t* record = m.sparseStates.Data() + (state - m.sparseBase);
    const uint32_t count = ChildCount(record);
    const unsigned char* classes =
        reinterpret_cast<const unsigned char*>(record + sparseChildren) + 1;
    const uint32_t* laterChildren = record + sparseChildren + (count + 4) / 4;
    for (uint32_t i = 0; i < count; ++i) {
        next.emplace_back(classes[i],
                          i == 0 ? state + SparseRecordWords(count) : laterChildren[i - 1]);
    }
    return next;
}

// The path of every state but the dead one, from the start state, as the bytes that lead
// there. The walk goes breadth first, and a transition that leads to a state it has not met
// yet is the edge of the trie to a child: any other leads to a state no deeper than the one it
// leaves (its failure state's next state), which a walk breadth first has met already.
std::map<uint32_t, std::string> PathsOf(const RuleMatcher& m) {
    unsigned char byteOfClass[256] = {};
    for (int b = 0; b < 256; ++b) byteOfClass[m.classOf[b]] = static_cast<unsigned char>(b);
    std::map<uint32_t, std::string> paths{{m.startState, ""}};
    std::deque<uint32_t> waiting{m.startState};
    while (!waiting.empty()) {
        const uint32_t state = waiting.front();
        waiting.pop_front();
        for (const auto& [byteClass, next] : NextStates(m, state)) {
            if (paths.count(next) == 0) {
                paths[next] = paths[state] + ByteText(byteOfClass[byteClass]);
                waiting.push_back(next);
            }
        }
    }
    return paths;
}

std::string PathName(const RuleMatcher& m, const std::map<uint32_t, std::string>& paths,
                     uint32_t state) {
    if (state == deadState) return "(dead)";
    if (state == m.startState) return "(start)";
    return paths.at(state);
}

// The failure state of each sparse state, by the state's path: the start state and the dead
// state by name, any other by its path.
std::map<std::string, std::string> FailuresByPath(const RuleMatcher& m) {
    const std::map<uint32_t, std::string> paths = PathsOf(m);
    std::map<std::string, std::string> failures;
    ForEachRecord(m, [&](uint32_t state, const uint32_t* record) {
        const uint32_t fail = record[sparseFailState];
        failures[paths.at(state)] = fail == deadState      ? "dead"
                                    : fail == m.startState ? "start"
                                                           : paths.at(fail);
    });
    return failures;
}

// A table of text whose columns are as wide as their widest entry and two spaces apart, the
// columns of numbers aligned on the right; no line ends in spaces.
class TextTable {
public:
    struct Column {
        std::string header;
        bool numbers;
        size_t leastWidth = 0;
    };

    explicit TextTable(std::vector<Column> columns) : columns_(std::move(columns)) {}

    void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

    // The table, under a line with `heading` over the columns from `headingColumn` on, if given.
    std::string Text(const std::string& heading = "", size_t headingColumn = 0) const {
        std::vector<size_t> widths;
        for (size_t i = 0; i < columns_.size(); ++i) {
            size_t width = std::max(columns_[i].leastWidth, columns_[i].header.size());
            for (const std::vector<std::string>& row : rows_)
                width = std::max(width, row[i].size());
            widths.push_back(width);
        }
        std::string text;
        if (!heading.empty()) {
            size_t offset = 0;
            for (size_t i = 0; i < headingColumn; ++i) offset += widths[i] + separator.size();
            text += std::string(offset, ' ') + heading + "\n";
        }
        std::vector<std::string> headers;
        for (const Column& column : columns_) headers.push_back(column.header);
        text += Line(headers, widths);
        for (const std::vector<std::string>& row : rows_) text += Line(row, widths);
        return text;
    }

private:
    static constexpr std::string_view separator = "  ";

    std::string Line(const std::vector<std::string>& cells,
                     const std::vector<size_t>& widths) const {
        std::string line;
        for (size_t i = 0; i < cells.size(); ++i) {
            const std::string padding(widths[i] - cells[i].size(), ' ');
            if (i > 0) line += separator;
            line += columns_[i].numbers ? padding + cells[i] : cells[i] + padding;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        return line + "\n";
    }

    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace

std::string MatcherRowTable(const char* mapperText, Direction direction) {
    // A row does not keep its failure state, but a sparse record does: the failure states are
    // read from the records of the same rules built with a row for the start state alone.
    BuiltMatcher withRows, sparse;
    if (!Build(withRows, mapperText, direction, SIZE_MAX) ||
        !Build(sparse, mapperText, direction, 0)) {
        return "";
    }
    const RuleMatcher& m = withRows.matcher;
    const std::map<uint32_t, std::string> paths = PathsOf(m);
    const std::map<std::string, std::string> failures = FailuresByPath(sparse.matcher);
    std::vector<TextTable::Column> columns{{"state", true},
                                           {"path", false},
                                           {"held rule", false},
                                           {"held back", false},
                                           {"failure", false}};
    // The cells' columns are as wide as the widest cell, so that they line up as a grid.
    const uint32_t stride = m.classCount + rowHeader;
    size_t cellWidth = 0;
    for (uint32_t state = 0; state < m.sparseBase; state += stride) {
        for (uint32_t c = 0; c < m.classCount; ++c) {
            const uint32_t cell = m.rows[state + rowHeader + c];
            cellWidth = std::max(cellWidth, CellText(cell).size());
        }
    }
    const size_t firstCell = columns.size();
    for (uint32_t c = 0; c < m.classCount; ++c) columns.push_back({Number(c), true, cellWidth});
    TextTable table(std::move(columns));
    for (uint32_t state = 0; state < m.sparseBase; state += stride) {
        const uint32_t* row = m.rows.Data() + state;
        const bool linked = state != deadState && state != m.startState;
        std::vector<std::string> line{Number(state), PathName(m, paths, state),
                                      HeldRuleText(row[rowHeldRule]), Number(row[rowHeldBack]),
                                      linked ? failures.at(paths.at(state)) : "-"};
        for (uint32_t c = 0; c < m.classCount; ++c) line.push_back(CellText(row[rowHeader + c]));
        table.Add(std::move(line));
    }
    return table.Text("cells for class", firstCell);
}

std::string MatcherSparseRecords(const char* mapperText, Direction direction, size_t fullRowBytes) {
    BuiltMatcher built;
    if (!Build(built, mapperText, direction, fullRowBytes)) return "";
    const RuleMatcher& m = built.matcher;
    const std::map<uint32_t, std::string> paths = PathsOf(m);
    TextTable table({{"state", true},
                     {"path", false},
                     {"fail", true},
                     {"held rule", false},
                     {"held back", false},
                     {"count, classes", false},
                     {"the first child, behind it", false}});
    ForEachRecord(m, [&](uint32_t state, const uint32_t* record) {
        const uint32_t count = ChildCount(record);
        const uint32_t first = state + SparseRecordWords(count);
        table.Add({Number(state), paths.at(state), Number(record[sparseFailState]),
                   HeldRuleText(record[sparseHeldRule]), Number(record[sparseHeldBack]),
                   WordBytes(record + sparseChildren, (count + 4) / 4),
                   count > 0 ? Number(first) + " (" + paths.at(first) + ")" : "-"});
    });
    // The zeros behind the last record, in the words that a record would have there.
    static_assert(sparseSlackWords == sparseChildren + 1);
    const size_t words = m.sparseStates.Size() - sparseSlackWords;
    const uint32_t* slack = m.sparseStates.Data() + words;
    table.Add({Number(static_cast<uint32_t>(m.sparseBase + words)), "(slack)",
               Number(slack[sparseFailState]), Number(slack[sparseHeldRule]),
               Number(slack[sparseHeldBack]), WordBytes(slack + sparseChildren, 1), ""});
    return table.Text();
}
