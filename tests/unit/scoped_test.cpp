/*
 * Checks the ownership rules of ScopedPointer, which calls a release function given as a template
 * argument, and the resizing of HeapBlock. The pointer tests share one global count of releases,
 * so each test that reads it sets it to zero first and compares it after the owner's scope has
 * closed.
 */
#include "common/scoped.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "fakes/faults.h"

namespace {

// A release that counts its calls and, as a failing close may, sets errno.
int released = 0;
void CountRelease(int*) {
    ++released;
    // Overwriting errno here is what gives ReleasingKeepsErrno its force: with a release that left
    // errno alone, that test would pass even if the owner did not restore it.
    errno = EIO;
}
using CountedPointer = ScopedPointer<int, CountRelease>;

int item = 0;

TEST(ScopedPointer, ReleasesOnceAtTheEndOfItsScope) {
    released = 0;
    {
        CountedPointer owner(&item);
        EXPECT_EQ(owner.Get(), &item);
    }
    EXPECT_EQ(released, 1);
    { CountedPointer empty; }
    // Still 1: an owner that holds null must not call the release function.
    EXPECT_EQ(released, 1);
}

TEST(ScopedPointer, ReleaseHandsThePointerOver) {
    released = 0;
    {
        CountedPointer owner(&item);
        EXPECT_EQ(owner.Release(), &item);
        EXPECT_EQ(owner.Get(), nullptr);
    }
    EXPECT_EQ(released, 0);
}

TEST(ScopedPointer, AMoveLeavesOneOwner) {
    released = 0;
    {
        CountedPointer first(&item);
        CountedPointer second(std::move(first));
        EXPECT_EQ(first.Get(), nullptr);
        EXPECT_EQ(second.Get(), &item);
        CountedPointer third;
        third = std::move(second);
        EXPECT_EQ(third.Get(), &item);
    }
    EXPECT_EQ(released, 1);
}

TEST(ScopedPointer, ReceiveReleasesTheOldPointerAndTakesTheNewOne) {
    released = 0;
    int other = 0;
    {
        CountedPointer owner(&item);
        int*& place = owner.Receive();
        EXPECT_EQ(released, 1);
        EXPECT_EQ(place, nullptr);
        place = &other;
        EXPECT_EQ(owner.Get(), &other);
    }
    // One release for item when Receive emptied the owner, and one for other at the end of the
    // scope, although other was stored through the reference.
    EXPECT_EQ(released, 2);
}

// The reason of a failure that the caller is about to report survives the release.
TEST(ScopedPointer, ReleasingKeepsErrno) {
    {
        CountedPointer owner(&item);
        errno = ENOENT;
        owner.Reset();
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(owner.Get(), nullptr);
    }
    // The same rule for the destructor, after Reset above.
    errno = ENOSPC;
    { CountedPointer owner(&item); }
    EXPECT_EQ(errno, ENOSPC);
}

TEST(HeapBlock, GrowsKeepingItsBytes) {
    HeapBlock block;
    ASSERT_TRUE(block.Resize(4));
    // Four bytes, so that the terminating NUL is copied too and EXPECT_STREQ can read the block
    // after it has grown.
    std::memcpy(block.Get(), "abc", 4);
    ASSERT_TRUE(block.Resize(100000));
    EXPECT_STREQ(block.Get(), "abc");
}

TEST(HeapBlock, ARefusedResizeKeepsTheBlock) {
    HeapBlock block;
    ASSERT_TRUE(block.Resize(4));
    std::memcpy(block.Get(), "abc", 4);
    char* before = block.Get();
    // Armed only after the first Resize has succeeded, so that the refused request is the one for
    // growing to 8 bytes.
    RefuseHeapRequest(1);
    EXPECT_FALSE(block.Resize(8));
    RefuseHeapRequest(0);
    EXPECT_EQ(block.Get(), before);
    EXPECT_STREQ(block.Get(), "abc");
}

}  // namespace
