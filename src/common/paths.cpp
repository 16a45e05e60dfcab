#include "common/paths.h"

#include <cstdio>
#include <cstring>

#include "common/buffer_sizes.h"
#include "common/platform.h"
#include "common/scrambled_constants.h"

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

void PathBesideProgram(char (&path)[composeBufferSize], const char* fileName) {
    // The directory takes at most 260 bytes of the cleared buffer, so a short name fits.
    std::memset(path, 0, sizeof path);
    ModuleDirectory(path);
    std::strncat(path, fileName, sizeof path - std::strlen(path) - 1);
}

void JoinPath(char (&path)[joinedPathSize], const char* directory, const char* name) {
    std::snprintf(path, sizeof path, "%s%s", directory, name);
}
