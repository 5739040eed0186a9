// Damaged, cut short and endless inputs through the three ways of reading
// them that hold no whole file: carca_archive_diagnoseFile, the stream load
// and the recovery scanner.
//
// The golden damaged archives are made here by a generator, not kept as
// files: each case is one sound archive of three objects, written from the
// documented format by tests/support/archive_format (never by the service),
// with one documented change applied. Its frames start at 24, 46 and 78 and
// it ends at 95; each row gives, worked out by hand from those offsets, the
// code, object index and offset of the diagnosis, what a stream gives, and
// what recovery keeps.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform_archive.hpp"
#include "support/platform.hpp"
#include "zelarca.h"

namespace {

using namespace archive_test;
using platform_test::Bytes;
using platform_test::ScratchFolder;
using platform_test::writeWholeFile;

// Byte i is first + 3 * i, cut to eight bits by the cast, so long runs wrap past 255 instead of
// overflowing. filled(5, 200) gives 200, 203, 206, 209, 212. Neighbouring bytes differ, so a read
// that starts one byte off shows up in a comparison.
Bytes filled(std::size_t size, std::uint8_t first) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + 3 * i);
    return bytes;
}

// The sizes 10, 20 and 5 fix the offsets in the rows below. Each frame is 12 bytes and then the
// object: 24 + 12 + 10 = 46, 46 + 12 + 20 = 78, 78 + 12 + 5 = 95. Changing a size means working
// out the rows again.
const std::vector<Bytes> objects = {filled(10, 1), filled(20, 100), filled(5, 200)};

// A recovery scanner over a file written to a scratch folder, with the object
// and the record that its steps fill; all of it released at the end.
struct Recovering {
    // Declared first and so destroyed last: the folder outlives the scanner, which the
    // destructor's body releases before the members go.
    ScratchFolder folder;
    carca_archiveRecovery* recovery = nullptr;
    // One object load serves every step, so its bytes are those of the latest object found. A test
    // that wants to keep them copies them with objectBytes() before the next step.
    carca_archiveObjectLoad object;
    carca_recoveredObject found{};

    Recovering() { carca_archiveObjectLoad_construct(&object); }
    // Copying is ruled out because two copies would release the same scanner and the same object
    // load.
    Recovering(const Recovering&) = delete;
    Recovering& operator=(const Recovering&) = delete;
    ~Recovering() {
        carca_archiveObjectLoad_destruct(&object);
        carca_archiveRecovery_destroy(recovery);
    }
    // Returns void because the ASSERT macros leave the function with a plain return. That ends
    // only open(), so the callers wrap it in ASSERT_NO_FATAL_FAILURE to stop before stepping a
    // scanner that was not opened.
    void open(const Bytes& file) {
        const std::string path = folder.file("scanned.zarc");
        ASSERT_TRUE(writeWholeFile(path, file));
        ASSERT_EQ(carca_archiveRecovery_openFile(path.c_str(), &recovery), 0);
    }
    c_Int32 next() { return carca_archiveRecovery_next(recovery, &object, &found); }
    Bytes objectBytes() const { return Bytes(object.bytes, object.bytes + object.size); }
};

// The byte range runs from start up to, not including, end, and start == end means that no bytes
// were lost. The object count is separate from it: a header that counts 5 over three frames loses
// 2 objects in the empty range 95 to 95.
struct Lost {
    std::uint64_t start, end;
    std::uint32_t objects;
};

// One object that recovery must hand out: its index in the archive, the offset of its frame (not
// of its bytes), and what was lost between it and the object found before.
struct Kept {
    std::uint32_t index;
    std::uint64_t frame;
    Lost before;
};

struct DamagedCase {
    const char* name;
    // A plain function pointer, which a lambda without captures converts to. The file is built
    // anew whenever a test calls it, so no test sees bytes that another one changed.
    Bytes (*make)();
    c_Int32 diagnosis;
    std::uint32_t objectIndex;
    // For a fault in a frame this is the frame's start, wherever in the frame the changed byte
    // lies: bytes 46, 50 and 60 are all told as 46. A sound file gives its end, 95, with the
    // number of objects as the index.
    std::uint64_t offset;
    std::uint32_t streamTakes;  // objects a stream hands out before its failure
    c_Int32 streamEnd;          // what the open (no takes) or the next take gives
    std::uint64_t streamOffset; // nextObjectOffset after the failed take
    bool headerSound;
    std::vector<Kept> kept;
    Lost lostAtEnd;
    // The objectIndex that recovery reports with carcaResultNoMoreObjects. It follows the header's
    // count when that is sound and larger than what was found: 5 for the count of 5, though only
    // three objects are there.
    std::uint32_t endIndex;
};

Bytes sound() { return expectedFile(objects); }
// An exclusive or with a mask other than zero is sure to change the byte, and the file keeps its
// length, so the frames after the change stay where they were.
Bytes flipped(std::size_t at, std::uint8_t mask) {
    Bytes file = sound();
    file[at] ^= mask;
    return file;
}
Bytes cutTo(std::size_t size) {
    Bytes file = sound();
    file.resize(size);
    return file;
}
// The count sits at byte 12. Sealing the header again makes the wrong count pass the header's
// checksum, so the fault shows only when the count is held against the frames. The row that flips
// byte 12 without sealing fails at the header instead.
Bytes withCount(std::uint32_t count) {
    Bytes file = sound();
    set32(file, 12, count);
    resealHeader(file);
    return file;
}

// The usual outcome for each object. An empty range at the object's own frame says that nothing
// was lost before it.
const Kept first{0, 24, {24, 24, 0}};
const Kept second{1, 46, {46, 46, 0}};
// Object 2 when object 1 could not be kept: the loss covers the whole frame of object 1, bytes 46
// to 78, and counts one object.
const Kept thirdAfterLoss{2, 78, {46, 78, 1}};
const Kept third{2, 78, {78, 78, 0}};

// Lengths are stored low byte first, which the rows for object 1 rely on. Its length 20 is 0x14.
// Flipping 0x80 in byte 46 gives 148, and 58 + 148 is past 95: truncated. The same mask in byte 49
// gives 0x80000014, over the limit of 0x7FFFFFFF. Flipping 0x10 in byte 46 gives 4, which fits, so
// only the checksum can tell.
const std::vector<DamagedCase> damagedCases = {
    {"sound", sound, 0, 3, 95, 3, carcaResultNoMoreObjects, 95, true, {first, second, third}, {95, 95, 0}, 3},
    {"a byte of object 1's bytes", [] { return flipped(60, 0x01); }, carcaResultChecksumMismatch, 1, 46, 1,
     carcaResultChecksumMismatch, 46, true, {first, thirdAfterLoss}, {95, 95, 0}, 3},
    {"object 1's length, to one that does not fit", [] { return flipped(46, 0x80); }, carcaResultTruncated, 1, 46, 1,
     carcaResultTruncated, 46, true, {first, thirdAfterLoss}, {95, 95, 0}, 3},
    {"object 1's length, past the limit", [] { return flipped(49, 0x80); }, carcaResultObjectTooLarge, 1, 46, 1,
     carcaResultObjectTooLarge, 46, true, {first, thirdAfterLoss}, {95, 95, 0}, 3},
    {"object 1's length, to a shorter one that fits", [] { return flipped(46, 0x10); }, carcaResultChecksumMismatch,
     1, 46, 1, carcaResultChecksumMismatch, 46, true, {first, thirdAfterLoss}, {95, 95, 0}, 3},
    {"object 1's checksum", [] { return flipped(50, 0x01); }, carcaResultChecksumMismatch, 1, 46, 1,
     carcaResultChecksumMismatch, 46, true, {first, thirdAfterLoss}, {95, 95, 0}, 3},
    {"the header's count", [] { return flipped(12, 0x01); }, carcaResultChecksumMismatch, 0, 0, 0,
     carcaResultChecksumMismatch, 0, false, {first, second, third}, {95, 95, 0}, 3},
    {"the magic number", [] { return flipped(1, 0x01); }, carcaResultNotAnArchive, 0, 0, 0, carcaResultNotAnArchive,
     0, false, {{0, 24, {0, 24, 0}}, second, third}, {95, 95, 0}, 3},
    {"the format version", [] { return flipped(8, 0x02); }, carcaResultUnsupportedVersion, 0, 8, 0,
     carcaResultUnsupportedVersion, 0, false, {first, second, third}, {95, 95, 0}, 3},
    {"cut short in the last object", [] { return cutTo(92); },
     carcaResultTruncated, 2, 78, 2, carcaResultTruncated, 78, true, {first, second}, {78, 92, 1}, 3},
    {"cut short in the header", [] { return cutTo(20); }, carcaResultTruncated, 0,
     0, 0, carcaResultTruncated, 0, false, {}, {0, 20, 0}, 0},
    {"three bytes after the last object",
     [] {
         // Trailing bytes are a fault at the end of the last frame, 95, yet cost no object: a
         // stream hands out all three before it fails, and recovery tells bytes 95 to 98 as lost
         // with a count of 0.
         Bytes file = sound();
         file.insert(file.end(), {0xEE, 0xEE, 0xEE});
         return file;
     },
     carcaResultTrailingBytes, 3, 95, 3, carcaResultTrailingBytes, 95, true, {first, second, third}, {95, 98, 0}, 3},
    {"zeros", [] { return Bytes(95, 0); }, carcaResultNotAnArchive, 0, 0, 0, carcaResultNotAnArchive, 0, false, {},
     {0, 95, 0}, 0},
    {"a count of 1, sealed", [] { return withCount(1); }, carcaResultTrailingBytes, 1, 46, 1,
     carcaResultTrailingBytes, 46, true, {first, second, third}, {95, 95, 0}, 3},
    {"a count of 5, sealed", [] { return withCount(5); }, carcaResultTruncated, 3, 95, 3, carcaResultTruncated, 95,
     true, {first, second, third}, {95, 95, 2}, 5},
};

// Named by its row, not printed byte by byte (its padding is no value).
void PrintTo(const DamagedCase& row, std::ostream* out) { *out << row.name; }

class Damaged : public ::testing::TestWithParam<DamagedCase> {};

// GoogleTest takes only letters, digits and underscores in a parameter's name, so all else is
// dropped: "a count of 1, sealed" becomes acountof1sealed. Rows must still differ after that,
// since two tests may not share a name.
INSTANTIATE_TEST_SUITE_P(Cases, Damaged, ::testing::ValuesIn(damagedCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

TEST_P(Damaged, DiagnoseFileAgreesWithDiagnoseAndWithTheRow) {
    const DamagedCase& row = GetParam();
    ScratchFolder folder;
    const std::string path = folder.file("damaged.zarc");
    const Bytes file = row.make();
    ASSERT_TRUE(writeWholeFile(path, file));
    // No row expects 99 as an index or an offset, so a result that the call leaves unwritten fails
    // the comparison.
    std::uint32_t index = 99;
    std::uint64_t offset = 99;
    EXPECT_EQ(carca_archive_diagnoseFile(path.c_str(), &index, &offset), row.diagnosis);
    EXPECT_EQ(index, row.objectIndex);
    EXPECT_EQ(offset, row.offset);
    std::uint32_t memoryIndex = 99;
    std::uint64_t memoryOffset = 99;
    // The same bytes diagnosed from memory must give the same code, index and offset as the file
    // did. The two readers are held to each other as well as to the row.
    EXPECT_EQ(carca_archive_diagnose(file.data(), file.size(), &memoryIndex, &memoryOffset), row.diagnosis);
    EXPECT_EQ(memoryIndex, index);
    EXPECT_EQ(memoryOffset, offset);
}

// Reads the whole stream of `file` through a pipe filled from another thread.
struct PipeStream {
    // Stays -1 when pipe() fails. The tests check ends[0] for that, and the destructor then has
    // nothing to close or join.
    int ends[2] = {-1, -1};
    std::thread writer;
    // The thread uses `this` to reach the write end, so the object must stay at one address while
    // the thread runs. It can be neither copied nor moved, because of the thread member and the
    // declared destructor.
    explicit PipeStream(Bytes file) {
        if (::pipe(ends) != 0) return;
        writer = std::thread([this, file = std::move(file)] {
            std::size_t done = 0;
            // A write to a pipe may take fewer bytes than it is given, so the loop goes on from
            // what was taken. The write end is closed after the loop, and that is what the reader
            // sees as the end of the stream.
            while (done < file.size()) {
                const ssize_t written = ::write(ends[1], file.data() + done, file.size() - done);
                if (written <= 0) break;
                done += static_cast<std::size_t>(written);
            }
            ::close(ends[1]);
        });
    }
    ~PipeStream() {
        // The read end is closed before the join. A writer blocked on a full pipe that nobody
        // reads would otherwise never return, and the join would wait for ever.
        if (ends[0] >= 0) ::close(ends[0]);  // a writer still writing gets EPIPE
        if (writer.joinable()) writer.join();
    }
};

TEST_P(Damaged, AStreamHandsOutTheSoundObjectsBeforeTheFaultThenTheFaultAndKeepsIt) {
    const DamagedCase& row = GetParam();
    PipeStream stream(row.make());
    ASSERT_GE(stream.ends[0], 0);
    carca_archiveLoad* archive = nullptr;
    const c_Int32 opened = carca_archiveLoad_openStream(stream.ends[0], &archive);
    // A fault within the 24 header bytes is told by the open itself, and no load is made. Testing
    // streamTakes == 0 would not say the same: a fault in object 0's frame, at 24, would come from
    // the first take, after an open that succeeds.
    if (row.diagnosis < 0 && row.objectIndex == 0 && row.offset < 24) {
        EXPECT_EQ(opened, row.streamEnd);
        EXPECT_EQ(archive, nullptr);
        return;
    }
    ASSERT_EQ(opened, 0);
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    for (std::uint32_t i = 0; i < row.streamTakes; ++i) {
        ASSERT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(archive, &object), 0) << i;
        EXPECT_TRUE(platform_test::sameBytes(Bytes(object.bytes, object.bytes + object.size), objects[i]));
    }
    // A copy, because the object load is passed to the failing takes below, which must leave both
    // its bytes and its size as the last good take set them.
    const Bytes lastGood(object.bytes, object.bytes + object.size);
    // Taken twice to show that the failure is kept: the second take gives the same code, and the
    // offset does not move on. The sound row runs through here too, with carcaResultNoMoreObjects
    // at 95.
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(archive, &object), row.streamEnd);
        EXPECT_TRUE(platform_test::sameBytes(Bytes(object.bytes, object.bytes + object.size), lastGood));
        std::uint64_t offset = 0;
        ASSERT_EQ(carca_archiveLoad_nextObjectOffset(archive, &offset), 0);
        EXPECT_EQ(offset, row.streamOffset);
    }
    carca_archiveObjectLoad_destruct(&object);
    carca_archiveLoad_destroy(archive);
}

// The same stream a run at a time: the same sound objects at the same
// indices and offsets, then the same failure at the same offset, told by the
// load for a frame and by the run's take for a checksum, and kept.
TEST_P(Damaged, RunsOfAStreamHandOutTheSameObjectsThenTheSameFault) {
    const DamagedCase& row = GetParam();
    if (row.diagnosis < 0 && row.objectIndex == 0 && row.offset < 24) return;  // the open fails, as above
    PipeStream stream(row.make());
    ASSERT_GE(stream.ends[0], 0);
    carca_archiveLoad* archive = nullptr;
    ASSERT_EQ(carca_archiveLoad_openStream(stream.ends[0], &archive), 0);
    carca_archiveRun* run = nullptr;
    ASSERT_EQ(carca_archiveRun_create(&run), 0);
    std::vector<Bytes> taken;
    // The test's own count of where the next frame starts, moved on by 12 plus the object's size
    // after each take: 24, 46, 78, 95.
    std::uint64_t frame = 24;
    c_Int32 end = 0;
    std::uint64_t endOffset = 0;
    // The outer loop loads runs and the inner one empties each of them. A fault may come from
    // either, and both put it in end and endOffset, so the checks after the loop need not know
    // which one told it.
    while (end == 0) {
        end = carca_archiveLoad_popFrontRun(archive, run);
        if (end < 0) {
            ASSERT_EQ(carca_archiveLoad_nextObjectOffset(archive, &endOffset), 0);
            EXPECT_EQ(carca_archiveLoad_popFrontRun(archive, run), end);
            break;
        }
        for (;;) {
            carca_archiveObjectLoad* object = nullptr;
            std::uint32_t index = 99;
            std::uint64_t offset = 0;
            const c_Int32 result = carca_archiveRun_popFrontObject(run, &object, &index, &offset);
            // An empty run is no fault: end is still 0, and the outer loop loads the next run.
            if (result == carcaResultNoMoreObjects) break;
            EXPECT_EQ(index, taken.size());
            if (result < 0) {
                end = result;
                endOffset = offset;
                EXPECT_EQ(offset, frame);
                // A failed take from the run consumes nothing either, so asking again must name
                // the same frame with the same code.
                EXPECT_EQ(carca_archiveRun_popFrontObject(run, &object, &index, &offset), result);
                EXPECT_EQ(offset, frame);
                break;
            }
            // On success the offset is that of the object's bytes, past the 12 bytes of its frame:
            // 36, 58 and 90 for the three objects. On failure, above, it is that of the frame.
            EXPECT_EQ(offset, frame + 12);
            taken.emplace_back(object->bytes, object->bytes + object->size);
            frame += 12 + object->size;
        }
    }
    ASSERT_EQ(taken.size(), row.streamTakes);
    for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_TRUE(platform_test::sameBytes(taken[i], objects[i])) << i;
    EXPECT_EQ(end, row.streamEnd);
    EXPECT_EQ(endOffset, row.streamOffset);
    carca_archiveRun_destroy(run);
    carca_archiveLoad_destroy(archive);
}

TEST_P(Damaged, RecoveryKeepsTheSoundObjectsAndTellsWhatWasLost) {
    const DamagedCase& row = GetParam();
    Recovering scan;
    ASSERT_NO_FATAL_FAILURE(scan.open(row.make()));
    std::uint32_t count = 99;
    EXPECT_EQ(carca_archiveRecovery_header(scan.recovery, &count), row.headerSound ? 1 : 0);
    // The count may be used only with a sound header. With a damaged one it must be set to 0, not
    // left at 99 or filled from bytes that failed their check.
    if (!row.headerSound) {
        EXPECT_EQ(count, 0u);
    }
    // A reference, so that the checks below see the record as each step fills it again.
    const carca_recoveredObject& found = scan.found;
    for (const Kept& kept : row.kept) {
        ASSERT_EQ(scan.next(), 0) << kept.index;
        EXPECT_EQ(found.objectIndex, kept.index);
        EXPECT_EQ(found.frameOffset, kept.frame);
        EXPECT_EQ(found.lostStart, kept.before.start) << kept.index;
        EXPECT_EQ(found.lostEnd, kept.before.end) << kept.index;
        EXPECT_EQ(found.lostObjects, kept.before.objects) << kept.index;
        EXPECT_TRUE(platform_test::sameBytes(scan.objectBytes(), objects[kept.index]));
        // The object load is reused from step to step, and each object must come with its read
        // position back at the start.
        EXPECT_EQ(scan.object.readPosition, 0u);
    }
    // The step that finds no more objects still fills the record, here with the loss after the
    // last object kept, and a further step gives the same answer.
    for (int again = 0; again < 2; ++again) {
        ASSERT_EQ(scan.next(), carcaResultNoMoreObjects);
        EXPECT_EQ(found.objectIndex, row.endIndex);
        EXPECT_EQ(found.lostStart, row.lostAtEnd.start);
        EXPECT_EQ(found.lostEnd, row.lostAtEnd.end);
        EXPECT_EQ(found.lostObjects, row.lostAtEnd.objects);
    }
}

// ---- beyond the table ----------------------------------------------------------

TEST(DamagedLarge, ASparseGibibyteOfZerosIsNoArchiveFromItsHeader) {
    ScratchFolder folder;
    const std::string path = folder.file("zeros");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Growing the file this way leaves a hole, which reads as zeros and takes almost no disk
    // space.
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
    std::uint32_t index = 99;
    std::uint64_t offset = 99;
    EXPECT_EQ(carca_archive_diagnoseFile(path.c_str(), &index, &offset), carcaResultNotAnArchive);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(offset, 0u);
}

// An object larger than the window through which a file is read is checked
// in pieces: a changed byte in its second mebibyte is found all the same,
// by the open, the diagnosis of the file and that of the bytes in memory.
TEST(DamagedLarge, AChangedByteInAnObjectPastTheReadWindowIsRefusedByEveryReader) {
    ScratchFolder folder;
    const std::string path = folder.file("large.zarc");
    Bytes file = expectedFile({objects[0], filled((2 << 20) + 5, 7), objects[2]});
    constexpr std::uint64_t largeFrame = 46;
    // 3 << 19 is 1572864, one and a half mebibytes into the object. Object 1's frame is at 46 as
    // in the table, because object 0 is the same 10 bytes.
    file[largeFrame + 12 + (3 << 19)] ^= 0x10;
    ASSERT_TRUE(writeWholeFile(path, file));
    carca_archiveLoad* load = nullptr;
    EXPECT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), carcaResultChecksumMismatch);
    EXPECT_EQ(load, nullptr);
    std::uint32_t index = 99;
    std::uint64_t offset = 99;
    EXPECT_EQ(carca_archive_diagnoseFile(path.c_str(), &index, &offset), carcaResultChecksumMismatch);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(offset, largeFrame);
    EXPECT_EQ(carca_archive_diagnose(file.data(), file.size(), &index, &offset), carcaResultChecksumMismatch);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(offset, largeFrame);
}

TEST(DamagedLarge, DiagnoseFileRefusesWhatOpenFileRefuses) {
    ScratchFolder folder;
    std::uint32_t index = 99;
    std::uint64_t offset = 99;
    // The folder stands for what is there but is no regular file. A path that names nothing is an
    // input error instead, with the cause in errno.
    EXPECT_EQ(carca_archive_diagnoseFile(folder.path().c_str(), &index, &offset), carcaResultNotRegularFile);
    EXPECT_EQ(carca_archive_diagnoseFile(folder.file("missing").c_str(), &index, &offset), carcaResultIo);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(carca_archive_diagnoseFile(nullptr, &index, &offset), carcaResultNullArgument);
    carca_archiveRecovery* recovery = nullptr;
    EXPECT_EQ(carca_archiveRecovery_openFile(folder.path().c_str(), &recovery), carcaResultNotRegularFile);
    EXPECT_EQ(recovery, nullptr);
}

TEST(DamagedStream, DevZeroIsNoArchiveAfterTwentyFourBytes) {
    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    carca_archiveLoad* archive = nullptr;
    EXPECT_EQ(carca_archiveLoad_openStream(zero, &archive), carcaResultNotAnArchive);
    EXPECT_EQ(archive, nullptr);
    ::close(zero);
    // What the header read took from a pipe: 24 bytes, the rest left there.
    PipeStream stream(Bytes(100, 0));
    // The header must be read without reading ahead, since bytes taken from a pipe cannot be put
    // back. The failed open also leaves the descriptor open, so the test can count the rest.
    EXPECT_EQ(carca_archiveLoad_openStream(stream.ends[0], &archive), carcaResultNotAnArchive);
    Bytes rest(200);
    std::size_t left = 0;
    // Reads until the writer has closed its end. The buffer is larger than the 100 bytes sent, so
    // no read is asked for 0 bytes, which would look like the end of the stream.
    for (ssize_t got; (got = ::read(stream.ends[0], rest.data() + left, rest.size() - left)) > 0;)
        left += static_cast<std::size_t>(got);
    EXPECT_EQ(left, 76u);
}

TEST(DamagedStream, AFrameLongerThanWhatArrivesIsTruncated) {
    // The stream claims the largest object and ends after 100 of its bytes.
    Bytes file = header(1);
    const Bytes claimed = frameHeader(0x7FFFFFFF, 0);
    file.insert(file.end(), claimed.begin(), claimed.end());
    // The file is now 24 + 12 + 100 = 136 bytes. The open succeeds because the header is sound,
    // and the frame's claim is met only by the take.
    file.resize(file.size() + 100, 0x5A);
    PipeStream stream(file);
    carca_archiveLoad* archive = nullptr;
    ASSERT_EQ(carca_archiveLoad_openStream(stream.ends[0], &archive), 0);
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(archive, &object), carcaResultTruncated);
    // The object load is as it was constructed: a failed take hands over no block, not even one
    // with the 100 bytes that came.
    EXPECT_EQ(object.bytes, nullptr);
    carca_archiveLoad_destroy(archive);
    EXPECT_EQ(carca_archiveLoad_openStream(-1, &archive), carcaResultIo);
    EXPECT_EQ(errno, EBADF);
}

TEST(DamagedRecovery, ABoundSaveKilledBeforeItsCommitIsRecoveredWhole) {
    // Its header counts 0 objects, sealed; its frames follow.
    Bytes file = sound();
    set32(file, 12, 0);
    resealHeader(file);
    Recovering scan;
    ASSERT_NO_FATAL_FAILURE(scan.open(file));
    std::vector<Bytes> recovered;
    while (scan.next() == 0) recovered.push_back(scan.objectBytes());
    // All three objects come back although the header is sound and counts none: the count does not
    // limit what recovery hands out. Objects beyond it are no loss, so lostObjects stays 0.
    EXPECT_EQ(recovered, objects);
    EXPECT_EQ(scan.found.objectIndex, 3u);
    EXPECT_EQ(scan.found.lostObjects, 0u);
}

TEST(DamagedRecovery, ADamagedSectorAmongManySmallObjectsCostsOnlyTheObjectsInIt) {
    std::vector<Bytes> many;
    // The first byte wraps at 256, so object 256 has the same bytes as object 0. The checks below
    // go by index for that reason.
    for (int i = 0; i < 400; ++i) many.push_back(filled(28, static_cast<std::uint8_t>(i)));
    Bytes file = expectedFile(many);
    const std::vector<std::uint64_t> offsets = frameOffsets(many);
    // 4 KiB of zeros from the middle of object 10 on: objects 10 to 112 are
    // hit (each frame is 40 bytes).
    const std::size_t sectorStart = static_cast<std::size_t>(offsets[10]) + 5;
    std::fill(file.begin() + static_cast<std::ptrdiff_t>(sectorStart),
              file.begin() + static_cast<std::ptrdiff_t>(sectorStart + 4096), 0);
    // The first frame that starts at or after the end of the zeros. They end at 429 + 4096 = 4525,
    // and object 113's frame is at 24 + 113 * 40 = 4544, so 113 - 10 = 103 objects are lost.
    std::uint32_t firstAfter = 0;
    while (offsets[firstAfter] < sectorStart + 4096) ++firstAfter;
    Recovering scan;
    ASSERT_NO_FATAL_FAILURE(scan.open(file));
    const carca_recoveredObject& found = scan.found;
    std::vector<std::uint32_t> indices;
    while (scan.next() == 0) {
        indices.push_back(found.objectIndex);
        // The loss is told with the first object found after it. If that object never came, these
        // checks would be skipped, but the comparison of all the indices at the end would fail.
        if (found.objectIndex == firstAfter) {
            EXPECT_EQ(found.lostStart, offsets[10]);
            EXPECT_EQ(found.lostEnd, offsets[firstAfter]);
            EXPECT_EQ(found.lostObjects, firstAfter - 10);
        }
    }
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < 400; ++i)
        if (i < 10 || i >= firstAfter) expected.push_back(i);
    EXPECT_EQ(indices, expected);
}

TEST(DamagedRecovery, AFileOfLengthsThatAllFitEndsTheSearchWithinItsBudget) {
    // Every position of this file reads as a frame whose length fits: the
    // search must give up within its budget, not hash every candidate.
    Bytes file = header(1);
    // Two million groups of four bytes, 8 MiB in all. Read low byte first, a length taken at a
    // group's start is 65536, one byte on it is 256, and two bytes on it is 1.
    for (int i = 0; i < (8 << 20) / 4; ++i) file.insert(file.end(), {0x00, 0x00, 0x01, 0x00});
    Recovering scan;
    ASSERT_NO_FATAL_FAILURE(scan.open(file));
    EXPECT_EQ(scan.next(), carcaResultNoMoreObjects);
    // Giving up is told as the end of the objects, not as an error of its own: all that follows
    // the header is one lost range, and the header's count of 1 is the number of objects lost.
    EXPECT_EQ(scan.found.lostStart, 24u);
    EXPECT_EQ(scan.found.lostEnd, file.size());
    EXPECT_EQ(scan.found.lostObjects, 1u);
}

TEST(ObjectSaveBytes, PushBackBytesAppendsThemAsTheyAreOrNothing) {
    carca_archiveObjectSave object;
    carca_archiveObjectSave_construct(&object);
    const c_UInt8 bytes[] = {9, 8, 7};
    EXPECT_EQ(carca_archiveObjectSave_pushBack_bytes(&object, bytes, 3), 0);
    EXPECT_EQ(carca_archiveObjectSave_pushBack_bytes(&object, nullptr, 0), 0);
    // A null pointer is accepted with a size of 0 and refused with any bytes to read from it.
    EXPECT_EQ(carca_archiveObjectSave_pushBack_bytes(&object, nullptr, 1), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectSave_pushBack_bytes(&object, bytes, std::uint64_t{1} << 31), carcaResultObjectTooLarge);
    // The limit holds for the object's total, not for one call: 0x7FFFFFFF - 2 bytes would fit
    // alone, but with the 3 already there they make 0x80000000, one too many. The array holds only
    // 3 bytes, so both oversized calls must be refused before anything is copied.
    EXPECT_EQ(carca_archiveObjectSave_pushBack_bytes(&object, bytes, 0x7FFFFFFF - 2), carcaResultObjectTooLarge);
    ASSERT_EQ(object.vector.size, 3);
    EXPECT_EQ(Bytes(object.vector.begin, object.vector.begin + 3), (Bytes{9, 8, 7}));
    carca_archiveObjectSave_destruct(&object);
}

}  // namespace
