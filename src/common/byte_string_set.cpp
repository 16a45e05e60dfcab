#include "common/byte_string_set.h"

#include <algorithm>
#include <cstring>

uint64_t ByteStringHash(const char* bytes, size_t length) {
    uint64_t hash = byteStringHashStart;
    for (size_t i = 0; i < length; ++i) hash = ByteStringHashOn(hash, bytes[i]);
    return hash;
}

size_t ByteStringSet::Slot(const char* bytes, size_t length, uint64_t hash) const {
    const size_t mask = slots_.Size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        if (slots_[at] == 0) return at;
        const Entry& entry = entries_[slots_[at] - 1];
        if (entry.hash == hash && entry.length == length &&
            std::memcmp(keys_.Data() + entry.offset, bytes, length) == 0) {
            return at;
        }
    }
}

// Every entry is placed anew from its hash, so the old slots need not be kept.
bool ByteStringSet::Grow() {
    const size_t capacity = std::max<size_t>(64, 2 * slots_.Size());
    if (!slots_.Resize(capacity)) return false;
    std::fill(slots_.Data(), slots_.Data() + capacity, 0u);
    for (size_t i = 0; i < count_; ++i) {
        size_t at = entries_[i].hash & (capacity - 1);
        while (slots_[at] != 0) at = (at + 1) & (capacity - 1);
        slots_[at] = static_cast<uint32_t>(i + 1);
    }
    return true;
}

ptrdiff_t ByteStringSet::Find(const char* bytes, size_t length, uint64_t hash) const {
    if (count_ == 0) return -1;
    const size_t at = Slot(bytes, length, hash);
    return slots_[at] == 0 ? -1 : static_cast<ptrdiff_t>(slots_[at] - 1);
}

bool ByteStringSet::Add(const char* bytes, size_t length, uint64_t hash, size_t& index,
                        bool& added) {
    if (count_ >= UINT32_MAX - 1) return false;
    if (2 * (count_ + 1) > slots_.Size() && !Grow()) return false;
    const size_t at = Slot(bytes, length, hash);
    if (slots_[at] != 0) {
        index = slots_[at] - 1;
        added = false;
        return true;
    }
    if (count_ == entries_.Size() && !entries_.Resize(std::max<size_t>(64, 2 * count_))) {
        return false;
    }
    if (keyBytes_ + length > keys_.Size() &&
        !keys_.Resize(std::max(2 * keys_.Size(), keyBytes_ + length + 4096))) {
        return false;
    }
    std::memcpy(keys_.Data() + keyBytes_, bytes, length);
    entries_[count_] = {keyBytes_, length, hash};
    keyBytes_ += length;
    slots_[at] = static_cast<uint32_t>(count_ + 1);
    index = count_++;
    added = true;
    return true;
}
