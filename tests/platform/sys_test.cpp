// The system service on its own: memory blocks, byte vectors, the cleanup
// run and the result names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform.hpp"
#include "zelsys.h"

namespace {

// ---- memory blocks ------------------------------------------------------------

bool allZero(const void* bytes, std::size_t count) {
    // Reading through unsigned char lets any kind of block be examined byte by byte; a count of 0
    // reads nothing and gives true.
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Both calls start with a non-null pointer, so the null found afterwards must have been written by
// the failing call. INT64_MIN is tried beside -1 because it is the one negative value whose
// negation does not fit in 64 bits.
TEST(SysMemory, NegativeSizeIsRefusedAndLeavesANullPointer) {
    int dummy = 0;
    void* block = &dummy;
    EXPECT_EQ(csys_memory_alloc_internal(-1, &block), csysResultNegativeSize);
    EXPECT_EQ(block, nullptr);
    block = &dummy;
    EXPECT_EQ(csys_memory_alloc_internal(std::numeric_limits<std::int64_t>::min(), &block), csysResultNegativeSize);
    EXPECT_EQ(block, nullptr);
}

// An empty block is still a block: its pointer is not null, and it has to be freed. Growing it
// from 0 to 32 makes all 32 bytes new, so all must read as zero.
TEST(SysMemory, SizeZeroGivesAValidEmptyBlock) {
    void* block = nullptr;
    ASSERT_EQ(csys_memory_alloc_internal(0, &block), 0);
    EXPECT_NE(block, nullptr);
    // It can grow and shrink back to zero like any other block.
    ASSERT_EQ(csys_memory_realloc_internal(32, &block), 0);
    EXPECT_TRUE(allZero(block, 32));
    ASSERT_EQ(csys_memory_realloc_internal(0, &block), 0);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(csys_memory_free_internal(&block), 0);
    EXPECT_EQ(block, nullptr);
}

TEST(SysMemory, NewBlocksAreZeroedAndAligned) {
    for (std::int64_t size : {1, 7, 16, 100, 4096, 1 << 20}) {
        void* block = nullptr;
        ASSERT_EQ(csys_memory_alloc_internal(size, &block), 0) << size;
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << size;
        EXPECT_TRUE(allZero(block, static_cast<std::size_t>(size))) << size;
        // The block is dirtied before it is freed, so if a later round is handed the same memory,
        // an allocation that skipped the clearing would show up in allZero.
        std::memset(block, 0xA5, static_cast<std::size_t>(size));
        EXPECT_EQ(csys_memory_free_internal(&block), 0);
        EXPECT_EQ(block, nullptr);
    }
}

// The functions are given the address of the pointer variable, here a double** or a Vect** without
// a cast, and write the new block address through it. Sizes count bytes, not elements, hence the
// sizeof factors.
TEST(SysMemory, PointerVariablesOfAnyObjectPointerType) {
    struct Vect {
        double x, y;
    };
    double* numbers = nullptr;
    ASSERT_EQ(csys_memory_alloc_internal(5 * sizeof(double), &numbers), 0);
    numbers[4] = 2.5;
    ASSERT_EQ(csys_memory_realloc_internal(9 * sizeof(double), &numbers), 0);
    EXPECT_EQ(numbers[4], 2.5);
    // Growing from 5 to 9 doubles adds bytes 40 to 71; element 8 is the last 8 of them, and zeroed
    // bytes read back as 0.0.
    EXPECT_EQ(numbers[8], 0.0);
    EXPECT_EQ(csys_memory_free_internal(&numbers), 0);
    EXPECT_EQ(numbers, nullptr);

    Vect* vectors = nullptr;
    ASSERT_EQ(csys_memory_alloc_internal(3 * sizeof(Vect), &vectors), 0);
    vectors[2].y = -1.0;
    EXPECT_EQ(vectors[0].x, 0.0);
    EXPECT_EQ(csys_memory_free_internal(&vectors), 0);
    EXPECT_EQ(vectors, nullptr);
}

TEST(SysMemory, GrowingKeepsTheBytesAndZeroesTheNewOnes) {
    unsigned char* block = nullptr;
    ASSERT_EQ(csys_memory_alloc_internal(100, &block), 0);
    // The values run from 1 to 100, so none is zero and no two are equal: a byte that was cleared,
    // lost or shifted by the growth is noticed.
    for (int i = 0; i < 100; ++i) block[i] = static_cast<unsigned char>(i + 1);
    ASSERT_EQ(csys_memory_realloc_internal(64 << 20, &block), 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], i + 1);
    EXPECT_TRUE(allZero(block + 100, 4096));
    // Of the 64 MiB only the first 4096 new bytes and this very last one are read, which checks
    // both ends of the new part without scanning it all.
    EXPECT_EQ(block[(64 << 20) - 1], 0);
    EXPECT_EQ(csys_memory_free_internal(&block), 0);
}

// Bytes 10 to 63 held 0x5A before the shrink. After growing back they must be zero, 64 - 10 = 54
// of them, so a realloc has to go by the block's current size and not by what the memory once
// held.
TEST(SysMemory, ShrinkingKeepsTheFirstBytesAndRegrowingZeroesTheRest) {
    unsigned char* block = nullptr;
    ASSERT_EQ(csys_memory_alloc_internal(64, &block), 0);
    std::memset(block, 0x5A, 64);
    ASSERT_EQ(csys_memory_realloc_internal(10, &block), 0);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(block[i], 0x5A);
    ASSERT_EQ(csys_memory_realloc_internal(64, &block), 0);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(block[i], 0x5A);
    EXPECT_TRUE(allZero(block + 10, 54));
    EXPECT_EQ(csys_memory_free_internal(&block), 0);
}

TEST(SysMemory, ReallocOfANullPointerMakesANewBlock) {
    double* block = nullptr;
    ASSERT_EQ(csys_memory_realloc_internal(24, &block), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allZero(block, 24));
    EXPECT_EQ(csys_memory_free_internal(&block), 0);
}

// Unlike a failed allocation, which nulls the pointer, a failed realloc must leave the variable
// alone: it may be the only pointer to a block that still exists and still has to be freed.
TEST(SysMemory, FailedReallocLeavesTheBlockAsItWas) {
    unsigned char* block = nullptr;
    ASSERT_EQ(csys_memory_alloc_internal(16, &block), 0);
    std::memset(block, 0x33, 16);
    unsigned char* const before = block;

    EXPECT_EQ(csys_memory_realloc_internal(-8, &block), csysResultNegativeSize);
    EXPECT_EQ(block, before);
    // Above PTRDIFF_MAX with the block's header: no allocator can give it.
    for (std::int64_t size : {std::numeric_limits<std::int64_t>::max(),
                              static_cast<std::int64_t>(std::numeric_limits<std::ptrdiff_t>::max() - 15)}) {
        // For the second size, PTRDIFF_MAX - 15, adding 16 bytes already gives PTRDIFF_MAX + 1, so
        // the request fails although the size alone is below the limit.
        EXPECT_EQ(csys_memory_realloc_internal(size, &block), csysResultOutOfMemory) << size;
        EXPECT_EQ(block, before);
    }
    for (int i = 0; i < 16; ++i) ASSERT_EQ(block[i], 0x33);
    EXPECT_EQ(csys_memory_free_internal(&block), 0);
}

TEST(SysMemory, OutOfMemoryLeavesANullPointer) {
    int dummy = 0;
    void* block = &dummy;
    EXPECT_EQ(csys_memory_alloc_internal(std::numeric_limits<std::int64_t>::max(), &block), csysResultOutOfMemory);
    EXPECT_EQ(block, nullptr);
}

TEST(SysMemory, SizesThatDoNotFitSizeTAreTooLarge) {
    void* block = nullptr;
    // The host decides the branch at compile time. With a 64-bit size_t, 2^64 - 1 is at least
    // INT64_MAX and the first branch is taken; a 32-bit size_t takes the other.
    if constexpr (std::numeric_limits<std::size_t>::max() >= static_cast<std::uint64_t>(INT64_MAX)) {
        // Every 64-bit size fits this host's size_t: the largest is simply
        // more memory than there is.
        EXPECT_EQ(csys_memory_alloc_internal(INT64_MAX, &block), csysResultOutOfMemory);
    } else {
        // 2^40 needs 41 bits, so it cannot be converted to a 32-bit size_t without losing its
        // value; the refusal has its own code, apart from running out of memory.
        EXPECT_EQ(csys_memory_alloc_internal(std::int64_t{1} << 40, &block), csysResultTooLarge);
    }
    EXPECT_EQ(block, nullptr);
}

// Two different nulls are told apart. A variable that holds null means there is no block, and
// freeing it succeeds; a null address means there is no variable to read or write, and all three
// functions refuse it.
TEST(SysMemory, FreeAcceptsANullPointerButNotANullAddress) {
    void* block = nullptr;
    EXPECT_EQ(csys_memory_free_internal(&block), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(csys_memory_free_internal(nullptr), csysResultNullArgument);
    EXPECT_EQ(csys_memory_alloc_internal(8, nullptr), csysResultNullArgument);
    EXPECT_EQ(csys_memory_realloc_internal(8, nullptr), csysResultNullArgument);
}

// ---- byte vectors ---------------------------------------------------------------

TEST(SysVector, SizeAndBegin) {
    c_UInt8 storage[4] = {1, 2, 3, 4};
    // The fields are begin, size and capacity in that order. Size 3 and capacity 4 differ on
    // purpose, so a getSize that returned the capacity would fail.
    cstd_vector8 vector{storage, 3, 4};
    c_Int32 size = -1;
    c_UInt8* begin = nullptr;
    EXPECT_EQ(cstd_vector8_getSize(&vector, &size), 0);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(cstd_vector8_getBegin(&vector, &begin), 0);
    EXPECT_EQ(begin, storage);
    EXPECT_EQ(cstd_vector8_getSize(nullptr, &size), csysResultNullArgument);
    EXPECT_EQ(cstd_vector8_getSize(&vector, nullptr), csysResultNullArgument);
    EXPECT_EQ(cstd_vector8_getBegin(nullptr, &begin), csysResultNullArgument);
    EXPECT_EQ(cstd_vector8_getBegin(&vector, nullptr), csysResultNullArgument);
}

TEST(SysVector, ReserveGrowsGeometricallyAndKeepsTheBytes) {
    cstd_vector8 vector{nullptr, 0, 0};
    ASSERT_EQ(cstd_vector8_reserve(&vector, 10), 0);
    ASSERT_NE(vector.begin, nullptr);
    EXPECT_GE(vector.capacity, 10);
    std::memcpy(vector.begin, "abcdefghij", 10);
    // Reserve provides room but does not change the size; whoever writes the bytes sets it. From
    // here on the ten letters count as contents that each growth has to carry over.
    vector.size = 10;
    int growths = 0;
    // Asking for one byte more each time imitates a vector filled by single appends, the case in
    // which growth by a fixed small step would cost a copy again and again.
    for (std::int64_t wanted = 11; wanted <= 1 << 20; ++wanted) {
        const c_Int32 before = vector.capacity;
        ASSERT_EQ(cstd_vector8_reserve(&vector, wanted), 0);
        ASSERT_GE(vector.capacity, wanted);
        if (vector.capacity != before) {
            ++growths;
            EXPECT_GE(vector.capacity, 2 * static_cast<std::int64_t>(before)) << "growth must be geometric";
        }
    }
    // Each growth at least doubles a capacity that began at 10 or more, and 10 * 2^17 = 1310720
    // already exceeds 2^20, so 17 growths are the most possible; 20 leaves some slack.
    EXPECT_LE(growths, 20);
    EXPECT_EQ(std::memcmp(vector.begin, "abcdefghij", 10), 0);
    EXPECT_EQ(vector.size, 10);
    // Asking for less than there is changes nothing.
    const c_UInt8* const begin = vector.begin;
    const c_Int32 capacity = vector.capacity;
    EXPECT_EQ(cstd_vector8_reserve(&vector, 5), 0);
    EXPECT_EQ(vector.begin, begin);
    EXPECT_EQ(vector.capacity, capacity);
    cstd_vector8_release(&vector);
    EXPECT_EQ(vector.begin, nullptr);
    EXPECT_EQ(vector.size, 0);
    EXPECT_EQ(vector.capacity, 0);
}

// The first block holds a whole record of every fixed-size type (the
// polar transform's, 173 bytes, is the largest), so that a save of one makes
// one allocation; later growth doubles, or takes what is asked when that is
// more.
TEST(SysVector, TheFirstBlockHoldsTheLargestFixedRecordAndGrowthDoubles) {
    // The steps share one vector, so their order matters. 256 still fits the first block; 257
    // doubles it to 512; 600 doubles that to 1024; for 5000 a doubling gives only 2048, so exactly
    // 5000 is taken.
    const struct {
        std::int64_t asked;
        c_Int32 capacity;
    } steps[] = {{1, 256}, {256, 256}, {257, 512}, {600, 1024}, {5000, 5000}};
    cstd_vector8 vector{nullptr, 0, 0};
    for (const auto& step : steps) {
        ASSERT_EQ(cstd_vector8_reserve(&vector, step.asked), 0);
        EXPECT_EQ(vector.capacity, step.capacity) << step.asked;
    }
    cstd_vector8_release(&vector);
}

TEST(SysVector, ReservePastTheLimitIsRefusedWithTheVectorUnchanged) {
    cstd_vector8 vector{nullptr, 0, 0};
    ASSERT_EQ(cstd_vector8_reserve(&vector, 100), 0);
    vector.size = 7;
    // This copies the fields, not the bytes: both structs point at the same block, so only
    // `vector` may be released.
    const cstd_vector8 before = vector;
    // Each of these would turn into something else if cut to 32 bits: 2^31 into INT32_MIN, 2^40
    // into 0 and INT64_MAX into -1. The check therefore has to be made on the 64-bit value.
    for (std::int64_t capacity : {std::int64_t{2147483648}, std::int64_t{1} << 40, INT64_MAX}) {
        EXPECT_EQ(cstd_vector8_reserve(&vector, capacity), csysResultTooLarge) << capacity;
        EXPECT_EQ(vector.begin, before.begin);
        EXPECT_EQ(vector.size, before.size);
        EXPECT_EQ(vector.capacity, before.capacity);
    }
    EXPECT_EQ(cstd_vector8_reserve(&vector, -1), csysResultNegativeSize);
    EXPECT_EQ(vector.capacity, before.capacity);
    EXPECT_EQ(cstd_vector8_reserve(nullptr, 1), csysResultNullArgument);
    cstd_vector8_release(&vector);
}

TEST(SysVector, GrowthNearTheLimitStopsAtTheLimit) {
    // A vector that claims nearly 2 GiB over a small real buffer: asking for
    // one byte past the limit must be refused before anything is touched.
    c_UInt8 storage[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // The buffer is a local array and not a block of the memory service, so this vector must never
    // be grown or released.
    cstd_vector8 vector{storage, 2147483647, 2147483647};
    EXPECT_EQ(cstd_vector8_reserve(&vector, 2147483648LL), csysResultTooLarge);
    EXPECT_EQ(cstd_vector8_reserve(&vector, 2147483647LL), 0);  // already there
    EXPECT_EQ(vector.begin, storage);
    EXPECT_EQ(vector.capacity, 2147483647);
}

// Doubling a capacity past half the limit would pass INT32_MAX: the growth
// stops at the limit. The vector claims 2^30 + 1 bytes over no block yet, so
// the one block asked for is the new one, of 2^31 - 1 bytes never touched.
TEST(SysVector, DoublingPastHalfTheLimitStopsAtTheLimit) {
    // The numbers: 2^30 + 1 = 1073741825, and twice that is 2147483650, which is 3 more than
    // INT32_MAX. The request below, claimed + 1, is itself well within the limit, so it must be
    // granted and not refused.
    constexpr c_Int32 claimed = (1 << 30) + 1;
    cstd_vector8 vector{nullptr, 0, claimed};
    const c_Int32 grown = cstd_vector8_reserve(&vector, claimed + 1);
    if (grown == csysResultOutOfMemory) {
        // A host without 2 GiB of address space to give: nothing changed.
        EXPECT_EQ(vector.begin, nullptr);
        EXPECT_EQ(vector.capacity, claimed);
    } else {
        EXPECT_EQ(grown, 0);
        EXPECT_NE(vector.begin, nullptr);
        EXPECT_EQ(vector.capacity, INT32_MAX);
    }
    EXPECT_EQ(vector.size, 0);
    cstd_vector8_release(&vector);
}

// Release leaves the vector empty, so releasing it again has nothing to free, and a null vector is
// accepted as well.
TEST(SysVector, ReleaseOfAnEmptyOrNullVector) {
    cstd_vector8 vector{nullptr, 0, 0};
    cstd_vector8_release(&vector);
    cstd_vector8_release(&vector);
    cstd_vector8_release(nullptr);
    EXPECT_EQ(vector.begin, nullptr);
}

// ---- the cleanup run ---------------------------------------------------------------

struct CleanupLog {
    std::vector<int> calls;          // the entries' numbers, in call order
    std::vector<c_Int32> countSeen;  // *count when each call was made
    // Points at the same counter that is passed to the cleanup run, so recordRelease reads its
    // live value; null until fill() sets it.
    const c_Int32* count = nullptr;
};

// What a test entry points at. A release function receives only a void*, so the log, the entry's
// number and the code to return all travel in here.
struct Target {
    CleanupLog* log;
    int number;
    c_Int32 returns;
};

// The count is read during the call itself, which is the only way to tell whether the run lowers
// it before or after calling the release function.
c_Int32 recordRelease(void* target) {
    auto* t = static_cast<Target*>(target);
    t->log->calls.push_back(t->number);
    t->log->countSeen.push_back(*t->log->count);
    return t->returns;
}

class SysCleanup : public ::testing::Test {
protected:
    // Makes n entries numbered from 0, the oldest. Codes missing at the end of `returns` count as
    // 0, so fill(4, {0, -7}) would make only entry 1 fail.
    void fill(int n, std::vector<c_Int32> returns = {}) {
        // Both vectors get their final length before the loop because the entries store addresses
        // of elements of `targets`; resizing it later could leave those pointers dangling.
        targets.resize(static_cast<std::size_t>(n));
        entries.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const c_Int32 code = i < static_cast<int>(returns.size()) ? returns[static_cast<std::size_t>(i)] : 0;
            targets[static_cast<std::size_t>(i)] = Target{&log, i, code};
            entries[static_cast<std::size_t>(i)] =
                csys_cleanupEntry{0, csysCleanupKindArchiveObject, &targets[static_cast<std::size_t>(i)], &recordRelease};
        }
        count = n;
        log.count = &count;
    }

    CleanupLog log;
    std::vector<Target> targets;
    std::vector<csys_cleanupEntry> entries;
    c_Int32 count = 0;
};

TEST_F(SysCleanup, RunsEachEntryOnceNewestFirstAndLowersTheCountBeforeEachCall) {
    fill(4);
    c_Int32 result = 7;
    // The return value tells whether the run itself was accepted. Failures of the release
    // functions are reported through `result` instead, where 7, being no failure, stays as it is.
    EXPECT_EQ(csys_cleanupExecute_(entries.data(), &count, &result, -1), 0);
    EXPECT_EQ(log.calls, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(log.countSeen, (std::vector<c_Int32>{3, 2, 1, 0}));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(result, 7);
    // A second run finds nothing left to do.
    EXPECT_EQ(csys_cleanupExecute_(entries.data(), &count, &result, -1), 0);
    EXPECT_EQ(log.calls.size(), 4u);
}

TEST_F(SysCleanup, AnyNegativeKeepRunsEverything) {
    fill(3);
    c_Int32 result = 0;
    EXPECT_EQ(csys_cleanupExecute_(entries.data(), &count, &result, -5), 0);
    EXPECT_EQ(log.calls, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(count, 0);
}

// A count below zero holds no entry: nothing runs, and a run of all the
// entries leaves the count at 0, one that keeps some leaves it as it was.
TEST_F(SysCleanup, ANegativeCountRunsNothing) {
    const struct {
        c_Int32 keep;
        c_Int32 countAfter;
    } runs[] = {{-1, 0}, {0, -3}, {2, -3}};
    for (const auto& run : runs) {
        fill(2);
        // The two entries from fill() are real and callable, so if the negative count were misread
        // as holding entries, the log would show the calls.
        count = -3;
        c_Int32 result = 0;
        EXPECT_EQ(csys_cleanupExecute_(entries.data(), &count, &result, run.keep), 0) << run.keep;
        EXPECT_EQ(log.calls, std::vector<int>{}) << run.keep;
        EXPECT_EQ(count, run.countAfter) << run.keep;
        EXPECT_EQ(result, 0) << run.keep;
    }
}

// With 5 entries and a keep of 2, entries 4, 3 and 2 run and the count stops at 2. Repeating the
// call does nothing, and a keep above the count does not raise it; a negative keep then runs the
// remaining two.
TEST_F(SysCleanup, KeepLeavesTheOldestEntries) {
    fill(5);
    c_Int32 result = 0;
    EXPECT_EQ(csys_cleanupExecute_(entries.data(), &count, &result, 2), 0);
    EXPECT_EQ(log.calls, (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(csys_cleanupExecute_(entries.data(), &count, &result, 2), 0);
    EXPECT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(csys_cleanupExecute_(entries.data(), &count, &result, 7), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(csys_cleanupExecute_(entries.data(), &count, &result, -1), 0);
    EXPECT_EQ(log.calls, (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(count, 0);
}

TEST_F(SysCleanup, TheFirstFailureReplacesASuccessAndIsKept) {
    // Entries 1 and 3 fail; 3 runs first, so its code is the one kept.
    fill(4, {0, -7, 0, -9});
    // 5 is not negative and so counts as a success: entry 3 replaces it with -9. The 0 from entry
    // 2 does not clear that, and the -7 from entry 1 comes too late.
    c_Int32 result = 5;
    EXPECT_EQ(csys_cleanupExecute_(entries.data(), &count, &result, -1), 0);
    EXPECT_EQ(log.calls, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(result, -9);
}

TEST_F(SysCleanup, AnEarlierFailureOfTheCallerIsNotReplaced) {
    fill(2, {-7, -9});
    // The caller's code is already negative, so both entries' codes are dropped, yet both entries
    // still run: an earlier error must not stop the releasing.
    c_Int32 result = -1234;
    EXPECT_EQ(csys_cleanupExecute_(entries.data(), &count, &result, -1), 0);
    EXPECT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(result, -1234);
}

TEST_F(SysCleanup, AnEntryWithoutAReleaseFunctionIsPassedOverAndTheOthersStillRun) {
    fill(5);
    entries[1].function = nullptr;
    entries[3].function = nullptr;
    c_Int32 result = 0;
    EXPECT_EQ(csys_cleanupExecute_(entries.data(), &count, &result, -1), 0);
    EXPECT_EQ(log.calls, (std::vector<int>{4, 2, 0}));
    // Skipped entries lower the count too: after entry 4 it goes from 4 to 3 for the skipped entry
    // and to 2 before entry 2 is called.
    EXPECT_EQ(log.countSeen, (std::vector<c_Int32>{4, 2, 0}));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(result, 0);
}

TEST_F(SysCleanup, AnEmptyListIsFine) {
    c_Int32 result = 3;
    EXPECT_EQ(csys_cleanupExecute_(nullptr, &count, &result, -1), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(result, 3);
    // A null list is accepted while the count is 0, but the count itself is required, as the run
    // has to read and update it.
    EXPECT_EQ(csys_cleanupExecute_(nullptr, nullptr, &result, -1), csysResultNullArgument);
}

// A list that is missing while its count says there are entries to run is
// refused before anything is read; with nothing to run above `keep`, it is
// not looked at.
TEST_F(SysCleanup, AMissingListWithEntriesToRunIsRefusedAndTheCountKept) {
    // The rows lie on both sides of the boundary: a count of 3 with a keep of 2 leaves one entry
    // to run and is refused, while 3 with 3 leaves none and succeeds.
    const struct {
        c_Int32 count;
        c_Int32 keep;
        c_Int32 expected;
    } runs[] = {{1, -1, csysResultNullArgument}, {3, 0, csysResultNullArgument}, {3, 2, csysResultNullArgument},
                {3, 3, 0}, {2, 5, 0}};
    for (const auto& run : runs) {
        count = run.count;
        c_Int32 result = 4;
        EXPECT_EQ(csys_cleanupExecute_(nullptr, &count, &result, run.keep), run.expected) << run.count << " " << run.keep;
        EXPECT_EQ(count, run.count) << run.count << " " << run.keep;
        EXPECT_EQ(result, 4);
    }
}

TEST(SysCleanupMemory, KindFortyNineEntriesReleaseBlocks) {
    double* numbers = nullptr;
    void* scratch = nullptr;
    csys_cleanupEntry entries[2] = {};
    c_Int32 count = 0;
    c_Int32 result = csys_memory_alloc_internal(80, &numbers);
    ASSERT_EQ(result, 0);
    // The entry holds the address of the variable, not of the block, so that the free can null the
    // variable; `numbers` must therefore outlive the run.
    entries[0] = {0, csysCleanupKindMemoryBlock, &numbers, &csys_memory_free_internal};
    // The count goes up only once the allocation has succeeded and the entry is filled in, so a
    // run started at any point would meet complete entries only.
    count = 1;
    // A block of size 0 needs an entry as well, since it has a non-null pointer that must be
    // freed.
    result = csys_memory_alloc_internal(0, &scratch);
    ASSERT_EQ(result, 0);
    entries[1] = {0, csysCleanupKindMemoryBlock, &scratch, &csys_memory_free_internal};
    count = 2;
    EXPECT_EQ(csys_cleanupExecute_(entries, &count, &result, -1), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(numbers, nullptr);
    EXPECT_EQ(scratch, nullptr);
}

// ---- result names ------------------------------------------------------------------

TEST(SysResultName, EveryCodeIsNamedByItsIdentifier) {
    EXPECT_STREQ(csys_resultName(csysResultNegativeSize), "csysResultNegativeSize");
    EXPECT_STREQ(csys_resultName(csysResultOutOfMemory), "csysResultOutOfMemory");
    EXPECT_STREQ(csys_resultName(csysResultTooLarge), "csysResultTooLarge");
    EXPECT_STREQ(csys_resultName(csysResultNullArgument), "csysResultNullArgument");
    // Zero and codes without an identifier give a null pointer rather than an empty or generic
    // text, so a caller must check before printing the name.
    EXPECT_EQ(csys_resultName(0), nullptr);
    EXPECT_EQ(csys_resultName(-5), nullptr);
    EXPECT_EQ(csys_resultName(-101), nullptr);
}

}  // namespace
