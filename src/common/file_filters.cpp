#include "file_filters.h"

#include "platform.h"
#include "string_table.h"

namespace {

// Loads the four strings from `firstId` on, one after the other, each after the NUL of the
// one before, and ends the list with an empty text.
void BuildFilter(char (&filter)[filterBufferSize], int firstId) {
    char* position = filter;
    for (int id = firstId; id < firstId + 4; ++id) {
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
