#include "window/file_filters.h"

#include "common/platform.h"
#include "common/string_table.h"

namespace {

// Whether the ids of a list's texts, in their order, follow one another as BuildFilter loads
// them.
constexpr bool FollowOneAnother(const int (&ids)[filterTextCount]) {
    for (int k = 1; k < filterTextCount; ++k) {
        if (ids[k] != ids[0] + k) return false;
    }
    return true;
}
static_assert(FollowOneAnother({IDS_MAPPER_FILTER_NAME, IDS_MAPPER_FILTER_PATTERN,
                                IDS_MAPPER_FILTER_ALL_NAME, IDS_MAPPER_FILTER_ALL_PATTERN}),
              "the mapper filter's texts need consecutive ids in res/strings.inc");
static_assert(FollowOneAnother({IDS_TARGET_FILTER_NAME, IDS_TARGET_FILTER_PATTERN,
                                IDS_TARGET_FILTER_ALL_NAME, IDS_TARGET_FILTER_ALL_PATTERN}),
              "the target filter's texts need consecutive ids in res/strings.inc");
static_assert(FollowOneAnother({IDS_EDITOR_FILTER_NAME, IDS_EDITOR_FILTER_PATTERN,
                                IDS_EDITOR_FILTER_ALL_NAME, IDS_EDITOR_FILTER_ALL_PATTERN}),
              "the editor filter's texts need consecutive ids in res/strings.inc");

// Loads the list's strings from `firstId` on, one after the other, each after the NUL of the
// one before, and ends the list with an empty text.
void BuildFilter(char (&filter)[filterBufferSize], int firstId) {
    char* position = filter;
    for (int id = firstId; id < firstId + filterTextCount; ++id) {
        position += LoadText(id, position, textLimit) + 1;
    }
    *position = '\0';
}

}  // namespace

void BuildMapperFilter(char (&filter)[filterBufferSize]) {
    BuildFilter(filter, IDS_MAPPER_FILTER_NAME);
}

void BuildTargetFilter(char (&filter)[filterBufferSize]) {
    BuildFilter(filter, IDS_TARGET_FILTER_NAME);
}

void BuildEditorFilter(char (&filter)[filterBufferSize]) {
    BuildFilter(filter, IDS_EDITOR_FILTER_NAME);
}
