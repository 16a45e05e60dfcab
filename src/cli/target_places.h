// The places of the files that a run over trees and lists has taken, so that a file reached
// again, by a link or a second name, or a backup that the run itself wrote, is not rewritten
// once more: a rule applied twice would change the text again. A place is where the file
// lies, not what it holds, so that it stays the same once -i has replaced the file: on POSIX
// systems its folder's device and inode with its name there, on Windows its final path.
#pragma once

#include <cstddef>

#include "common/byte_string_set.h"
#include "files/file_replacement.h"

// The room for a place: a device and an inode and a name, or a path, and a backup suffix.
constexpr size_t targetPlaceSize = 2 * replacementPathSize + 32;

// Writes the place of the file held as `file`, with `suffix` after its name, into `place`.
// Returns its length; 0 where it cannot be told.
size_t PlaceOfHeldFile(const HeldFile& file, const char* suffix, char (&place)[targetPlaceSize]);

class TargetPlaces {
public:
    // Takes the place of the file held as `file`, with `suffix` after its name (a backup); `isNew`
    // says whether it had not been taken before. A place that cannot be told is taken as new.
    // False when the heap refuses.
    bool Take(const HeldFile& file, const char* suffix, bool& isNew);

private:
    ByteStringSet places_;
};
