// A prefilter for mappers of a few search lines that looks at sixteen target positions at a
// time. The first three bytes of each search line (all of a shorter one) are sorted into eight
// groups; for each of the three places and each half of a byte, a table gives the groups that
// allow that half there. A position can start a match when some group allows all six halves
// of its three bytes. It needs SSSE3, and is in use only where the processor has it; with
// AVX2 it looks at thirty-two positions at a time.
#pragma once

#include <cstdint>

struct StartGroups {
    bool inUse;
    bool wide;
    unsigned char allowed[3][2][16];  // [place][low half, high half][the half's value]
    // The last positions looked at that held a possible start, and a bit for each that may
    // start one: the next search from among them needs no second look.
    const char* block;
    uint32_t blockStarts;
    int blockWidth;
};

constexpr int startGroupPrefixLength = 3;
// With more prefixes than this the groups grow too loose to pay.
constexpr int startGroupPrefixLimit = 32;

// Sets the tables for `count` prefixes of 1 to 3 bytes (`prefixes[i]`, `lengths[i]` long),
// at most startGroupPrefixLimit. Prefixes that are neighbours in byte order share a group, so
// that prefixes which begin alike pass as few others as possible.
void SetStartGroups(StartGroups& groups, const unsigned char (*prefixes)[startGroupPrefixLength],
                    const int* lengths, int count);

// Forgets the last positions looked at, so that bytes put where they lay are looked at anew.
void ForgetStartGroupsBlock(StartGroups& groups);

// Looks for the first position from `at` on at which a prefix may start, among the positions
// from which at least 18 bytes lie before `end`. Returns 1 with `at` there when it finds one;
// otherwise 0, with `at` at the first position it has not looked at.
int SkipByStartGroups(StartGroups& groups, const char*& at, const char* end);
