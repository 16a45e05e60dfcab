/*
 * Builds a place from the held folder's numbers and the file's name, without looking up any path.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "cli/target_places.h"

size_t PlaceOfHeldFile(const HeldFile& file, const char* suffix, char (&place)[targetPlaceSize]) {
    struct stat folder;
    if (file.folder < 0 || fstat(file.folder, &folder) != 0) return 0;
    // The device and the inode as numbers, then the name: no name holds a NUL.
    int length = std::snprintf(place, sizeof place, "%llu:%llu",
                               static_cast<unsigned long long>(folder.st_dev),
                               static_cast<unsigned long long>(folder.st_ino));
    const size_t nameLength = std::strlen(file.name), suffixLength = std::strlen(suffix);
    // The 1 is for the NUL between: "5:77", "a.txt" and "~" take 4 + 1 + 5 + 1 = 11 bytes. No NUL
    // ends the place, so its length must go with it.
    if (length < 0 || length + 1 + nameLength + suffixLength > sizeof place) return 0;
    char* at = place + length;
    *at++ = '\0';
    std::memcpy(at, file.name, nameLength);
    std::memcpy(at + nameLength, suffix, suffixLength);
    return static_cast<size_t>(length) + 1 + nameLength + suffixLength;
}
