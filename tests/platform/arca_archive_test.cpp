// Archives on their own: the file format's exact bytes, built here from
// docs/encoding.md with xxHash itself; round trips through buffers, files
// and another process; every kind of damaged or foreign file refused with its
// code and located by diagnose; the atomic write.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform_archive.hpp"
#include "support/platform.hpp"
#include "zelarca.h"

// The tests drive the carca_ C functions and compare the results with bytes, offsets and checksums
// that helpers such as expectedFile and frameOffsets build separately, so a mistake shared by
// saving and loading still shows. SampleArchive gives its tests one three-object archive, its
// bytes and its frame offsets. Damage tests change a copy of those bytes, and most pass it to
// expectRefused, which holds opening and diagnosing to the same answer. Tests that lower a file
// size limit do so in a child process. The cross-process test starts this binary again, and a
// static initializer turns that run into the reader before main begins.
extern char** environ;

namespace {

using namespace archive_test;
using platform_test::bitsOf;
using platform_test::Bytes;
using platform_test::doubleFromBits;
using platform_test::readWholeFile;
using platform_test::sameBytes;
using platform_test::ScratchFolder;
using platform_test::writeWholeFile;

// A pointer that is not null and points at no archive load: what an open
// must overwrite with null when it fails.
carca_archiveLoad* notNull() {
    // Static, so each call gives the same address: expectRefused compares a result with notNull()
    // to see whether the open stored anything. The pointer serves as a mark and must not be
    // dereferenced or destroyed.
    static int somewhere = 0;
    return reinterpret_cast<carca_archiveLoad*>(&somewhere);
}

// ---- archives through the service -------------------------------------------------

const std::vector<Bytes> sampleObjects = {
    {0x85, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0xF8, 0x3F},
    {},
    {0xAB},
};

// Each test gets a new archive of three objects with 20, 0 and 1 bytes. With a 24-byte header and
// 12 bytes of frame before each object, the frames start at 24, 56 and 68 and the file ends at 81.
// The expected positions in the tests follow from these numbers, so changing sampleObjects moves
// them.
class SampleArchive : public ::testing::Test {
protected:
    void SetUp() override {
        archive = makeArchive(sampleObjects);
        ASSERT_NE(archive, nullptr);
        file = toBytes(archive);
        // The undamaged bytes are proved right before a test alters them. A fatal failure here
        // skips the test body, so a refusal is not credited to the damage when the file was wrong
        // from the start.
        ASSERT_TRUE(sameBytes(file, expectedFile(sampleObjects)));
        frames = frameOffsets(sampleObjects);
    }
    // GoogleTest calls this even after a fatal failure in SetUp, when archive may still be null;
    // destroying null is allowed.
    void TearDown() override { carca_archiveSave_destroy(archive); }

    // Opens `bytes`, expecting `code`, and checks that diagnose agrees and
    // places the problem at `index` and `offset`.
    void expectRefused(const Bytes& bytes, c_Int32 code, std::uint32_t index, std::uint64_t offset) {
        // Starting from a pointer that is not null makes the null check below meaningful: it
        // passes only if the failed open stored null itself.
        carca_archiveLoad* load = notNull();
        EXPECT_EQ(carca_archiveLoad_openBuffer(bytes.data(), bytes.size(), &load), code)
            << carca_resultName(code) << ", " << bytes.size() << " bytes";
        EXPECT_EQ(load, nullptr);
        // Destroys a load that was opened against expectation, but not the mark, which is the
        // address of a static int. Without this test an open that left the pointer alone would
        // lead to destroying that int.
        if (load != notNull()) carca_archiveLoad_destroy(load);
        // The 999s are positions that no caller expects, so a diagnose that leaves either value
        // unset fails the comparisons below.
        std::uint32_t foundIndex = 999;
        std::uint64_t foundOffset = 999;
        EXPECT_EQ(carca_archive_diagnose(bytes.data(), bytes.size(), &foundIndex, &foundOffset), code);
        EXPECT_EQ(foundIndex, index) << carca_resultName(code) << ", " << bytes.size() << " bytes";
        EXPECT_EQ(foundOffset, offset) << carca_resultName(code) << ", " << bytes.size() << " bytes";
    }

    // Null until makeArchive returns, because TearDown destroys it whatever SetUp reached.
    carca_archiveSave* archive = nullptr;
    Bytes file;
    std::vector<std::uint64_t> frames;
};

// ---- exact bytes ---------------------------------------------------------------------

TEST(ArchiveFormat, AnEmptyArchiveIsItsHeader) {
    carca_archiveSave* archive = makeArchive({});
    ASSERT_NE(archive, nullptr);
    const Bytes file = toBytes(archive);
    carca_archiveSave_destroy(archive);
    Bytes expected = {0x89, 0x5A, 0x41, 0x52, 0x43, 0x0D, 0x0A, 0x1A,  // magic
                      0x01, 0x00, 0x00, 0x00,                          // format version 1
                      0x00, 0x00, 0x00, 0x00};                         // no objects
    // The checksum is computed as an argument, while the vector holds just the 16 bytes above, and
    // is then appended as the last 8. That completes the 24-byte header.
    put64(expected, headerChecksum(expected.data()));
    EXPECT_TRUE(sameBytes(file, expected));
    std::uint32_t index = 9;
    std::uint64_t offset = 9;
    EXPECT_EQ(carca_archive_diagnose(file.data(), file.size(), &index, &offset), 0);
    // With no problem to report, diagnose gives the object count and the end of the file, here 0
    // and 24; the sample archive gives 3 and 81.
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(offset, 24u);
}

TEST_F(SampleArchive, ObjectsAreFramedWithLengthAndChecksum) {
    // SetUp compared the whole file; here the first frame, by hand.
    EXPECT_EQ(file.size(), 24u + (12 + 20) + 12 + (12 + 1));
    // A frame opens with the object's length in four little-endian bytes: 0x14 is 20. Eight
    // checksum bytes follow, so the object itself starts at 24 + 4 + 8 = 36 and ends at 56, the
    // range compared next.
    EXPECT_TRUE(sameBytes(Bytes(file.begin() + 24, file.begin() + 28), {0x14, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(sameBytes(Bytes(file.begin() + 36, file.begin() + 56), sampleObjects[0]));
    uint32_t count = 0;
    EXPECT_EQ(carca_archiveSave_objectCount(archive, &count), 0);
    EXPECT_EQ(count, 3u);
    std::uint32_t index = 9;
    std::uint64_t offset = 9;
    EXPECT_EQ(carca_archive_diagnose(file.data(), file.size(), &index, &offset), 0);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(offset, file.size());
}

// Appending takes the bytes out of the object but does not end its life: the caller still
// destructs it, and must construct it again before another use. The test goes through this cycle
// twice, then compares the whole file.
TEST(ArchiveSave, AppendMovesTheBytesAndLeavesTheObjectEmpty) {
    carca_archiveSave* archive = nullptr;
    ASSERT_EQ(carca_archiveSave_create(&archive), 0);
    carca_archiveObjectSave object;
    carca_archiveObjectSave_construct(&object);
    const double value = 1.5;
    ASSERT_EQ(carca_archiveObjectSave_pushBack_double(&object, &value), 0);
    ASSERT_EQ(carca_archiveSave_appendObject(archive, &object), 0);
    EXPECT_EQ(object.vector.begin, nullptr);
    EXPECT_EQ(object.vector.size, 0);
    EXPECT_EQ(object.vector.capacity, 0);
    EXPECT_EQ(carca_archiveObjectSave_destruct(&object), 0);  // an object whose bytes were moved out
    // An object save that was never filled is appended as an empty object.
    ASSERT_EQ(carca_archiveObjectSave_construct(&object), 0);
    ASSERT_EQ(carca_archiveSave_appendObject(archive, &object), 0);
    EXPECT_EQ(carca_archiveObjectSave_destruct(&object), 0);
    // The eight bytes are 1.5 as a little-endian double, whose bits are 0x3FF8000000000000. The
    // empty object after it still has a frame of its own.
    EXPECT_TRUE(sameBytes(toBytes(archive), expectedFile({{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, {}})));
    EXPECT_EQ(carca_archiveSave_appendObject(nullptr, &object), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveSave_appendObject(archive, nullptr), carcaResultNullArgument);
    // Bytes appended as they are: the caller keeps them; an empty object
    // needs none; a length past the limit and null bytes append nothing.
    const c_UInt8 raw[] = {7, 8, 9};
    ASSERT_EQ(carca_archiveSave_appendBytes(archive, raw, sizeof raw), 0);
    ASSERT_EQ(carca_archiveSave_appendBytes(archive, nullptr, 0), 0);
    // raw has three bytes while the length claims 2147483648, so the refusal has to come from the
    // length alone, before a byte is read. The limit lies just below: 0x7FFFFFFF is still an
    // allowed object length.
    EXPECT_EQ(carca_archiveSave_appendBytes(archive, raw, std::uint64_t{1} << 31), carcaResultObjectTooLarge);
    EXPECT_EQ(carca_archiveSave_appendBytes(archive, nullptr, 1), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveSave_appendBytes(nullptr, raw, 1), carcaResultNullArgument);
    // Two objects from before plus the three raw bytes and the empty object. The refused calls in
    // between must have added neither a frame nor a count.
    EXPECT_TRUE(sameBytes(toBytes(archive), expectedFile({{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, {}, {7, 8, 9}, {}})));
    carca_archiveSave_destroy(archive);
    carca_archiveSave_destroy(nullptr);
}

// ---- round trips -------------------------------------------------------------------------

TEST_F(SampleArchive, ObjectsComeBackInOrderFromABuffer) {
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openBuffer(file.data(), file.size(), &load), 0);
    ASSERT_NE(load, nullptr);
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    for (std::size_t i = 0; i < sampleObjects.size(); ++i) {
        std::uint32_t remaining = 0;
        std::uint64_t offset = 0;
        EXPECT_EQ(carca_archiveLoad_remainingObjects(load, &remaining), 0);
        EXPECT_EQ(remaining, sampleObjects.size() - i);
        // The offset names the object's first byte, not its frame, so it is the frame's start plus
        // 12: 36, 68 and 80 for the three objects. It is asked for before the take, since it
        // describes the next object.
        EXPECT_EQ(carca_archiveLoad_nextObjectOffset(load, &offset), 0);
        EXPECT_EQ(offset, frames[i] + 12);
        object.readPosition = 77;  // replaced along with the bytes
        ASSERT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), 0);
        EXPECT_EQ(object.readPosition, 0u);
        EXPECT_TRUE(sameBytes(Bytes(object.bytes, object.bytes + object.size), sampleObjects[i])) << i;
    }
    // None left: the object is unchanged.
    const c_UInt8* const bytes = object.bytes;
    // A position that no take would leave behind. If the refused take reset the object anyway, the
    // 5 would become something else.
    object.readPosition = 5;
    EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), carcaResultNoMoreObjects);
    EXPECT_EQ(object.bytes, bytes);
    EXPECT_EQ(object.size, 1u);
    EXPECT_EQ(object.readPosition, 5u);
    std::uint32_t remaining = 9;
    std::uint64_t offset = 0;
    EXPECT_EQ(carca_archiveLoad_remainingObjects(load, &remaining), 0);
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(carca_archiveLoad_nextObjectOffset(load, &offset), 0);
    // With no object left there is no frame to skip, so the offset is the plain end of the file,
    // 81, without the 12 bytes added in the loop.
    EXPECT_EQ(offset, file.size());
    carca_archiveObjectLoad_destruct(&object);
    carca_archiveLoad_destroy(load);
    carca_archiveLoad_destroy(nullptr);
}

TEST_F(SampleArchive, TheBufferIsCopied) {
    Bytes copy = file;
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openBuffer(copy.data(), copy.size(), &load), 0);
    // Wipes the caller's buffer while the load is open. A load that kept a pointer to it would
    // hand out zeros, or read freed memory once a real caller released the buffer.
    std::fill(copy.begin(), copy.end(), 0);
    EXPECT_EQ(drain(load), sampleObjects);
    carca_archiveLoad_destroy(load);
}

TEST_F(SampleArchive, WriteFileGivesTheSameBytesAndCanBeRepeated) {
    ScratchFolder folder;
    const std::string path = folder.file("sample.zarc");
    ASSERT_EQ(carca_archiveSave_writeFile(archive, path.c_str()), 0);
    EXPECT_TRUE(sameBytes(readWholeFile(path), file));
    ASSERT_EQ(carca_archiveSave_writeFile(archive, path.c_str()), 0);
    EXPECT_TRUE(sameBytes(readWholeFile(path), file));
    // The exact list of names shows that neither the first write nor the one over an existing file
    // left a temporary file beside the target.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"sample.zarc"});
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0);
    EXPECT_EQ(drain(load), sampleObjects);
    carca_archiveLoad_destroy(load);
}

TEST_F(SampleArchive, WriteFileToABareNameUsesTheWorkingFolder) {
    ScratchFolder folder;
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    // The result is kept and checked only after the old working folder is back. A fatal assertion
    // returns from the test at once and would leave the whole process, and the tests after this
    // one, in the scratch folder.
    const c_Int32 written = carca_archiveSave_writeFile(archive, "bare.zarc");
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(sameBytes(readWholeFile(folder.file("bare.zarc")), file));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"bare.zarc"});
}

TEST(ArchiveRoundTrip, ManyObjectsOfManySizes) {
    std::vector<Bytes> objects;
    // A fixed seed makes the same bytes on each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        // Sizes climb in steps of 37 and wrap at 5000: object 0 is empty, object 135 has 4995
        // bytes and object 136 has 32. Neighbours differ in length, so a wrong frame step soon
        // shows.
        Bytes bytes(static_cast<std::size_t>((i * 37) % 5000));
        for (std::uint8_t& byte : bytes) {
            seed = seed * 1103515245u + 12345u;
            // Takes the top byte, because the low bits of such a generator repeat after a few
            // steps. The unsigned arithmetic wraps modulo 2^32, which the language defines.
            byte = static_cast<std::uint8_t>(seed >> 24);
        }
        objects.push_back(bytes);
    }
    objects.push_back(Bytes(200000, 0x5C));  // larger than the write buffer
    carca_archiveSave* archive = makeArchive(objects);
    ScratchFolder folder;
    const std::string path = folder.file("many.zarc");
    ASSERT_EQ(carca_archiveSave_writeFile(archive, path.c_str()), 0);
    EXPECT_TRUE(sameBytes(readWholeFile(path), expectedFile(objects)));
    carca_archiveSave_destroy(archive);
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0);
    // Compared as a plain condition, so a failure does not print hundreds of thousands of byte
    // values as EXPECT_EQ would.
    EXPECT_TRUE(drain(load) == objects);
    carca_archiveLoad_destroy(load);
}

// Runs of objects from a buffer, a file and a stream (a pipe) hand out what
// single takes do, at the same indices and offsets: small objects many to a
// run, one larger than a run's block and one larger than the stream's buffer
// each alone, and single takes between runs.
TEST(ArchiveRuns, HandOutTheObjectsOfSingleTakes) {
    std::vector<Bytes> objects;
    std::uint32_t seed = 777;
    for (int i = 0; i < 400; ++i) {
        Bytes bytes(static_cast<std::size_t>((i * 53) % 3000));
        for (std::uint8_t& byte : bytes) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(seed >> 24);
        }
        objects.push_back(bytes);
    }
    // 300000 bytes is above the 262144 that the check on lone objects uses below, and the next
    // one, at 1048653 bytes, is larger still. Both sit between small objects, so runs have to stop
    // before them and resume after them.
    objects[150] = Bytes(300000, 0x11);
    objects[300] = Bytes((std::size_t{1} << 20) + 77, 0x22);
    std::vector<std::uint64_t> offsets;
    std::uint64_t at = 24;
    for (const Bytes& object : objects) {
        // at is the start of a frame and the recorded offset is the object behind its 12 bytes.
        // Object 0 is empty: offset 36, next frame 36. Object 1 has 53 bytes: offset 48, next
        // frame 101.
        offsets.push_back(at + 12);
        at += 12 + object.size();
    }
    const Bytes file = expectedFile(objects);
    ScratchFolder folder;
    const std::string path = folder.file("runs.zarc");
    // The file is written from expectedFile and not through an archive save, so the loads are
    // tested against the format alone.
    ASSERT_TRUE(writeWholeFile(path, file));
    for (const char* source : {"buffer", "file", "stream"}) {
        for (const bool mixed : {false, true}) {
            SCOPED_TRACE(std::string(source) + (mixed ? ", with single takes" : ""));
            int ends[2] = {-1, -1};
            std::thread writer;
            carca_archiveLoad* load = nullptr;
            if (std::string(source) == "buffer") {
                ASSERT_EQ(carca_archiveLoad_openBuffer(file.data(), file.size(), &load), 0);
            } else if (std::string(source) == "file") {
                ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0);
            } else {
                ASSERT_EQ(::pipe(ends), 0);
                // A pipe holds far less than this file of over a megabyte, so writing it all
                // before reading would block for good. The thread feeds the pipe while the load
                // reads, and closes the write end when done, which is how the reader learns that
                // the stream is over.
                writer = std::thread([&] {
                    for (std::size_t done = 0; done < file.size();) {
                        // write may accept fewer bytes than offered, so the loop goes on from done
                        // until the whole file is out or a write fails.
                        const ssize_t written = ::write(ends[1], file.data() + done, file.size() - done);
                        if (written <= 0) break;
                        done += static_cast<std::size_t>(written);
                    }
                    ::close(ends[1]);
                });
                ASSERT_EQ(carca_archiveLoad_openStream(ends[0], &load), 0);
            }
            carca_archiveRun* run = nullptr;
            ASSERT_EQ(carca_archiveRun_create(&run), 0);
            carca_archiveObjectLoad single;
            carca_archiveObjectLoad_construct(&single);
            std::size_t next = 0;
            std::size_t runs = 0;
            while (next < objects.size()) {
                // runs counts takes of both kinds, so the order is run, single, run, run, single
                // and so on. A single take is thus tried both after a run and before one, which
                // would reveal objects read ahead and lost.
                if (mixed && runs % 3 == 1) {
                    std::uint64_t offset = 0;
                    ASSERT_EQ(carca_archiveLoad_nextObjectOffset(load, &offset), 0);
                    ASSERT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &single), 0) << next;
                    EXPECT_EQ(offset, offsets[next]);
                    EXPECT_TRUE(sameBytes(Bytes(single.bytes, single.bytes + single.size), objects[next])) << next;
                    ++next;
                    ++runs;
                    continue;
                }
                ASSERT_EQ(carca_archiveLoad_popFrontRun(load, run), 0) << next;
                ++runs;
                const std::size_t first = next;
                carca_archiveObjectLoad* object = nullptr;
                std::uint32_t index = 0;
                std::uint64_t offset = 0;
                // The run hands out a pointer to an object of its own, so the test does not
                // construct or destruct it. Any result other than 0 ends the loop; what the run
                // holds no longer is checked after the last object.
                while (carca_archiveRun_popFrontObject(run, &object, &index, &offset) == 0) {
                    ASSERT_LT(next, objects.size());
                    // The index counts from the start of the archive, not of the run, and single
                    // takes between runs count too.
                    EXPECT_EQ(index, next);
                    EXPECT_EQ(offset, offsets[next]);
                    EXPECT_EQ(object->readPosition, 0u);
                    EXPECT_TRUE(sameBytes(Bytes(object->bytes, object->bytes + object->size), objects[next])) << next;
                    ++next;
                }
                // A run taken with success holds at least one object. The outer loop depends on
                // this to move forward.
                EXPECT_GT(next, first);
                // An object above 256 KiB that starts a run must be the whole run. It applies to
                // objects 150 and 300, and ends the inner loop at first + 1.
                if (objects[first].size() > (std::size_t{256} << 10)) {
                    EXPECT_EQ(next, first + 1);
                }
            }
            EXPECT_EQ(carca_archiveLoad_popFrontRun(load, run), carcaResultNoMoreObjects);
            carca_archiveObjectLoad* object = nullptr;
            std::uint32_t index = 0;
            std::uint64_t offset = 0;
            EXPECT_EQ(carca_archiveRun_popFrontObject(run, &object, &index, &offset), carcaResultNoMoreObjects);
            carca_archiveObjectLoad_destruct(&single);
            carca_archiveRun_destroy(run);
            carca_archiveLoad_destroy(load);
            // The thread has to be joined before writer goes out of scope, since destroying a
            // joinable std::thread ends the program. Buffer and file rounds never start it, and
            // their pipe ends stay at -1, so both steps are skipped there.
            if (writer.joinable()) writer.join();
            if (ends[0] >= 0) ::close(ends[0]);
        }
    }
    EXPECT_EQ(carca_archiveLoad_popFrontRun(nullptr, nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveRun_create(nullptr), carcaResultNullArgument);
    carca_archiveRun_destroy(nullptr);
}

// ---- damaged and foreign files ----------------------------------------------------------------

TEST_F(SampleArchive, TruncationAtEveryLengthIsRefused) {
    for (std::size_t length = 0; length < file.size(); ++length) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        std::uint32_t index = 0;
        std::uint64_t offset = 0;
        // Below 24 bytes not even the header is complete, so the problem is placed at index 0 and
        // offset 0. From 24 on it is placed at a frame.
        if (length >= 24) {
            // The object whose frame the file ends in, or right before.
            index = static_cast<std::uint32_t>(frames.size());
            // Walks back to the last frame that starts at or before the cut. A cut at 60 lies in
            // frame 1, offset 56; a cut at exactly 68 has object 1 whole and is blamed on object
            // 2, offset 68. Frame 0 starts at 24, so the search always finds one.
            for (std::size_t i = frames.size(); i-- > 0;) {
                if (length >= frames[i]) {
                    index = static_cast<std::uint32_t>(i);
                    break;
                }
            }
            offset = frames[index];
        }
        expectRefused(cut, carcaResultTruncated, index, offset);
    }
}

// A file is read by other means than a buffer, so each of the 81 cuts is also opened from disk,
// with a name of its own and a pointer that is not null beforehand.
TEST_F(SampleArchive, TruncatedFilesAreRefusedToo) {
    ScratchFolder folder;
    for (std::size_t length = 0; length < file.size(); ++length) {
        const std::string path = folder.file("cut-" + std::to_string(length));
        ASSERT_TRUE(writeWholeFile(path, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length))));
        carca_archiveLoad* load = notNull();
        EXPECT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), carcaResultTruncated) << length;
        EXPECT_EQ(load, nullptr);
    }
}

TEST_F(SampleArchive, EverySingleBitFlipIsRefused) {
    for (std::size_t byte = 0; byte < file.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes damaged = file;
            damaged[byte] = static_cast<std::uint8_t>(damaged[byte] ^ (1u << bit));
            carca_archiveLoad* load = nullptr;
            const c_Int32 opened = carca_archiveLoad_openBuffer(damaged.data(), damaged.size(), &load);
            // Which code comes back depends on the field that was hit, so only a failure is
            // required, for all 81 * 8 = 648 flips. Diagnose, called here without places for its
            // position, must then name the same code.
            ASSERT_LT(opened, 0) << "byte " << byte << " bit " << bit;
            EXPECT_EQ(load, nullptr);
            EXPECT_EQ(carca_archive_diagnose(damaged.data(), damaged.size(), nullptr, nullptr), opened);
        }
    }
}

TEST_F(SampleArchive, ForeignFilesAreNotArchives) {
    const Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    expectRefused(png, carcaResultNotAnArchive, 0, 0);
    const std::string text = "this is a text file and no archive at all\n";
    expectRefused(Bytes(text.begin(), text.end()), carcaResultNotAnArchive, 0, 0);
    // Four bytes that already differ from the magic make a foreign file, although it is also too
    // short. A cut that still matches the magic counts as truncated, as the truncation tests
    // expect.
    expectRefused({0x89, 'Z', 'A', 'X'}, carcaResultNotAnArchive, 0, 0);
    Bytes damaged = file;
    // Changes the last of the eight magic bytes from 0x1A, so a comparison that stopped early
    // would miss it.
    damaged[7] = 0x1B;
    expectRefused(damaged, carcaResultNotAnArchive, 0, 0);
}

TEST_F(SampleArchive, OtherFormatVersionsAreRefused) {
    for (std::uint32_t version : {0u, 2u, 0x01000000u, 0xFFFFFFFFu}) {
        Bytes other = file;
        // The header checksum is left stale on purpose: the answer must still be the version,
        // which means the version is judged before the checksum. 0x01000000 is version 1 with its
        // bytes in the opposite order.
        set32(other, 8, version);
        expectRefused(other, carcaResultUnsupportedVersion, 0, 8);
        resealHeader(other);  // a well-formed file of another version
        expectRefused(other, carcaResultUnsupportedVersion, 0, 8);
    }
    // The version is known from its four bytes alone.
    Bytes shortOne(file.begin(), file.begin() + 12);
    // Eight magic bytes and four of version, nothing more. An unknown version outranks truncation
    // here, while the same 12 bytes with version 1 are reported as truncated.
    set32(shortOne, 8, 2);
    expectRefused(shortOne, carcaResultUnsupportedVersion, 0, 8);
}

TEST_F(SampleArchive, FlippedChecksumsAreRefused) {
    Bytes header = file;
    // Byte 16 is the first of the header's own checksum, which fills the last 8 of its 24 bytes.
    // Damage to the header is reported at index 0, offset 0.
    header[16] ^= 0x01;
    expectRefused(header, carcaResultChecksumMismatch, 0, 0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Bytes damaged = file;
        damaged[frames[i] + 4 + 7] ^= 0x80;  // the checksum's last byte
        expectRefused(damaged, carcaResultChecksumMismatch, static_cast<std::uint32_t>(i), frames[i]);
    }
    // A changed count is caught by the header checksum.
    Bytes counted = file;
    // The count sits at offset 12. Without a new checksum the header is refused before the count
    // is used; otherwise the third object would be reported as trailing bytes.
    set32(counted, 12, 2);
    expectRefused(counted, carcaResultChecksumMismatch, 0, 0);
}

TEST_F(SampleArchive, CorruptObjectBytesAreRefused) {
    Bytes damaged = file;
    // Skips the 12 bytes of frame to the last of the object's 20, at file offset 24 + 12 + 19 =
    // 55. The report names the start of the frame, not the damaged byte.
    damaged[frames[0] + 12 + 19] ^= 0x40;  // the last byte of object 0
    expectRefused(damaged, carcaResultChecksumMismatch, 0, frames[0]);
    damaged = file;
    damaged[frames[2] + 12] = 0xAC;  // object 2's only byte
    expectRefused(damaged, carcaResultChecksumMismatch, 2, frames[2]);
}

TEST_F(SampleArchive, SwappedObjectsAreRefused) {
    // Objects 1 and 2 change places, each with its own frame.
    Bytes swapped(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(frames[1]));
    swapped.insert(swapped.end(), file.begin() + static_cast<std::ptrdiff_t>(frames[2]), file.end());
    swapped.insert(swapped.end(), file.begin() + static_cast<std::ptrdiff_t>(frames[1]),
                   file.begin() + static_cast<std::ptrdiff_t>(frames[2]));
    // Both frames are whole and undamaged, yet the first one out of place is refused. The checksum
    // therefore depends on where an object stands in the archive, not just on its length and
    // bytes, and code that moves frames has to compute it anew.
    expectRefused(swapped, carcaResultChecksumMismatch, 1, frames[1]);
}

TEST_F(SampleArchive, BytesAfterTheLastObjectAreRefused) {
    Bytes longer = file;
    longer.push_back(0);
    // The header promises three objects, so the problem is placed after them: index 3 and the
    // offset where the file should have ended, 81.
    expectRefused(longer, carcaResultTrailingBytes, 3, file.size());
    // A whole fourth frame that the count does not announce.
    Bytes extra = file;
    const Bytes fourth = expectedFile({{}});
    extra.insert(extra.end(), fourth.begin() + 24, fourth.end());
    expectRefused(extra, carcaResultTrailingBytes, 3, file.size());
    // A count below the objects there, with the header sealed again.
    Bytes fewer = file;
    set32(fewer, 12, 1);
    // The new header checksum lets the changed count through, so the disagreement between count
    // and contents is what gets caught: one object is read, and the rest is surplus from offset
    // 56.
    resealHeader(fewer);
    expectRefused(fewer, carcaResultTrailingBytes, 1, frames[1]);
}

TEST_F(SampleArchive, AMissingObjectAtABoundaryIsTruncation) {
    Bytes more = file;
    set32(more, 12, 4);
    resealHeader(more);
    // The place is the same as for trailing bytes, index 3 at offset 81, but here the count asks
    // for more than the file has, so the code differs.
    expectRefused(more, carcaResultTruncated, 3, file.size());
}

TEST_F(SampleArchive, AnObjectLengthPastTheLimitIsRefused) {
    Bytes damaged = file;
    set32(damaged, frames[1], 0x80000000u);
    // The file also ends long before 2^31 bytes, so this result shows that the length is held
    // against the limit first. One less, in the case below, passes the limit and fails for want of
    // bytes.
    expectRefused(damaged, carcaResultObjectTooLarge, 1, frames[1]);
    // A length that passes the end of the file is truncation.
    set32(damaged, frames[1], 0x7FFFFFFFu);
    expectRefused(damaged, carcaResultTruncated, 1, frames[1]);
}

TEST(ArchiveLoad, NullArguments) {
    carca_archiveLoad* load = nullptr;
    EXPECT_EQ(carca_archiveLoad_openBuffer(nullptr, 10, &load), carcaResultNullArgument);
    // A null pointer with length 0 is an empty input, which is too short for a header. Null is an
    // argument error only when bytes are claimed to be there.
    EXPECT_EQ(carca_archiveLoad_openBuffer(nullptr, 0, &load), carcaResultTruncated);
    EXPECT_EQ(carca_archiveLoad_openBuffer("x", 1, nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveLoad_openFile(nullptr, &load), carcaResultNullArgument);
    EXPECT_EQ(carca_archive_diagnose(nullptr, 3, nullptr, nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveSave_create(nullptr), carcaResultNullArgument);
    EXPECT_EQ(load, nullptr);
}

// ---- moving the load: seekObject over each kind of source ------------------------

// A stream served out of memory through carca_archiveLoad_openReader, at
// most `piece` bytes a read, failing with `failure` once `failAt` bytes are
// served.
struct MemoryReader {
    Bytes bytes;
    // Smaller than a frame's 12 bytes and the header's 24, so the load has to gather each of them
    // from several short reads.
    std::size_t piece = 7;
    std::size_t served = 0;
    // No stream here reaches this many bytes, so by default the reader does not fail.
    std::size_t failAt = SIZE_MAX;
    c_Int32 failure = 0;

    static c_Int32 read(void* context, void* out, std::uint64_t most, std::uint64_t* got) {
        auto* reader = static_cast<MemoryReader*>(context);
        // Checked before serving, so the failure comes on the first call after failAt is reached.
        // A read that starts below failAt may go past it by up to piece - 1 bytes.
        if (reader->served >= reader->failAt) return reader->failure;
        const std::size_t left = reader->bytes.size() - reader->served;
        // At the end of the bytes left is 0, so the call succeeds with a count of 0, which is how
        // this reader signals the end of the stream.
        const std::size_t count = std::min({left, reader->piece, static_cast<std::size_t>(most)});
        std::memcpy(out, reader->bytes.data() + reader->served, count);
        reader->served += count;
        *got = count;
        return 0;
    }
};

enum class Kind { buffer, file, stream };

// One load over the same five objects as a buffer, a file or a stream: each
// row a seek and its result, then what the next take gives (the index of the
// object, or a code), and the objects left. A buffer and a file go anywhere;
// a stream goes forward only; past the count is refused and moves nothing.
TEST(ArchiveLoad, SeekObjectMovesTheNextTakeForwardBackOrToTheEnd) {
    const std::vector<Bytes> five = {{1}, {2, 2}, {}, Bytes(300, 4), {5, 5, 5}};
    const Bytes file = expectedFile(five);
    ScratchFolder folder;
    const std::string path = folder.file("five.zarc");
    ASSERT_TRUE(writeWholeFile(path, file));
    // Cannot be mistaken for the index of an object, since those start at 0.
    constexpr int none = -1;
    struct Step {
        const char* what;
        std::uint32_t index;
        c_Int32 seekable;  // the seek's result for a buffer or a file
        int seekableTakes;  // the object the next take gives, or none for carcaResultNoMoreObjects
        c_Int32 stream;     // the same for a stream, which has passed what the rows before took
        int streamTakes;
    };
    // The rows run on one load, so each starts where the last take ended. A buffer takes 3, 0 and
    // 1, so the refused seek leaves object 2 next. A stream takes 3, is refused a step back and
    // takes 4, and stays at the end from there. Reordering rows changes the expected takes. Index
    // 5 equals the count and is a valid place; 6 is not.
    const Step steps[] = {
        {"forward over three", 3, 0, 3, 0, 3},
        {"back to the first", 0, 0, 0, carcaResultNotSeekable, 4},
        {"where it is", 1, 0, 1, carcaResultNotSeekable, none},
        {"past the count", 6, carcaResultNoMoreObjects, 2, carcaResultNoMoreObjects, none},
        {"to the end", 5, 0, none, 0, none},
        {"back from the end", 4, 0, 4, carcaResultNotSeekable, none},
    };
    for (const Kind kind : {Kind::buffer, Kind::file, Kind::stream}) {
        // A new reader for each kind, since a reader cannot go back. The load gets its address, so
        // it has to live until the load is destroyed.
        MemoryReader reader{file};
        carca_archiveLoad* load = nullptr;
        const c_Int32 opened = kind == Kind::buffer ? carca_archiveLoad_openBuffer(file.data(), file.size(), &load)
                               : kind == Kind::file ? carca_archiveLoad_openFile(path.c_str(), &load)
                                                    : carca_archiveLoad_openReader(MemoryReader::read, &reader, &load);
        ASSERT_EQ(opened, 0);
        carca_archiveObjectLoad object;
        carca_archiveObjectLoad_construct(&object);
        for (const Step& step : steps) {
            const bool stream = kind == Kind::stream;
            const std::string row = std::string(stream ? "stream: " : kind == Kind::file ? "file: " : "buffer: ") + step.what;
            EXPECT_EQ(carca_archiveLoad_seekObject(load, step.index), stream ? step.stream : step.seekable) << row;
            const int takes = stream ? step.streamTakes : step.seekableTakes;
            // The take follows refused seeks too; this is what shows that a refusal did not move
            // the load.
            const c_Int32 took = carca_archiveLoad_popFrontArchiveObjectLoad(load, &object);
            if (takes == none) {
                EXPECT_EQ(took, carcaResultNoMoreObjects) << row;
                continue;
            }
            ASSERT_EQ(took, 0) << row;
            EXPECT_TRUE(Bytes(object.bytes, object.bytes + object.size) == five[static_cast<std::size_t>(takes)]) << row;
            std::uint32_t left = 0;
            ASSERT_EQ(carca_archiveLoad_remainingObjects(load, &left), 0);
            // After object takes has been handed out, the objects behind it remain: taking object
            // 3 of 5 leaves 1.
            EXPECT_EQ(left, five.size() - 1 - static_cast<std::size_t>(takes)) << row;
        }
        carca_archiveObjectLoad_destruct(&object);
        carca_archiveLoad_destroy(load);
    }
    EXPECT_EQ(carca_archiveLoad_seekObject(nullptr, 0), carcaResultNullArgument);
}

// Seeks in both directions over 700 objects of several lengths: a buffer
// keeps every 256th frame it hops over, a file hops inside its run; each
// take after a seek is the object asked for.
TEST(ArchiveLoad, SeeksInAnyOrderOverManyObjectsTakeTheObjectAskedFor) {
    std::vector<Bytes> many;
    // Lengths repeat every 7 objects and fill bytes every 256. Objects 256 or 512 apart share the
    // byte but not the length, so a seek that is off by a whole block of 256 is still noticed.
    for (int i = 0; i < 700; ++i) many.push_back(Bytes(static_cast<std::size_t>(i % 7), static_cast<std::uint8_t>(i)));
    const Bytes file = expectedFile(many);
    ScratchFolder folder;
    const std::string path = folder.file("many.zarc");
    ASSERT_TRUE(writeWholeFile(path, file));
    for (const bool fromFile : {false, true}) {
        carca_archiveLoad* load = nullptr;
        ASSERT_EQ(fromFile ? carca_archiveLoad_openFile(path.c_str(), &load)
                           : carca_archiveLoad_openBuffer(file.data(), file.size(), &load), 0);
        carca_archiveObjectLoad object;
        carca_archiveObjectLoad_construct(&object);
        // 255, 256, 257 and 511, 512, 513 lie on both sides of the kept frames. The order mixes
        // long jumps with single steps back, so a seek may start from a kept frame or from the
        // current place.
        for (const std::uint32_t index : {699u, 300u, 513u, 0u, 256u, 255u, 600u, 257u, 512u, 511u, 698u, 1u}) {
            ASSERT_EQ(carca_archiveLoad_seekObject(load, index), 0) << index;
            ASSERT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), 0) << index;
            EXPECT_TRUE(Bytes(object.bytes, object.bytes + object.size) == many[index]) << fromFile << " " << index;
        }
        carca_archiveObjectLoad_destruct(&object);
        carca_archiveLoad_destroy(load);
    }
}

// A stream's skip checks every object it passes: a damaged one, or a reader's
// failure, stops the seek at the object at fault and stays, as a take's
// failure does; a null reader is refused.
TEST(ArchiveLoad, AStreamSeekStopsAtTheObjectAtFaultAndTheFailureStays) {
    const std::vector<Bytes> four = {{1}, Bytes(50, 2), {3}, {4}};
    const std::vector<std::uint64_t> frames = frameOffsets(four);
    Bytes damaged = expectedFile(four);
    // The frames start at 24, 37, 99 and 112, so this is byte 37 + 12 + 10 = 59, within the data
    // of object 1. The header stays intact, which is why the open below succeeds.
    damaged[frames[1] + frameHeaderSize + 10] ^= 0x20;
    const struct {
        const char* what;
        Bytes bytes;
        std::size_t failAt;
        c_Int32 expected;
    } cases[] = {
        {"a damaged object", damaged, SIZE_MAX, carcaResultChecksumMismatch},
        {"the reader's own code", expectedFile(four), frames[1] + 5, carcaResultRecordMismatch},
        {"the reader's Io", expectedFile(four), frames[1] + 5, carcaResultIo},
    };
    for (const auto& c : cases) {
        MemoryReader reader{c.bytes};
        // For the two reader cases failAt is 42. With pieces of 7 at most 48 bytes are served, and
        // the frame header of object 1 ends at 49, so that header never arrives whole and object 1
        // is the one at fault.
        reader.failAt = c.failAt;
        reader.failure = c.expected;
        carca_archiveLoad* load = nullptr;
        ASSERT_EQ(carca_archiveLoad_openReader(MemoryReader::read, &reader, &load), 0) << c.what;
        // Going to object 3 passes 0, 1 and 2. The expected code is the reader's own, handed on
        // unchanged, or the checksum's.
        EXPECT_EQ(carca_archiveLoad_seekObject(load, 3), c.expected) << c.what;
        std::uint32_t left = 0;
        std::uint64_t offset = 0;
        ASSERT_EQ(carca_archiveLoad_remainingObjects(load, &left), 0);
        ASSERT_EQ(carca_archiveLoad_nextObjectOffset(load, &offset), 0);
        EXPECT_EQ(left, 3u) << c.what;  // at object 1, the one at fault
        // After the failure the offset is the start of the faulty frame, 37, and not the object's
        // first byte behind it as on a good load.
        EXPECT_EQ(offset, frames[1]) << c.what;
        EXPECT_EQ(carca_archiveLoad_seekObject(load, 3), c.expected) << c.what;
        carca_archiveObjectLoad object;
        carca_archiveObjectLoad_construct(&object);
        EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), c.expected) << c.what;
        carca_archiveObjectLoad_destruct(&object);
        carca_archiveLoad_destroy(load);
    }
    carca_archiveLoad* load = notNull();
    EXPECT_EQ(carca_archiveLoad_openReader(nullptr, nullptr, &load), carcaResultNullArgument);
    EXPECT_EQ(load, nullptr);
}

// ---- files that cannot be had ---------------------------------------------------------------------

TEST(ArchiveFiles, MissingFilesAndFoldersCannotBeOpened) {
    ScratchFolder folder;
    carca_archiveLoad* load = notNull();
    EXPECT_EQ(carca_archiveLoad_openFile(folder.file("missing.zarc").c_str(), &load), carcaResultIo);
    // errno is part of the result for Io failures: the caller learns from it why the file could
    // not be had.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(load, nullptr);
    // The failed open above stored null, so the mark is set again; otherwise the next null check
    // would pass without proving anything.
    load = notNull();
    EXPECT_EQ(carca_archiveLoad_openFile(folder.path().c_str(), &load), carcaResultNotRegularFile);
    EXPECT_EQ(load, nullptr);
    EXPECT_EQ(carca_archiveLoad_openFile("", &load), carcaResultIo);
}

TEST(ArchiveFiles, WritesThatCannotBeMadeLeaveNothingBehind) {
    ScratchFolder folder;
    carca_archiveSave* archive = makeArchive(sampleObjects);
    ASSERT_TRUE(writeWholeFile(folder.file("plain"), {1, 2, 3}));
    ASSERT_EQ(::mkdir(folder.file("sub").c_str(), 0755), 0);
    ASSERT_TRUE(writeWholeFile(folder.file("sub/inside"), {4}));
    const struct {
        std::string path;
        c_Int32 code;
    } cases[] = {
        {folder.file("missing/archive.zarc"), carcaResultIo},  // a folder that does not exist
        {folder.file("plain/archive.zarc"), carcaResultIo},    // a "folder" that is a file
        {folder.file("sub"), carcaResultNotRegularFile},       // a folder in the target's place
        {folder.file("sub/"), carcaResultNotRegularFile},      // a name that is a folder
        {folder.file("new/"), carcaResultNotRegularFile},      // a name that can only be a folder's
        {"", carcaResultIo},
    };
    for (const auto& [path, code] : cases) {
        EXPECT_EQ(carca_archiveSave_writeFile(archive, path.c_str()), code) << path;
        // Checked after each attempt, so a stray temporary file is tied to the path that caused
        // it. The listing names the entries of the folder itself, not those inside sub.
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"plain", "sub"})) << path;
    }
    EXPECT_TRUE(sameBytes(readWholeFile(folder.file("plain")), {1, 2, 3}));
    EXPECT_TRUE(sameBytes(readWholeFile(folder.file("sub/inside")), {4}));
    EXPECT_EQ(carca_archiveSave_writeFile(archive, nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveSave_writeFile(nullptr, "x"), carcaResultNullArgument);
    carca_archiveSave_destroy(archive);
}

TEST(ArchiveFiles, AFailedWriteLeavesTheOldTargetInPlace) {
    // The write fails part way: the child may write at most 100 bytes into
    // any file (RLIMIT_FSIZE), and the new archive is larger.
    ScratchFolder folder;
    const std::string path = folder.file("target.zarc");
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(writeWholeFile(path, old));
    carca_archiveSave* archive = makeArchive({Bytes(5000, 0x11), Bytes(10, 0x22)});
    // The limit holds for a whole process and its hard value cannot simply be raised again, so it
    // is set in a child. SIGXFSZ is ignored there because by default it kills the process;
    // ignored, it lets the write fail with EFBIG. Codes 10 to 12 tell which step went wrong.
    const int status = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        const c_Int32 written = carca_archiveSave_writeFile(archive, path.c_str());
        if (written != carcaResultIo) return 11;
        return errno == EFBIG ? 0 : 12;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(sameBytes(readWholeFile(path), old));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"target.zarc"});
    // Without the limit the same write replaces the old content whole.
    ASSERT_EQ(carca_archiveSave_writeFile(archive, path.c_str()), 0);
    EXPECT_TRUE(sameBytes(readWholeFile(path), toBytes(archive)));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"target.zarc"});
    carca_archiveSave_destroy(archive);
}

TEST(ArchiveFiles, ModesAreThoseOfAnOrdinaryFileOrOfTheOldTarget) {
    ScratchFolder folder;
    carca_archiveSave* archive = makeArchive(sampleObjects);
    // The umask belongs to the process, so it is put back before the first assertion, which could
    // leave the test early. An ordinary new file asks for 0666, and 027 takes away group write and
    // all rights of others: 0640.
    const mode_t previous = ::umask(027);
    const c_Int32 written = carca_archiveSave_writeFile(archive, folder.file("new.zarc").c_str());
    ::umask(previous);
    ASSERT_EQ(written, 0);
    struct stat status;
    ASSERT_EQ(::stat(folder.file("new.zarc").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    ASSERT_TRUE(writeWholeFile(folder.file("old.zarc"), {1}));
    // 0604 differs from what a new file gets under the usual umasks, so finding it afterwards
    // shows that the mode was taken over from the replaced file.
    ASSERT_EQ(::chmod(folder.file("old.zarc").c_str(), 0604), 0);
    ASSERT_EQ(carca_archiveSave_writeFile(archive, folder.file("old.zarc").c_str()), 0);
    ASSERT_EQ(::stat(folder.file("old.zarc").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    carca_archiveSave_destroy(archive);
}

// ---- the save bound to a file ------------------------------------------------------------------

TEST(BoundSave, WritesTheSameBytesAsTheSaveInMemoryAndOnlyAtTheCommit) {
    ScratchFolder folder;
    const std::string path = folder.file("bound.zarc");
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(writeWholeFile(path, old));
    std::vector<Bytes> objects = sampleObjects;
    objects.push_back(Bytes(3 << 20, 0x5C));  // larger than the write buffer
    objects.push_back({0x01, 0x02});
    // Two rounds on one path: the empty archive replaces the old text, then the full one replaces
    // the empty archive. Before the second commit the file must therefore equal expectedFile({}),
    // not the old text.
    for (const std::vector<Bytes>& content : {std::vector<Bytes>{}, objects}) {
        carca_archiveSave* archive = nullptr;
        ASSERT_EQ(carca_archiveSave_createFile(path.c_str(), &archive), 0);
        ASSERT_EQ(appendAll(archive, content), 0);
        std::uint32_t count = 0;
        EXPECT_EQ(carca_archiveSave_objectCount(archive, &count), 0);
        EXPECT_EQ(count, content.size());
        // Nothing at the path changes, and no file shows, before the commit.
        EXPECT_TRUE(sameBytes(readWholeFile(path), content.empty() ? old : expectedFile({})));
        // Before the commit the folder is listed only where unnamedFilesIn allows it. After the
        // commit the listing is checked in both cases.
        if (unnamedFilesIn(folder.path())) {
            EXPECT_EQ(folder.names(), std::vector<std::string>{"bound.zarc"});
        }
        ASSERT_EQ(carca_archiveSave_commitFile(archive), 0);
        carca_archiveSave_destroy(archive);
        EXPECT_TRUE(sameBytes(readWholeFile(path), expectedFile(content)));
        EXPECT_EQ(folder.names(), std::vector<std::string>{"bound.zarc"});
    }
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0);
    EXPECT_TRUE(drain(load) == objects);
    carca_archiveLoad_destroy(load);
}

TEST(BoundSave, OperationsThatDoNotSuitItAreRefused) {
    ScratchFolder folder;
    const std::string path = folder.file("bound.zarc");
    carca_archiveSave* archive = nullptr;
    ASSERT_EQ(carca_archiveSave_createFile(path.c_str(), &archive), 0);
    ASSERT_EQ(appendAll(archive, sampleObjects), 0);
    // A bound save has one target, so writing elsewhere or into a buffer is refused. These
    // refusals do not spoil it: the commit below succeeds with all the objects.
    EXPECT_EQ(carca_archiveSave_writeFile(archive, folder.file("other.zarc").c_str()), carcaResultBoundSave);
    c_UInt8* bytes = nullptr;
    std::uint64_t size = 0;
    EXPECT_EQ(carca_archiveSave_toBuffer(archive, &bytes, &size), carcaResultBoundSave);
    ASSERT_EQ(carca_archiveSave_commitFile(archive), 0);
    // A commit can be made once. Afterwards the save takes neither another commit nor another
    // object, and only destroying it is left.
    EXPECT_EQ(carca_archiveSave_commitFile(archive), carcaResultBoundSave);
    EXPECT_EQ(appendAll(archive, {{1}}), carcaResultBoundSave);
    carca_archiveSave_destroy(archive);
    EXPECT_TRUE(sameBytes(readWholeFile(path), expectedFile(sampleObjects)));

    carca_archiveSave* unbound = makeArchive(sampleObjects);
    EXPECT_EQ(carca_archiveSave_commitFile(unbound), carcaResultBoundSave);
    carca_archiveSave_destroy(unbound);
    EXPECT_EQ(carca_archiveSave_commitFile(nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveSave_createFile(nullptr, &archive), carcaResultNullArgument);
    // archive still held the address of the save destroyed above, so null here shows that the
    // refused create stored it.
    EXPECT_EQ(archive, nullptr);
    EXPECT_EQ(carca_archiveSave_createFile(path.c_str(), nullptr), carcaResultNullArgument);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"bound.zarc"}));
}

TEST(BoundSave, ASaveNeverCommittedLeavesThePathAsItWas) {
    ScratchFolder folder;
    const std::string path = folder.file("kept.zarc");
    ASSERT_TRUE(writeWholeFile(path, {7, 7}));
    carca_archiveSave* archive = nullptr;
    ASSERT_EQ(carca_archiveSave_createFile(path.c_str(), &archive), 0);
    // Two mebibytes are enough to be written out before any commit, so this covers bytes that have
    // already left memory, not just an idle save.
    ASSERT_EQ(appendAll(archive, {Bytes(2 << 20, 1)}), 0);
    carca_archiveSave_destroy(archive);
    EXPECT_TRUE(sameBytes(readWholeFile(path), {7, 7}));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"kept.zarc"});
    // A target that cannot be written is refused at once.
    archive = reinterpret_cast<carca_archiveSave*>(&folder);
    EXPECT_EQ(carca_archiveSave_createFile(folder.path().c_str(), &archive), carcaResultNotRegularFile);
    EXPECT_EQ(archive, nullptr);
    EXPECT_EQ(carca_archiveSave_createFile(folder.file("missing/x.zarc").c_str(), &archive), carcaResultIo);
    EXPECT_EQ(errno, ENOENT);
}

TEST(BoundSave, EachObjectIsWrittenAsItComesAndAFailureStaysWithTheSave) {
    // The child may write at most 1 MiB into any file: the 2 MiB object
    // fails as it is appended, not at the commit.
    ScratchFolder folder;
    const std::string path = folder.file("target.zarc");
    ASSERT_TRUE(writeWholeFile(path, {'o', 'l', 'd'}));
    const int status = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1 << 20, 1 << 20};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        carca_archiveSave* archive = nullptr;
        if (carca_archiveSave_createFile(path.c_str(), &archive) != 0) return 11;
        if (appendAll(archive, {Bytes(100, 1)}) != 0) return 12;
        // 2097152 bytes exceed the limit of 1048576, while the 100 bytes before fitted. The error
        // must come from this append, with errno saying why.
        if (appendAll(archive, {Bytes(2 << 20, 2)}) != carcaResultIo || errno != EFBIG) return 13;
        // Clearing errno shows that the save remembers the cause itself. The one byte appended
        // next would be harmless alone, yet it must report the first failure and set EFBIG again,
        // and so must the commit.
        errno = 0;
        if (appendAll(archive, {Bytes(1, 3)}) != carcaResultIo || errno != EFBIG) return 14;
        errno = 0;
        if (carca_archiveSave_commitFile(archive) != carcaResultIo || errno != EFBIG) return 15;
        carca_archiveSave_destroy(archive);
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(sameBytes(readWholeFile(path), {'o', 'l', 'd'}));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"target.zarc"});
}

// ---- another process ---------------------------------------------------------------------------------
// The test binary runs itself with ZELARCA_PLATFORM_CHILD=IN:OUT in its
// environment; before any test starts, that process reads the archive IN,
// checks every value, and writes the values back, in reverse order, to OUT.

const std::uint64_t crossProcessDoubles[] = {0x3FF8000000000000, 0x8000000000000000, 0x7FF0000000000001,
                                             0xFFF8DEADBEEF0001, 0x0000000000000001, 0x7FF0000000000000};
const c_Int32 crossProcessIntegers[] = {INT32_MIN, -1, 0, 7, INT32_MAX};

// Object 0: the doubles, bare; object 1: the doubles, framed; object 2: the integers.
carca_archiveSave* crossProcessArchive(bool reversed) {
    carca_archiveSave* archive = nullptr;
    if (carca_archiveSave_create(&archive) < 0) return nullptr;
    const std::size_t doubles = std::size(crossProcessDoubles);
    const std::size_t integers = std::size(crossProcessIntegers);
    carca_archiveObjectSave object;
    for (int pass = 0; pass < 3; ++pass) {
        carca_archiveObjectSave_construct(&object);
        const std::size_t n = pass < 2 ? doubles : integers;
        for (std::size_t k = 0; k < n; ++k) {
            // Reversal is within an object: of 6 doubles, k = 0 takes index 5. The three objects
            // themselves keep their order, which checkCrossProcessArchive relies on when it picks
            // the reader by pass.
            const std::size_t i = reversed ? n - 1 - k : k;
            if (pass < 2) {
                const double value = doubleFromBits(crossProcessDoubles[i]);
                if (pass == 0) carca_archiveObjectSave_pushBack_double(&object, &value);
                if (pass == 1) carca_archiveObjectSave_byValue_double(&object, &value);
            } else {
                carca_archiveObjectSave_pushBack_c_Int32(&object, &crossProcessIntegers[i]);
            }
        }
        carca_archiveSave_appendObject(archive, &object);
        carca_archiveObjectSave_destruct(&object);
    }
    return archive;
}

// 0 when the archive at `path` holds crossProcessArchive(reversed).
int checkCrossProcessArchive(const char* path, bool reversed) {
    carca_archiveLoad* load = nullptr;
    if (carca_archiveLoad_openFile(path, &load) < 0) return 20;
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    // Failures are noted and the loops left, not returned, so that the object and the load are
    // released on every path after the open. Each code from 20 to 26 names one kind of failure and
    // reaches the parent as an exit status.
    int failure = 0;
    for (int pass = 0; pass < 3 && failure == 0; ++pass) {
        if (carca_archiveLoad_popFrontArchiveObjectLoad(load, &object) < 0) {
            failure = 21;
            break;
        }
        const std::size_t n = pass < 2 ? std::size(crossProcessDoubles) : std::size(crossProcessIntegers);
        for (std::size_t k = 0; k < n && failure == 0; ++k) {
            const std::size_t i = reversed ? n - 1 - k : k;
            double value = 0;
            c_Int32 integer = 0;
            // Values are compared by their bits: as doubles a NaN differs from itself, and -0
            // equals 0.
            if (pass == 0 && (carca_archiveObjectLoad_popFront_double(&object, &value) < 0 ||
                              bitsOf(value) != crossProcessDoubles[i]))
                failure = 22;
            if (pass == 1 && (carca_archiveObjectLoad_byValue_double(&object, &value) < 0 ||
                              bitsOf(value) != crossProcessDoubles[i]))
                failure = 23;
            if (pass == 2 && (carca_archiveObjectLoad_popFront_c_Int32(&object, &integer) < 0 ||
                              integer != crossProcessIntegers[i]))
                failure = 24;
        }
        // Every value was right, but bytes left in the object would mean that the writer stored
        // more than the reader knows of.
        if (failure == 0 && object.readPosition != object.size) failure = 25;
    }
    if (failure == 0 && carca_archiveLoad_popFrontArchiveObjectLoad(load, &object) != carcaResultNoMoreObjects)
        failure = 26;
    carca_archiveObjectLoad_destruct(&object);
    carca_archiveLoad_destroy(load);
    return failure;
}

int runCrossProcessChild(const std::string& argument) {
    // Splits at the first colon, so the input path must not contain one; the output path may.
    const std::size_t colon = argument.find(':');
    if (colon == std::string::npos) return 30;
    const std::string in = argument.substr(0, colon);
    const std::string out = argument.substr(colon + 1);
    const int checked = checkCrossProcessArchive(in.c_str(), false);
    if (checked != 0) return checked;
    // The answer is built anew in reverse order, so the parent cannot mistake a copy of its own
    // file for it.
    carca_archiveSave* archive = crossProcessArchive(true);
    const c_Int32 written = archive == nullptr ? -1 : carca_archiveSave_writeFile(archive, out.c_str());
    carca_archiveSave_destroy(archive);
    return written == 0 ? 0 : 31;
}

// Runs before main in the child; does nothing in an ordinary run.
const int crossProcessChild = [] {
    // _exit ends the process on the spot, before main and GoogleTest start and without running
    // destructors of static objects. Statics of one source file are set up in order of definition,
    // so the values above are ready here; dynamically initialized ones in other source files may
    // not be, and the child must not need them.
    if (const char* argument = std::getenv("ZELARCA_PLATFORM_CHILD")) ::_exit(runCrossProcessChild(argument));
    return 0;
}();

TEST(ArchiveCrossProcess, AnArchiveWrittenHereIsReadThereAndBack) {
    ScratchFolder folder;
    const std::string there = folder.file("to-child.zarc");
    const std::string back = folder.file("from-child.zarc");
    carca_archiveSave* archive = crossProcessArchive(false);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(carca_archiveSave_writeFile(archive, there.c_str()), 0);
    carca_archiveSave_destroy(archive);

    char self[4096] = {};
    // readlink does not end the path with a zero. The array starts zeroed and its last byte is
    // held back, so the path is terminated at any length.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::vector<std::string> environment;
    // An entry with this name is dropped before the new one is added, since with two of them it is
    // not settled which one getenv finds. 23 is the length of the name with its equals sign.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "ZELARCA_PLATFORM_CHILD=", 23) != 0) environment.emplace_back(*entry);
    environment.push_back("ZELARCA_PLATFORM_CHILD=" + there + ":" + back);
    std::vector<char*> envp;
    // envp points into the strings of environment, so this runs after the last push_back, which
    // could move them, and environment has to stay untouched until the spawn returns.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {self, nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself, not -1 with errno set, so 0 is the one good
    // result.
    ASSERT_EQ(::posix_spawn(&child, self, nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status means something only when the child ended by itself and was not killed by a
    // signal, hence this order.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child's failure code";
    EXPECT_EQ(checkCrossProcessArchive(back.c_str(), true), 0);
}

}  // namespace
