// A prefilter for mappers of a few search lines that looks at sixteen target positions at a
// time: the technique known as slim Teddy (docs/engine.md, "Start groups"). The first three bytes
// of each search line (all of a shorter one) are sorted into eight groups; for each of the three
// places and each half of a byte, a table gives the groups that allow that half there. A position
// can start a match when some group allows all six halves of its three bytes. It needs SSSE3, and
// is in use only where the processor has it; with AVX2 it looks at thirty-two positions at a time.
#pragma once

#include <cstdint>

// Set once for a mapper and only read after.
struct StartGroups {
    bool wide;
    unsigned char allowed[3][2][16];  // [place][low half, high half][the half's value]
};

// The last positions that a search looked at which held a possible start, and a bit for each
// that may start one: the next search from among them needs no second look. Each scan keeps
// its own, from noStartGroupsBlock on, since it lies in that scan's target.
struct StartGroupsBlock {
    const char* start;
    uint32_t starts;
    int width;
};

constexpr StartGroupsBlock noStartGroupsBlock{nullptr, 0, 0};

constexpr int startGroupPrefixLength = 3;
// With more prefixes than this the groups grow too loose to pay.
constexpr int startGroupPrefixLimit = 32;

// Sets the tables for `count` prefixes of 1 to 3 bytes (`prefixes[i]`, `lengths[i]` long),
// at most startGroupPrefixLimit. Prefixes that are neighbours in byte order share a group, so
// that prefixes which begin alike pass as few others as possible. Returns whether the groups
// can be used: there is a prefix, there are not too many, and the processor has SSSE3.
bool SetStartGroups(StartGroups& groups, const unsigned char (*prefixes)[startGroupPrefixLength],
                    const int* lengths, int count);

// Looks for the first position from `at` on at which a prefix may start, among the positions
// from which at least 18 bytes lie before `end`, and remembers the positions it looked at last
// in `block`. Returns 1 with `at` there when it finds one; otherwise 0, with `at` at the first
// position it has not looked at.
int SkipByStartGroups(const StartGroups& groups, StartGroupsBlock& block, const char*& at,
                      const char* end);
