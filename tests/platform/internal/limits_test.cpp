// The archive service's limits, reached without filling them: the largest
// object count, a full registration table, an object save whose growth
// fails; and archive files past 4 GiB and with the largest object, served
// through the file operations so that they take neither disk nor memory.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/allocation_watch.hpp"
#include "archive.hpp"
#include "support/platform_archive.hpp"
#include "support/platform.hpp"
#include "registration.hpp"
#include "zelarca.h"

// ---- an object save whose growth fails --------------------------------------
// This definition takes the place of the system service's for the objects of
// the archive service linked into this binary; it passes on to the real one
// unless a test has armed a failure.
namespace {
c_Int32 reserveFailure = 0;
bool reserveInPlace = false;  // the vector's block already spans any capacity asked for
}

extern "C" c_Int32 cstd_vector8_reserve(cstd_vector8* vector, int64_t capacity) {
    using Reserve = c_Int32 (*)(cstd_vector8*, int64_t);
    static const Reserve real = reinterpret_cast<Reserve>(::dlsym(RTLD_NEXT, "cstd_vector8_reserve"));
    if (reserveFailure < 0) return reserveFailure;
    if (reserveInPlace) {
        vector->capacity = static_cast<c_Int32>(capacity);
        return 0;
    }
    return real(vector, capacity);
}

namespace {

using namespace archive_test;
using platform_test::Bytes;
using platform_test::sameBytes;
using platform_test::ScratchFolder;

TEST(Limits, AFailedGrowthOfAnObjectSaveGivesTheArchiveServicesCodeAndAppendsNothing) {
    const struct {
        c_Int32 systemCode;
        c_Int32 expected;
    } cases[] = {
        {csysResultOutOfMemory, carcaResultOutOfMemory},
        {csysResultTooLarge, carcaResultObjectTooLarge},
        {csysResultNullArgument, csysResultNullArgument},  // any other code is passed on
    };
    for (const auto& c : cases) {
        carca_archiveObjectSave object;
        carca_archiveObjectSave_construct(&object);
        const c_UInt8 byte = 0xAB;
        // Filled to its capacity, so that the next append must grow it.
        ASSERT_EQ(carca_archiveObjectSave_pushBack_c_UInt8(&object, &byte), 0);
        while (object.vector.size < object.vector.capacity)
            ASSERT_EQ(carca_archiveObjectSave_pushBack_c_UInt8(&object, &byte), 0);
        const Bytes before = platform_test::bytesOf(object);
        reserveFailure = c.systemCode;
        const double value = 1.5;
        const c_Int32 pushDouble = carca_archiveObjectSave_pushBack_double(&object, &value);
        const c_Int32 pushPreamble = carca_archiveObjectSave_writePreamble(&object, 1, 129);
        const c_Int32 pushFramed = carca_archiveObjectSave_byValue_double(&object, &value);
        reserveFailure = 0;
        EXPECT_EQ(pushDouble, c.expected);
        EXPECT_EQ(pushPreamble, c.expected);
        EXPECT_EQ(pushFramed, c.expected);
        EXPECT_TRUE(sameBytes(platform_test::bytesOf(object), before));
        carca_archiveObjectSave_destruct(&object);
    }
}

// Each append, made when the object lacks room for it: at the limit less its
// width it grows the object to exactly 2,147,483,647 bytes; one byte later it
// is refused and appends nothing. The object's block is address space
// reserved for the whole limit, of which only the pages written are had.
TEST(Limits, AnObjectSaveGrowsToExactlyItsLimitAndNoFurther) {
    constexpr c_Int32 limit = 2147483647;
    void* space = ::mmap(nullptr, std::size_t{limit}, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(space, MAP_FAILED);
    static const double value = 0.5;
    static const c_Int32 word = 7;
    static const c_UInt8 byte = 1;
    const struct {
        c_Int32 width;
        c_Int32 (*append)(carca_archiveObjectSave*);
    } appends[] = {
        {1, [](carca_archiveObjectSave* o) { return carca_archiveObjectSave_pushBack_c_UInt8(o, &byte); }},
        {4, [](carca_archiveObjectSave* o) { return carca_archiveObjectSave_pushBack_c_Int32(o, &word); }},
        {8, [](carca_archiveObjectSave* o) { return carca_archiveObjectSave_pushBack_double(o, &value); }},
        {9, [](carca_archiveObjectSave* o) { return carca_archiveObjectSave_byValue_double(o, &value); }},
        {12, [](carca_archiveObjectSave* o) { return carca_archiveObjectSave_writePreamble(o, 1, 129); }},
    };
    reserveInPlace = true;
    for (const auto& append : appends) {
        for (c_Int32 over : {0, 1}) {
            const c_Int32 size = limit - append.width + over;
            carca_archiveObjectSave object{{static_cast<c_UInt8*>(space), size, size}};
            EXPECT_EQ(append.append(&object), over == 0 ? 0 : carcaResultObjectTooLarge) << append.width;
            EXPECT_EQ(object.vector.size, over == 0 ? limit : size) << append.width;
        }
    }
    reserveInPlace = false;
    ::munmap(space, std::size_t{limit});
}

TEST(Limits, TheLargestObjectCountIsKeptAndTheNextObjectRefused) {
    ScratchFolder folder;
    carca_archiveSave* inMemory = makeArchive({});
    carca_archiveSave* bound = nullptr;
    ASSERT_EQ(carca_archiveSave_createFile(folder.file("bound.zarc").c_str(), &bound), 0);
    for (carca_archiveSave* archive : {inMemory, bound}) {
        archive->count = zelarca::maximumObjectCount;
        carca_archiveObjectSave object;
        carca_archiveObjectSave_construct(&object);
        const c_UInt8 byte = 1;
        ASSERT_EQ(carca_archiveObjectSave_pushBack_c_UInt8(&object, &byte), 0);
        EXPECT_EQ(carca_archiveSave_appendObject(archive, &object), carcaResultTooManyObjects);
        EXPECT_EQ(object.vector.size, 1);  // still the caller's
        std::uint32_t count = 0;
        EXPECT_EQ(carca_archiveSave_objectCount(archive, &count), 0);
        EXPECT_EQ(count, 4294967295u);
        carca_archiveObjectSave_destruct(&object);
        archive->count = 0;
    }
    carca_archiveSave_destroy(inMemory);
    carca_archiveSave_destroy(bound);
    EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

// ---- the registration table --------------------------------------------------

c_Int32 construct(cmath_xformPerspective*) { return 0; }
c_Int32 read(carca_archiveObjectLoad*, cmath_xformPerspective*) { return 0; }
c_Int32 readOther(carca_archiveObjectLoad*, cmath_xformPerspective*) { return 1; }

TEST(Limits, AFullRegistrationTableRefusesANewTagAndStillTakesAKnownOne) {
    // Nothing in this binary registers a type on its own.
    ASSERT_EQ(zelarca::registrationTable.count, 0);
    for (int i = 0; i < zelarca::registrationCapacity; ++i)
        ASSERT_EQ(carca_install_archiveAllocatorAndConstructorFromFunctions(1000 + i, &construct, &read, 176), 0) << i;
    ASSERT_EQ(zelarca::registrationTable.count, zelarca::registrationCapacity);
    EXPECT_EQ(carca_install_archiveAllocatorAndConstructorFromFunctions(5000, &construct, &read, 176),
              carcaResultRegistrationFull);
    // Nothing was written past the table: every slot and the count are as before.
    EXPECT_EQ(zelarca::registrationTable.count, zelarca::registrationCapacity);
    for (int i = 0; i < zelarca::registrationCapacity; ++i) {
        const zelarca::Registration& slot = zelarca::registrationTable.slots[i];
        EXPECT_EQ(slot.tag, 1000 + i);
        EXPECT_EQ(slot.read, &read);
    }
    // A tag already there is replaced in its slot.
    EXPECT_EQ(carca_install_archiveAllocatorAndConstructorFromFunctions(1010, &construct, &readOther, 200), 0);
    EXPECT_EQ(zelarca::registrationTable.slots[10].read, &readOther);
    EXPECT_EQ(zelarca::registrationTable.slots[10].size, 200);
    EXPECT_EQ(zelarca::registrationTable.count, zelarca::registrationCapacity);
    zelarca::registrationTable = {};
}

// ---- files past 4 GiB and the largest object -------------------------------------
// The file on disk is empty; its size and its reads are served here, through
// the service's file operations: zeros but for the header, the frame headers
// and the last object. Zeros are given as pages handed back to the kernel,
// which reads them as zero pages, so that the largest objects cost neither
// disk nor memory.

struct Extent {
    std::uint64_t offset;
    Bytes bytes;
};
std::vector<Extent> extents;
std::uint64_t virtualSize = 0;
std::uint64_t bytesServed = 0;  // by virtualRead

void fillZeros(std::uint8_t* out, std::size_t count) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(out);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + count) & ~(page - 1);
    // MADV_DONTNEED gives private anonymous memory back as zero pages; only
    // pages that lie whole within `out` are handed back.
    if (last > first && last - first >= (std::uintptr_t{1} << 20) &&
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0) {
        std::memset(out, 0, first - start);
        std::memset(reinterpret_cast<void*>(last), 0, start + count - last);
        return;
    }
    std::memset(out, 0, count);
}

ssize_t virtualRead(int, void* out, std::size_t count, off_t offset) {
    const auto start = static_cast<std::uint64_t>(offset);
    if (start >= virtualSize) return 0;
    const std::uint64_t n = count < virtualSize - start ? count : virtualSize - start;
    bytesServed += n;
    auto* bytes = static_cast<std::uint8_t*>(out);
    fillZeros(bytes, n);
    for (const Extent& extent : extents) {
        const std::uint64_t from = extent.offset > start ? extent.offset : start;
        const std::uint64_t end = extent.offset + extent.bytes.size();
        const std::uint64_t to = end < start + n ? end : start + n;
        if (from < to) std::memcpy(bytes + (from - start), extent.bytes.data() + (from - extent.offset), to - from);
    }
    return static_cast<ssize_t>(n);
}

zelarca::FileOperations original;

int virtualStatus(int fd, struct stat* status) {
    const int got = original.fstat(fd, status);
    status->st_size = static_cast<off_t>(virtualSize);
    return got;
}

// An archive of objects of zeros of `lengths`, then `last`, and `extra`
// bytes after it, served for `path`; the frame offsets into *frames.
bool makeVirtualArchive(const std::string& path, const std::vector<std::uint32_t>& lengths, const Bytes& last,
                        std::vector<std::uint64_t>* frames, std::size_t extra = 0) {
    extents.clear();
    frames->clear();
    extents.push_back({0, header(static_cast<std::uint32_t>(lengths.size() + 1))});
    std::uint64_t at = headerSize;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        frames->push_back(at);
        extents.push_back({at, frameHeader(lengths[i], zeroObjectChecksum(lengths[i], static_cast<std::uint32_t>(i)))});
        at += frameHeaderSize + lengths[i];
    }
    const auto lastLength = static_cast<std::uint32_t>(last.size());
    Bytes frame = frameHeader(lastLength, objectChecksum(last.data(), lastLength, static_cast<std::uint32_t>(lengths.size())));
    frame.insert(frame.end(), last.begin(), last.end());
    frame.resize(frame.size() + extra, 0);
    frames->push_back(at);
    extents.push_back({at, frame});
    virtualSize = at + frame.size();
    return platform_test::writeWholeFile(path, {});
}

class LargeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        original = zelarca::fileOperations;
        zelarca::fileOperations.pread = &virtualRead;
        zelarca::fileOperations.fstat = &virtualStatus;
    }
    void TearDown() override { zelarca::fileOperations = original; }
};

TEST_F(LargeFiles, AnArchivePastFourGiBOfTheLargestObjectsIsCheckedAndReadWithSixtyFourBitOffsets) {
    ScratchFolder folder;
    const std::string path = folder.file("past-4-GiB.zarc");
    const std::vector<std::uint32_t> lengths = {largestObject, largestObject};
    const Bytes last = {1, 2, 3};
    std::vector<std::uint64_t> frames;
    ASSERT_TRUE(makeVirtualArchive(path, lengths, last, &frames));
    ASSERT_GT(frames.back(), std::uint64_t{1} << 32);
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0);
    carca_archiveObjectLoad object;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::uint64_t offset = 0;
        ASSERT_EQ(carca_archiveLoad_nextObjectOffset(load, &offset), 0);
        EXPECT_EQ(offset, frames[i] + 12);
        // Released after each object, so that two large ones are never held.
        carca_archiveObjectLoad_construct(&object);
        ASSERT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), 0) << i;
        if (i < lengths.size()) {
            EXPECT_EQ(object.size, lengths[i]);
            EXPECT_EQ(object.bytes[object.size - 1], 0);
        } else {
            EXPECT_TRUE(sameBytes(Bytes(object.bytes, object.bytes + object.size), last));
        }
        carca_archiveObjectLoad_destruct(&object);
    }
    std::uint64_t offset = 0;
    ASSERT_EQ(carca_archiveLoad_nextObjectOffset(load, &offset), 0);
    EXPECT_EQ(offset, virtualSize);
    carca_archiveLoad_destroy(load);

    // A byte after the last object, past 4 GiB, is found.
    ASSERT_TRUE(makeVirtualArchive(path, lengths, last, &frames, 1));
    EXPECT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), carcaResultTrailingBytes);
    // One byte more than the largest object is refused where its length stands.
    ASSERT_TRUE(makeVirtualArchive(path, {0x80000000u}, last, &frames));
    EXPECT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), carcaResultObjectTooLarge);
}

TEST_F(LargeFiles, AFrameRewrittenWithAnotherValidLengthAfterOpeningIsNoReadPastTheEnd) {
    ScratchFolder folder;
    const std::string path = folder.file("rewritten.zarc");
    std::vector<std::uint64_t> frames;
    // Object 0 on its own in the first read of the file, which the object
    // of 2 MiB after it pushes out of memory before the open ends.
    ASSERT_TRUE(makeVirtualArchive(path, {100, 2 << 20}, Bytes(10, 2), &frames));
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0);
    // Object 0 becomes 120 zeros, sealed with their own checksum: its frame
    // would end 20 bytes into the next one.
    const std::uint64_t size = virtualSize;
    extents.erase(extents.begin() + 1);
    extents.insert(extents.begin() + 1, {24, frameHeader(120, zeroObjectChecksum(120, 0))});
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    ASSERT_EQ(virtualSize, size);
    EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), carcaResultFileChanged);
    EXPECT_EQ(object.size, 0u);
    EXPECT_EQ(object.bytes, nullptr);
    carca_archiveObjectLoad_destruct(&object);
    carca_archiveLoad_destroy(load);
}

// A large object's frame whose length is rewritten after the open, to a
// larger one sealed with its own checksum in a file grown to hold it: the
// take reads the new length and refuses it, before it asks for a block of
// that length or reads the object's bytes. What it reads and asks for stays
// within the object seen at the open (2 MiB).
TEST_F(LargeFiles, ALargeFrameLengthenedAfterOpeningIsRefusedBeforeItsBytesAreHadOrRead) {
    ScratchFolder folder;
    const std::string path = folder.file("lengthened.zarc");
    std::vector<std::uint64_t> frames;
    constexpr std::uint32_t seenLength = 2 << 20;
    ASSERT_TRUE(makeVirtualArchive(path, {100, seenLength}, Bytes(10, 2), &frames));
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0);
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    ASSERT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), 0);
    // Object 1 becomes 64 MiB of zeros.
    constexpr std::uint32_t newLength = 64 << 20;
    extents[2] = {frames[1], frameHeader(newLength, zeroObjectChecksum(newLength, 1))};
    virtualSize += newLength - seenLength;
    bytesServed = 0;
    allocation_watch::resetLargestRequest();
    EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), carcaResultFileChanged);
    EXPECT_LE(bytesServed, std::uint64_t{seenLength} + 12);
    if (allocation_watch::watching()) {
        EXPECT_LE(allocation_watch::largestRequest(), std::size_t{seenLength} + 12);
    }
    EXPECT_EQ(object.size, 100u);
    carca_archiveObjectLoad_destruct(&object);
    carca_archiveLoad_destroy(load);
}

}  // namespace
