/*
 * Leaves it to a set of byte strings to tell new places from taken ones.
 */
#include "cli/target_places.h"

bool TargetPlaces::Take(const HeldFile& file, const char* suffix, bool& isNew) {
    char place[targetPlaceSize];
    const size_t length = PlaceOfHeldFile(file, suffix, place);
    isNew = true;
    size_t index = 0;
    return length == 0 || places_.Add(place, length, index, isNew);
}
