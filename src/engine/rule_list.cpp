/*
 * Reads a mapper in one pass into search lines, fixed-size records and a shared text for the
 * longer replacements. A rule is counted only once its search line, record and replacement are all
 * in place. An incomplete rule ends the list without making the read fail.
 */
#include "engine/rule_list.h"

#include <cstring>

#include "engine/mapper_rules.h"

namespace {

// Grows `array` to hold at least `count` items, doubling, so that a mapper of n rules costs
// about log n requests.
template <typename T>
bool Reserve(HeapArray<T>& array, size_t count) {
    if (count <= array.Size()) return true;
    size_t size = array.Size() < 64 ? 64 : array.Size();
    while (size < count) {
        // Doubling past this point would wrap round and the loop might never reach `count`.
        if (size > SIZE_MAX / 2) return false;
        size *= 2;
    }
    return array.Resize(size);
}

}  // namespace

bool ReadRuleList(RuleList& list, const RuleOptions& options, const char* mapperText) {
    const bool forward = options.direction == Direction::Forward;
    list.count = 0;
    list.corruptRule = 0;
    if (!OpenMapperSource(list.source, options.format, mapperText)) return false;
    size_t textLength = 0;
    // This also sets ruleNumber to 0, from which corruptRule is numbered below.
    const char* cursor = FirstRuleCursor(list.source);
    for (;;) {
        SearchLine first = {nullptr, 0};
        SearchLine second = {nullptr, 0};
        RuleResult result = ReadMapperRule(list.source, cursor, first, second);
        if (result != RuleFound) {
            list.corruptRule = result == CorruptRule ? ruleNumber : 0;
            return true;
        }
        const char* replacement = forward ? second.start : first.start;
        ptrdiff_t replacementLength = forward ? second.length : first.length;
        ptrdiff_t searchLength = forward ? first.length : second.length;
        size_t used = static_cast<size_t>(list.count);
        // Lengths and offsets must fit the record's 32-bit fields.
        if (static_cast<uint64_t>(searchLength) > UINT32_MAX ||
            textLength + static_cast<uint64_t>(replacementLength) > UINT32_MAX ||
            !Reserve(list.searches, used + 1) || !Reserve(list.records, used + 1) ||
            !Reserve(list.replacementText, textLength + static_cast<size_t>(replacementLength))) {
            return false;
        }
        list.searches[used] = forward ? first : second;
        RuleRecord& record = list.records[used];
        record = {static_cast<uint32_t>(searchLength),
                  static_cast<uint32_t>(replacementLength),
                  static_cast<uint32_t>(textLength),
                  {}};
        // A replacement of 20 bytes stays in the record; one of 21 goes to replacementText, and
        // the next long one starts 21 bytes further on. ReplacementOf repeats this test to find
        // the bytes, so the two must agree.
        bool fitsRecord = record.replacementLength <= sizeof record.shortReplacement;
        std::memcpy(fitsRecord ? record.shortReplacement : list.replacementText.Data() + textLength,
                    replacement, static_cast<size_t>(replacementLength));
        if (!fitsRecord) textLength += static_cast<size_t>(replacementLength);
        ++list.count;
    }
}
