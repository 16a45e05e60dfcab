#include "paths.h"

#include <cstring>

#include "buffer_sizes.h"
#include "platform.h"
#include "scrambled_constants.h"

char* SplitPathName(char* path) {
    // The search starts at the second-to-last character, so a trailing separator never
    // splits: "C:\maps\" has the name part "maps\".
    for (ptrdiff_t k = static_cast<ptrdiff_t>(std::strlen(path)) - 2; k >= 0; --k) {
        char separator[composeBufferSize] = {};
        if (path[k] == Unscramble(PathSeparator, separator)[0]) return path + k + 1;
    }
    return path;
}

void ModuleDirectory(char* buffer) {
    ExecutablePath(buffer, pathBufferSize);
    *SplitPathName(buffer) = '\0';
}
