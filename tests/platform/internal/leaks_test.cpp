// The archive service's own blocks, counted by the C library's allocator:
// each operation, on its paths of success and of failure, gives back every
// block it took. This runs in the plain test build too, where no leak
// checker watches. And the allocations themselves, counted through the C
// allocator's entry points: top-level saves and loads, one object after
// another, make none per object in steady state.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/allocation_watch.hpp"
#include "support/platform_archive.hpp"
#include "support/platform.hpp"
#include "registration.hpp"
#include "zelarca.h"
#include "zelarmt_types.h"

// ---- counting the allocations -----------------------------------------------
// malloc, calloc and realloc defined here take the place of the C library's
// for the whole process and pass on to its own entry points. Not under a
// sanitizer, whose runtime defines them itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LEAKS_TEST_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define LEAKS_TEST_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef LEAKS_TEST_COUNTS_ALLOCATIONS
#define LEAKS_TEST_COUNTS_ALLOCATIONS 1
#endif

namespace {
std::atomic<std::uint64_t> allocations{0};
std::atomic<std::size_t> largest{0};

[[maybe_unused]] void noteRequest(std::size_t size) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}
}  // namespace

namespace allocation_watch {
bool watching() { return LEAKS_TEST_COUNTS_ALLOCATIONS != 0; }
std::size_t largestRequest() { return largest.load(); }
void resetLargestRequest() { largest.store(0); }
}  // namespace allocation_watch

#if LEAKS_TEST_COUNTS_ALLOCATIONS
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);

void* malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    noteRequest(size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t bytes = 0;
    noteRequest(__builtin_mul_overflow(count, size, &bytes) ? SIZE_MAX : bytes);
    return __libc_calloc(count, size);
}
// Counted when it makes or moves a block, not when it grows one in place.
void* realloc(void* pointer, std::size_t size) {
    noteRequest(size);
    void* moved = __libc_realloc(pointer, size);
    if (moved != pointer) allocations.fetch_add(1, std::memory_order_relaxed);
    return moved;
}
}
#endif

namespace {

using namespace archive_test;
using platform_test::Bytes;
using platform_test::ScratchFolder;
using platform_test::readWholeFile;
using platform_test::writeWholeFile;

// Objects that make a reused object load take a new block, keep it, and
// read one past the window.
const std::vector<Bytes> objects = {Bytes(10, 1), Bytes(5000, 2), Bytes(3 << 20, 3), Bytes(7, 4), Bytes(9000, 5)};

void popAll(carca_archiveLoad* load) {
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    while (carca_archiveLoad_popFrontArchiveObjectLoad(load, &object) >= 0) {
    }
    carca_archiveObjectLoad_destruct(&object);
    carca_archiveLoad_destroy(load);
}

c_Int32 construct(cmath_xformPerspective*) { return 0; }
c_Int32 readFails(carca_archiveObjectLoad*, cmath_xformPerspective*) { return -1; }
c_Int32 destroy(cmath_xformPerspective*) { return 0; }

struct Case {
    const char* name;
    void (*run)(const ScratchFolder& folder);
};

const Case cases[] = {
    {"objects taken from a buffer into one object load",
     [](const ScratchFolder&) {
         const Bytes file = expectedFile(objects);
         carca_archiveLoad* load = nullptr;
         if (carca_archiveLoad_openBuffer(file.data(), file.size(), &load) == 0) popAll(load);
     }},
    {"objects taken from a file into one object load",
     [](const ScratchFolder& folder) {
         carca_archiveLoad* load = nullptr;
         if (carca_archiveLoad_openFile(folder.file("archive.zarc").c_str(), &load) == 0) popAll(load);
     }},
    {"a damaged file refused",
     [](const ScratchFolder& folder) {
         carca_archiveLoad* load = nullptr;
         (void)carca_archiveLoad_openFile(folder.file("damaged.zarc").c_str(), &load);
     }},
    {"writeFile through a link, and to a folder",
     [](const ScratchFolder& folder) {
         (void)writeWith(Writer::inMemory, folder.file("link"), objects);
         (void)writeWith(Writer::inMemory, folder.path(), objects);
     }},
    {"a bound save committed, and one destroyed without a commit",
     [](const ScratchFolder& folder) {
         (void)writeWith(Writer::bound, folder.file("bound.zarc"), objects);
         carca_archiveSave* save = nullptr;
         if (carca_archiveSave_createFile(folder.file("dropped.zarc").c_str(), &save) == 0) {
             (void)appendAll(save, objects);
             carca_archiveSave_destroy(save);
         }
         (void)carca_archiveSave_createFile(folder.file("missing/bound.zarc").c_str(), &save);
     }},
    {"object saves of growing size, each block kept in place of a smaller spare",
     [](const ScratchFolder&) {
         // The first object takes whatever spare the thread had, so that
         // each next one replaces the spare the one before it left.
         carca_archiveObjectSave first;
         carca_archiveObjectSave_construct(&first);
         const c_UInt8 byte = 1;
         (void)carca_archiveObjectSave_pushBack_bytes(&first, &byte, 1);
         const Bytes bytes(32 << 10, 2);
         for (std::size_t size = 1 << 10; size <= bytes.size(); size *= 2) {
             carca_archiveObjectSave object;
             carca_archiveObjectSave_construct(&object);
             (void)carca_archiveObjectSave_pushBack_bytes(&object, bytes.data(), size);
             carca_archiveObjectSave_destruct(&object);
         }
         carca_archiveObjectSave_destruct(&first);
     }},
    {"toBuffer",
     [](const ScratchFolder&) {
         carca_archiveSave* save = makeArchive(objects);
         (void)toBytes(save);
         carca_archiveSave_destroy(save);
     }},
    {"a registered value whose read fails",
     [](const ScratchFolder&) {
         (void)carca_install_archiveAllocatorAndConstructorFromFunctions(777, &construct, &readFails, 176);
         (void)carca_install_archiveDestructorFromFunction(777, &destroy);
         const Bytes record = {0x09, 0x03, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0};
         const Bytes file = expectedFile({record});
         carca_archiveLoad* load = nullptr;
         if (carca_archiveLoad_openBuffer(file.data(), file.size(), &load) == 0) {
             cmath_xformPerspective* value = nullptr;
             (void)carca_archiveLoad_popFrontRegistered(load, 777, &value);
             carca_archiveLoad_destroy(load);
         }
         zelarca::registrationTable = {};
     }},
};

TEST(Leaks, EveryOperationGivesBackTheBlocksItTook) {
    ScratchFolder folder;
    ASSERT_TRUE(writeWholeFile(folder.file("archive.zarc"), expectedFile(objects)));
    Bytes damaged = expectedFile(objects);
    damaged.back() ^= 1;
    ASSERT_TRUE(writeWholeFile(folder.file("damaged.zarc"), damaged));
    ASSERT_EQ(::symlink("archive.zarc", folder.file("link").c_str()), 0);
    for (const Case& c : cases) {
        // Warmed up: the C library's first-use blocks are had, and its
        // per-thread cache of freed blocks (which calloc passes by, and
        // which counts as in use) is full.
        for (int i = 0; i < 8; ++i) c.run(folder);
        const std::size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 3; ++i) c.run(folder);
        EXPECT_EQ(mallinfo2().uordblks, before) << c.name;
    }
}

}  // namespace

namespace {

// What a top-level save of a planar vector asks of the archive service, and
// what its load asks: one object per value, made and destroyed around it.
c_Int32 saveOne(carca_archiveSave* archive, double x) {
    carca_archiveObjectSave object;
    c_Int32 result = carca_archiveObjectSave_construct(&object);
    if (result >= 0) result = carca_archiveObjectSave_writePreamble(&object, 1, 129);
    if (result >= 0) result = carca_archiveObjectSave_pushBack_double(&object, &x);
    if (result >= 0) result = carca_archiveObjectSave_pushBack_double(&object, &x);
    if (result >= 0) result = carca_archiveSave_appendObject(archive, &object);
    carca_archiveObjectSave_destruct(&object);
    return result;
}

c_Int32 loadOne(carca_archiveLoad* archive, double* x) {
    carca_archiveObjectLoad object;
    c_Int32 result = carca_archiveObjectLoad_construct(&object);
    c_Int32 version = 0, tag = 0, length = 0;
    if (result >= 0) result = carca_archiveLoad_popFrontArchiveObjectLoad(archive, &object);
    if (result >= 0) result = carca_archiveObjectLoad_readPreamble(&object, &version, &tag, &length);
    if (result >= 0) result = carca_archiveObjectLoad_popFront_double(&object, x);
    if (result >= 0) result = carca_archiveObjectLoad_popFront_double(&object, x);
    carca_archiveObjectLoad_destruct(&object);
    return result;
}

// An object load takes the next object into its own block only when that
// block is not far larger: after an object of 3 MiB, one of 10 bytes is not
// held in the 3 MiB block.
TEST(Blocks, AnObjectLoadHoldsNoBlockFarLargerThanItsObject) {
    const std::vector<Bytes> largeThenSmall = {Bytes(3 << 20, 1), Bytes(10, 2)};
    const Bytes file = expectedFile(largeThenSmall);
    ScratchFolder folder;
    ASSERT_TRUE(writeWholeFile(folder.file("archive.zarc"), file));
    for (const bool fromFile : {false, true}) {
        carca_archiveLoad* load = nullptr;
        ASSERT_EQ(fromFile ? carca_archiveLoad_openFile(folder.file("archive.zarc").c_str(), &load)
                           : carca_archiveLoad_openBuffer(file.data(), file.size(), &load),
                  0);
        carca_archiveObjectLoad object;
        carca_archiveObjectLoad_construct(&object);
        ASSERT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), 0);
        ASSERT_EQ(object.size, largeThenSmall[0].size());
        ASSERT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), 0);
        ASSERT_EQ(object.size, largeThenSmall[1].size());
        EXPECT_LT(malloc_usable_size(object.bytes), largeThenSmall[0].size()) << (fromFile ? "from a file" : "from a buffer");
        carca_archiveObjectLoad_destruct(&object);
        carca_archiveLoad_destroy(load);
    }
}

constexpr int valuesPerArchive = 1000;

// The allocations of 999 saves into `archive`, after one made before
// counting: the steady state.
std::uint64_t savesAllocations(carca_archiveSave* archive) {
    EXPECT_EQ(saveOne(archive, 0.5), 0);
    const std::uint64_t before = allocations.load();
    for (int i = 1; i < valuesPerArchive; ++i) EXPECT_EQ(saveOne(archive, i), 0);
    return allocations.load() - before;
}

TEST(Allocations, TopLevelSavesAndLoadsMakeNonePerObjectInSteadyState) {
    if (!LEAKS_TEST_COUNTS_ALLOCATIONS) GTEST_SKIP() << "a sanitizer's runtime owns malloc";
    // In memory: only the archive's one block of objects grows, doubling.
    carca_archiveSave* save = nullptr;
    ASSERT_EQ(carca_archiveSave_create(&save), 0);
    const std::uint64_t inMemory = savesAllocations(save);
    EXPECT_LT(inMemory, 10u) << "saves of 1,000 objects";
    const Bytes file = toBytes(save);
    carca_archiveSave_destroy(save);

    // Bound to a file: each object written out through the save's buffer.
    ScratchFolder folder;
    ASSERT_EQ(carca_archiveSave_createFile(folder.file("bound.zarc").c_str(), &save), 0);
    EXPECT_EQ(savesAllocations(save), 0u) << "saves of 1,000 objects to a file";
    ASSERT_EQ(carca_archiveSave_commitFile(save), 0);
    carca_archiveSave_destroy(save);

    // Loads, from the buffer and from the file: the objects' blocks reused.
    for (const bool fromFile : {false, true}) {
        carca_archiveLoad* load = nullptr;
        ASSERT_EQ(fromFile ? carca_archiveLoad_openFile(folder.file("bound.zarc").c_str(), &load)
                           : carca_archiveLoad_openBuffer(file.data(), file.size(), &load),
                  0);
        double x = 0;
        ASSERT_EQ(loadOne(load, &x), 0);
        EXPECT_EQ(x, 0.5);
        const std::uint64_t before = allocations.load();
        for (int i = 1; i < valuesPerArchive; ++i) {
            ASSERT_EQ(loadOne(load, &x), 0);
            EXPECT_EQ(x, i);
        }
        EXPECT_EQ(allocations.load() - before, 0u) << (fromFile ? "loads from a file" : "loads from a buffer");
        carca_archiveLoad_destroy(load);
    }
}

// A recovered object goes to the save as the recovery handed it out:
// carca_archiveSave_appendBytes bound to a file asks for no block of the
// object's size, so that recovering holds the largest object once. The
// archives made, bound or in memory, are those of the same objects.
TEST(Allocations, ARecoveredObjectIsSavedWithoutASecondBlockOfItsSize) {
    if (!LEAKS_TEST_COUNTS_ALLOCATIONS) GTEST_SKIP() << "a sanitizer's runtime owns malloc";
    constexpr std::size_t largeSize = std::size_t{3} << 20;
    const std::vector<Bytes> kept = {Bytes(10, 1), Bytes(largeSize, 3), Bytes(7, 4)};
    std::vector<Bytes> all = {Bytes(40, 9)};
    all.insert(all.end(), kept.begin(), kept.end());
    Bytes damaged = expectedFile(all);
    damaged[24 + 12 + 5] ^= 0x10;  // object 0's bytes
    ScratchFolder folder;
    ASSERT_TRUE(writeWholeFile(folder.file("damaged.zarc"), damaged));
    for (const bool bound : {false, true}) {
        carca_archiveRecovery* recovery = nullptr;
        ASSERT_EQ(carca_archiveRecovery_openFile(folder.file("damaged.zarc").c_str(), &recovery), 0);
        carca_archiveSave* save = nullptr;
        ASSERT_EQ(bound ? carca_archiveSave_createFile(folder.file("out.zarc").c_str(), &save)
                        : carca_archiveSave_create(&save),
                  0);
        carca_archiveObjectLoad object;
        carca_archiveObjectLoad_construct(&object);
        carca_recoveredObject found{};
        std::size_t largestSaving = 0;
        int handed = 0;
        while (carca_archiveRecovery_next(recovery, &object, &found) == 0) {
            ++handed;
            largest.store(0);
            ASSERT_EQ(carca_archiveSave_appendBytes(save, object.bytes, object.size), 0);
            if (largest.load() > largestSaving) largestSaving = largest.load();
        }
        EXPECT_EQ(handed, 3);
        // In memory the archive's own block of frames holds the object.
        if (bound) {
            EXPECT_LT(largestSaving, largeSize);
        }
        const Bytes made = bound ? (carca_archiveSave_commitFile(save) == 0 ? readWholeFile(folder.file("out.zarc"))
                                                                            : Bytes{})
                                 : toBytes(save);
        EXPECT_TRUE(made == expectedFile(kept)) << (bound ? "bound to a file" : "in memory");
        carca_archiveObjectLoad_destruct(&object);
        carca_archiveSave_destroy(save);
        carca_archiveRecovery_destroy(recovery);
    }
}

}  // namespace
