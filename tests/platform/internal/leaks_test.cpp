// The archive service's own blocks, counted by the C library's allocator:
// each operation, on its paths of success and of failure, gives back every
// block it took. This runs in the plain test build too, where no leak
// checker watches.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive_support.hpp"
#include "platform_support.hpp"
#include "registration.hpp"
#include "zelarca.h"
#include "zelarmt_types.h"

namespace {

using namespace archive_test;
using platform_test::Bytes;
using platform_test::ScratchFolder;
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
