// The record frame, told on the angle: the nested save and load, the top-level
// save and load, their failure paths and the record-length check. Records are
// written out by hand in the recording double's encoding (16-byte preamble:
// tag, length, version, "RCRD"; a bare double is its 8 bytes of bits).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "double/recording_services.hpp"
#include "support/leak_check.hpp"

namespace {

using recording::Bytes;
using recording::log;
using Lines = std::vector<std::string>;
namespace encode = recording::encode;

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// A radian record of 1.5, byte by byte.
const Bytes radianRecord = {
    0x85, 0x00, 0x00, 0x00,                          // tag 133
    0x18, 0x00, 0x00, 0x00,                          // length 24: 16 of preamble, 8 of payload
    0x01, 0x00, 0x00, 0x00,                          // version 1
    'R',  'C',  'R',  'D',                           // the double's preamble marker
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // 1.5 = 0x3FF8000000000000
};

Bytes radianRecordOf(double angle, std::uint32_t version = 1, std::uint32_t tag = cmath_radian_tag,
                     std::uint32_t length = 24) {
    return encode::join({encode::preamble(version, tag, length), encode::bare(angle)});
}

class Frame : public LeakCheck<> {};

// ---- nested save -----------------------------------------------------------

TEST_F(Frame, NestedSaveAppendsOneRecordAndPatchesItsLength) {
    recording::ObjectSave out("out");
    const cmath_radian angle{1.5};
    EXPECT_EQ(carca_archiveObjectSave_byValue_cmath_radian(out.get(), &angle), 0);
    EXPECT_EQ(log(), (Lines{"getSize out 0", "writePreamble out 1 133", "pushBack_double out 1.5", "getBegin out",
                            "getSize out 24"}));
    EXPECT_EQ(out.bytes(), radianRecord);
}

// The record starts at the old size; the bytes before it, including those at
// offsets 4 to 7 of the object, are not touched.
TEST_F(Frame, NestedSaveLeavesBytesAlreadyThereAndPatchesItsOwnLength) {
    const Bytes earlier = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
    recording::ObjectSave out("out", earlier);
    recording::reset();
    const cmath_radian angle{1.5};
    EXPECT_EQ(carca_archiveObjectSave_byValue_cmath_radian(out.get(), &angle), 0);
    EXPECT_EQ(log(), (Lines{"getSize out 9", "writePreamble out 1 133", "pushBack_double out 1.5", "getBegin out",
                            "getSize out 33"}));
    Bytes expected = earlier;
    expected.insert(expected.end(), radianRecord.begin(), radianRecord.end());
    EXPECT_EQ(out.bytes(), expected);
}

TEST_F(Frame, TwoNestedSavesAppendTwoRecordsBackToBack) {
    recording::ObjectSave out("out");
    const cmath_radian first{1.5};
    const cmath_radian second{-0.5};
    ASSERT_EQ(carca_archiveObjectSave_byValue_cmath_radian(out.get(), &first), 0);
    ASSERT_EQ(carca_archiveObjectSave_byValue_cmath_radian(out.get(), &second), 0);
    EXPECT_EQ(log()[5], "getSize out 24");
    EXPECT_EQ(log()[9], "getSize out 48");
    EXPECT_EQ(out.bytes(), encode::join({radianRecord, radianRecordOf(-0.5)}));
}

// All of bytes 4 to 7 are written, least significant first: a polynomial
// transform of 8233 numbers makes a record of 16 + 177 + 8 * 8233 = 66057 =
// 0x010209 bytes.
TEST_F(Frame, RecordLengthIsWrittenLittleEndianInAllFourBytes) {
    recording::ObjectSave out("out", {0xEE});
    cmath_xformPoly poly = recording::makePoly(8233);
    EXPECT_EQ(carca_archiveObjectSave_byValue_cmath_xformPoly(out.get(), &poly), 0);
    const Bytes bytes = out.bytes();
    ASSERT_EQ(bytes.size(), 1u + 66057u);
    EXPECT_EQ(Bytes(bytes.begin() + 5, bytes.begin() + 9), (Bytes{0x09, 0x02, 0x01, 0x00}));
    recording::freePoly(poly);
}

// ---- nested load -------------------------------------------------------------

TEST_F(Frame, NestedLoadReadsTheRecordAndEndsAtItsEnd) {
    recording::ObjectLoad in("in", radianRecord);
    cmath_radian angle{9.0};
    EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_radian(in.get(), &angle), 0);
    EXPECT_EQ(log(), (Lines{"readPreamble in 1 133 24", "popFront_double in 1.5"}));
    EXPECT_EQ(angle.angle, 1.5);
    EXPECT_EQ(in.readPosition(), 24u);
}

TEST_F(Frame, NestedLoadAcceptsEveryVersionButZero) {
    for (const std::uint32_t version : {2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(version);
        recording::ObjectLoad in("in", radianRecordOf(1.5, version));
        cmath_radian angle{9.0};
        EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_radian(in.get(), &angle), 0);
        EXPECT_EQ(angle.angle, 1.5);
        EXPECT_EQ(in.readPosition(), 24u);
    }
}

// A record the nested load refuses: by its version or tag, or by a length that
// does not cover the preamble or reaches past the object's end, before the
// payload (the angle is untouched and the read position stays after the
// preamble, so the next record is not skipped silently); by a length that
// does not cover what the reader consumed, after it (the reader has stored the
// angle; the read position stays where it left it).
struct RefusedRecord {
    const char* what;
    std::uint32_t version;
    std::uint32_t tag;
    std::uint32_t length;
    c_Int32 result;
    bool afterThePayload;
};

TEST_F(Frame, NestedLoadRefusesABadPreambleBeforeOrAfterThePayload) {
    const RefusedRecord cases[] = {
        {"version 0", 0, cmath_radian_tag, 24, resultVersionZero, false},
        {"version 0 wins over a foreign tag", 0, cmath_vect1_tag, 24, resultVersionZero, false},
        {"the one-dimensional vector's tag", 1, cmath_vect1_tag, 24, resultWrongTag, false},
        {"a tag equal to 133 in its low byte only", 1, 0x185, 24, resultWrongTag, false},
        {"length 0", 1, cmath_radian_tag, 0, resultBadRecordLength, false},
        {"length 15, shorter than the preamble", 1, cmath_radian_tag, 15, resultBadRecordLength, false},
        {"length 16, the preamble alone", 1, cmath_radian_tag, 16, resultBadRecordLength, true},
        {"length 23, shorter than what the reader consumed", 1, cmath_radian_tag, 23, resultBadRecordLength, true},
        {"length 25, past the object's end", 1, cmath_radian_tag, 25, resultBadRecordLength, false},
        {"length 1000", 1, cmath_radian_tag, 1000, resultBadRecordLength, false},
        {"length 0x7FFFFFFF", 1, cmath_radian_tag, 0x7FFFFFFF, resultBadRecordLength, false},
        {"length 0xFFFFFFFF, negative if taken as signed", 1, cmath_radian_tag, 0xFFFFFFFF, resultBadRecordLength,
         false},
    };
    for (const RefusedRecord& refused : cases) {
        SCOPED_TRACE(refused.what);
        recording::reset();
        recording::ObjectLoad in("in", radianRecordOf(1.5, refused.version, refused.tag, refused.length));
        cmath_radian angle{9.0};
        EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_radian(in.get(), &angle), refused.result);
        Lines expected{"readPreamble in " + std::to_string(static_cast<c_Int32>(refused.version)) + " " +
                       std::to_string(refused.tag) + " " + std::to_string(refused.length)};
        if (refused.afterThePayload) expected.push_back("popFront_double in 1.5");
        EXPECT_EQ(log(), expected);
        EXPECT_EQ(angle.angle, refused.afterThePayload ? 1.5 : 9.0);
        EXPECT_EQ(in.readPosition(), refused.afterThePayload ? 24u : encode::preambleSize);
    }
}

TEST_F(Frame, NestedLoadSkipsPayloadBytesTheReaderLeftUnread) {
    const Bytes bytes =
        encode::join({radianRecordOf(1.5, 1, cmath_radian_tag, 24 + 5), Bytes{1, 2, 3, 4, 5}, radianRecordOf(2.5)});
    recording::ObjectLoad in("in", bytes);
    cmath_radian angle{9.0};
    EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_radian(in.get(), &angle), 0);
    EXPECT_EQ(angle.angle, 1.5);
    EXPECT_EQ(in.readPosition(), 29u);
    EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_radian(in.get(), &angle), 0);
    EXPECT_EQ(angle.angle, 2.5);
    EXPECT_EQ(in.readPosition(), 53u);
}

TEST_F(Frame, TwoNestedLoadsReadTwoRecordsInOrder) {
    recording::ObjectLoad in("in", encode::join({radianRecordOf(1.5), radianRecordOf(-0.5)}));
    cmath_radian first{9.0};
    cmath_radian second{9.0};
    EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_radian(in.get(), &first), 0);
    EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_radian(in.get(), &second), 0);
    EXPECT_EQ(first.angle, 1.5);
    EXPECT_EQ(second.angle, -0.5);
    EXPECT_EQ(in.readPosition(), 48u);
}

// ---- the record length check -----------------------------------------------

// A record in the middle of an object: its length may reach the object's end,
// not one byte past it.
TEST_F(Frame, LengthOfARecordInTheMiddleMayReachTheObjectsEnd) {
    for (const std::uint32_t length : {48u, 49u}) {
        SCOPED_TRACE(length);
        recording::ObjectLoad in("in", encode::join({radianRecordOf(1.5, 1, cmath_radian_tag, length), radianRecordOf(2.5)}));
        cmath_radian angle{9.0};
        EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_radian(in.get(), &angle), length == 48u ? 0 : resultBadRecordLength);
        EXPECT_EQ(in.readPosition(), length == 48u ? 48u : encode::preambleSize);
    }
}

TEST_F(Frame, RecordsTheFrameWritesAreReadBackWithoutTrippingTheLengthCheck) {
    recording::ObjectSave out("out", {0xAB, 0xCD});
    const cmath_radian first{1.5};
    const cmath_radian second{-7.25};
    ASSERT_EQ(carca_archiveObjectSave_byValue_cmath_radian(out.get(), &first), 0);
    ASSERT_EQ(carca_archiveObjectSave_byValue_cmath_radian(out.get(), &second), 0);
    recording::ObjectLoad in("in", out.bytes());
    in.get()->readPosition = 2;
    cmath_radian angle{9.0};
    EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_radian(in.get(), &angle), 0);
    EXPECT_EQ(angle.angle, 1.5);
    EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_radian(in.get(), &angle), 0);
    EXPECT_EQ(angle.angle, -7.25);
    EXPECT_EQ(in.readPosition(), 50u);
}

// ---- top-level save and load -------------------------------------------------

TEST_F(Frame, TopLevelSaveAppendsOneObjectAndDestroysItsOwn) {
    recording::ArchiveSave archive("archive");
    const cmath_radian angle{1.5};
    EXPECT_EQ(carca_archiveSave_byValue_cmath_radian(archive.get(), &angle), 0);
    EXPECT_EQ(log(), (Lines{"objectSave.construct save#1", "getSize save#1 0", "writePreamble save#1 1 133",
                            "pushBack_double save#1 1.5", "getBegin save#1", "getSize save#1 24",
                            "appendObject archive save#1", "cleanupExecute 1 -1 0 {0 50 save#1 objectSave.destruct}",
                            "objectSave.destruct save#1"}));
    EXPECT_EQ(archive.objects(), (std::vector<Bytes>{radianRecord}));
}

// The record begins at whatever size construction left the object with.
TEST_F(Frame, TopLevelSaveWritesAfterWhatConstructionLeft) {
    recording::setConstructPrefix({0xEE, 0xEE, 0xEE});
    recording::ArchiveSave archive("archive");
    const cmath_radian angle{1.5};
    EXPECT_EQ(carca_archiveSave_byValue_cmath_radian(archive.get(), &angle), 0);
    ASSERT_EQ(archive.objects().size(), 1u);
    EXPECT_EQ(archive.objects()[0], encode::join({Bytes{0xEE, 0xEE, 0xEE}, radianRecord}));
}

TEST_F(Frame, TopLevelLoadReadsTheFirstRecordOfTheNextObject) {
    recording::ArchiveLoad archive(
        "archive", {encode::join({radianRecordOf(1.5), radianRecordOf(2.5)}), radianRecordOf(3.5)});
    cmath_radian angle{9.0};
    EXPECT_EQ(carca_archiveLoad_byValue_cmath_radian(archive.get(), &angle), 0);
    EXPECT_EQ(log(), (Lines{"objectLoad.construct load#1", "popFrontObject archive load#1",
                            "readPreamble load#1 1 133 24", "popFront_double load#1 1.5",
                            "cleanupExecute 1 -1 0 {0 50 load#1 objectLoad.destruct}", "objectLoad.destruct load#1"}));
    EXPECT_EQ(angle.angle, 1.5);
    // The second record went with its object; the next load takes the next object.
    EXPECT_EQ(carca_archiveLoad_byValue_cmath_radian(archive.get(), &angle), 0);
    EXPECT_EQ(angle.angle, 3.5);
    EXPECT_EQ(archive.remaining(), 0u);
}

// ---- failure handling of the top-level operations ------------------------------

// A failed construction leaves the cleanup run nothing to do; after it the
// object made is listed, and the run destroys it whatever step failed.
TEST_F(Frame, TopLevelSaveThatFailsAppendsNothingAndDestroysItsObject) {
    struct Case {
        const char* function;
        c_Int32 code;
        Lines calls;
    };
    const Case cases[] = {
        {"objectSave.construct", -7, {"objectSave.construct => -7", "cleanupExecute 0 -1 -7"}},
        {"pushBack_double",
         -8,
         {"objectSave.construct save#1", "getSize save#1 0", "writePreamble save#1 1 133",
          "pushBack_double save#1 1.5 => -8", "cleanupExecute 1 -1 -8 {0 50 save#1 objectSave.destruct}",
          "objectSave.destruct save#1"}},
        {"appendObject",
         -10,
         {"objectSave.construct save#1", "getSize save#1 0", "writePreamble save#1 1 133", "pushBack_double save#1 1.5",
          "getBegin save#1", "getSize save#1 24", "appendObject archive save#1 => -10",
          "cleanupExecute 1 -1 -10 {0 50 save#1 objectSave.destruct}", "objectSave.destruct save#1"}},
    };
    const cmath_radian angle{1.5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        recording::reset();
        recording::ArchiveSave archive("archive");
        recording::failNext(c.function, c.code);
        EXPECT_EQ(carca_archiveSave_byValue_cmath_radian(archive.get(), &angle), c.code);
        EXPECT_EQ(log(), c.calls);
        EXPECT_TRUE(archive.objects().empty());
    }
}

// A top-level load that takes no object reads no preamble and leaves the value
// as it was.
TEST_F(Frame, TopLevelLoadThatTakesNoObjectReadsNoPreamble) {
    struct Case {
        const char* what;
        std::vector<Bytes> objects;
        const char* failing;  // or null
        c_Int32 code;
        Lines calls;
    };
    const std::string noMore = std::to_string(carcaResultNoMoreObjects);
    const Case cases[] = {
        {"the construction fails", {radianRecord}, "objectLoad.construct", -11,
         {"objectLoad.construct => -11", "cleanupExecute 0 -1 -11"}},
        {"the pop fails", {radianRecord}, "popFrontObject", -9,
         {"objectLoad.construct load#1", "popFrontObject archive load#1 => -9",
          "cleanupExecute 1 -1 -9 {0 50 load#1 objectLoad.destruct}", "objectLoad.destruct load#1"}},
        {"no object left", {}, nullptr, carcaResultNoMoreObjects,
         {"objectLoad.construct load#1", "popFrontObject archive load#1 => " + noMore,
          "cleanupExecute 1 -1 " + noMore + " {0 50 load#1 objectLoad.destruct}", "objectLoad.destruct load#1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recording::reset();
        recording::ArchiveLoad archive("archive", c.objects);
        if (c.failing != nullptr) recording::failNext(c.failing, c.code);
        cmath_radian angle{9.0};
        EXPECT_EQ(carca_archiveLoad_byValue_cmath_radian(archive.get(), &angle), c.code);
        EXPECT_EQ(log(), c.calls);
        EXPECT_EQ(archive.remaining(), c.objects.size());
        EXPECT_EQ(angle.angle, 9.0);
    }
}

// The object is taken out and destroyed although its record is refused.
TEST_F(Frame, TopLevelLoadOfARefusedRecordStillConsumesTheObject) {
    recording::ArchiveLoad archive("archive", {radianRecordOf(1.5, 1, cmath_vect1_tag), radianRecordOf(2.5)});
    cmath_radian angle{9.0};
    EXPECT_EQ(carca_archiveLoad_byValue_cmath_radian(archive.get(), &angle), resultWrongTag);
    EXPECT_EQ(Lines(log().end() - 2, log().end()),
              (Lines{"cleanupExecute 1 -1 " + std::to_string(resultWrongTag) + " {0 50 load#1 objectLoad.destruct}",
                     "objectLoad.destruct load#1"}));
    EXPECT_EQ(angle.angle, 9.0);
    EXPECT_EQ(archive.remaining(), 1u);
}

// What the cleanup run leaves in the result is what the operation returns.
TEST_F(Frame, TopLevelOperationsReturnTheResultAsTheCleanupRunLeftIt) {
    struct Case {
        const char* what;
        c_Int32 overridden;  // what the run stores into the result, or 0
        c_Int32 destructorFailure;  // or 0
        c_Int32 expected;
    };
    const Case cases[] = {
        {"the run sets a success code", 42, 0, 42},
        {"the run sets a failure code", -77, 0, -77},
        {"the destructor fails", 0, -55, -55},
    };
    const cmath_radian angle{1.5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recording::reset();
        recording::ArchiveSave archive("archive");
        if (c.overridden != 0) recording::overrideCleanupResult(c.overridden);
        if (c.destructorFailure != 0) recording::failNext("objectSave.destruct", c.destructorFailure);
        EXPECT_EQ(carca_archiveSave_byValue_cmath_radian(archive.get(), &angle), c.expected);
        EXPECT_EQ(archive.objects().size(), 1u);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recording::reset();
        recording::ArchiveLoad archive("archive", {radianRecord});
        if (c.overridden != 0) recording::overrideCleanupResult(c.overridden);
        if (c.destructorFailure != 0) recording::failNext("objectLoad.destruct", c.destructorFailure);
        cmath_radian loaded{9.0};
        EXPECT_EQ(carca_archiveLoad_byValue_cmath_radian(archive.get(), &loaded), c.expected);
        EXPECT_EQ(loaded.angle, 1.5);
    }
    recording::reset();  // releases what the failed destructor left
}

TEST_F(Frame, TopLevelSaveIgnoresTheCleanupRunsOwnReturnValue) {
    recording::ArchiveSave archive("archive");
    recording::failNext("cleanupExecute", -66);
    const cmath_radian angle{1.5};
    EXPECT_EQ(carca_archiveSave_byValue_cmath_radian(archive.get(), &angle), 0);
    EXPECT_EQ(archive.objects().size(), 1u);
    // The run that failed destroyed nothing; the object it held was emptied by
    // the append, so only the double's record of it is left.
    EXPECT_EQ(recording::liveObjects(), objectsBefore_ + 1);
    recording::reset();
}

// Each operation returns the result of its last step; earlier non-negative
// results are dropped.
TEST_F(Frame, OperationsReturnTheResultOfTheirLastStep) {
    struct Case {
        const char* what;
        const char* function;
        int occurrence;
        c_Int32 code;
        c_Int32 expected;
        std::function<c_Int32()> run;
    };
    const cmath_radian angle{1.5};
    cmath_radian loaded{0.0};
    auto nestedSave = [&] {
        recording::ObjectSave out("out");
        return carca_archiveObjectSave_byValue_cmath_radian(out.get(), &angle);
    };
    auto nestedLoad = [&] {
        recording::ObjectLoad in("in", radianRecord);
        return carca_archiveObjectLoad_byValue_cmath_radian(in.get(), &loaded);
    };
    auto topSave = [&] {
        recording::ArchiveSave archive("archive");
        return carca_archiveSave_byValue_cmath_radian(archive.get(), &angle);
    };
    auto topLoad = [&] {
        recording::ArchiveLoad archive("archive", {radianRecord});
        return carca_archiveLoad_byValue_cmath_radian(archive.get(), &loaded);
    };
    const Case cases[] = {
        {"nested save: the field writer's code is dropped", "pushBack_double", 1, 5, 0, nestedSave},
        {"nested save: the last getSize's code is returned", "getSize", 2, 6, 6, nestedSave},
        {"nested load: the preamble's code is dropped", "readPreamble", 1, 5, 0, nestedLoad},
        {"nested load: the field reader's code is returned", "popFront_double", 1, 7, 7, nestedLoad},
        {"top-level save: the nested save's code is dropped", "getSize", 2, 6, 0, topSave},
        {"top-level save: the append's code is returned", "appendObject", 1, 3, 3, topSave},
        {"top-level load: the pop's code is dropped", "popFrontObject", 1, 4, 0, topLoad},
        {"top-level load: the field reader's code is returned", "popFront_double", 1, 7, 7, topLoad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recording::reset();
        recording::succeedNextWith(c.function, c.code, c.occurrence);
        EXPECT_EQ(c.run(), c.expected);
    }
}

// ---- values come back with their bits ---------------------------------------------

TEST_F(Frame, AnglesRoundTripBitForBit) {
    const std::uint64_t patterns[] = {
        0x7FF8000000000001,  // quiet NaN with a payload
        0x7FF0000000000001,  // signalling NaN
        0xFFF80000DEADBEEF,  // negative NaN with a payload
        0x8000000000000000,  // -0
        0x7FF0000000000000,  // +infinity
        0xFFF0000000000000,  // -infinity
        0x0000000000000001,  // the smallest subnormal
        0x800FFFFFFFFFFFFF,  // the largest negative subnormal
        0x7FEFFFFFFFFFFFFF,  // the largest finite
    };
    for (const std::uint64_t pattern : patterns) {
        SCOPED_TRACE(testing::Message() << std::hex << pattern);
        recording::reset();
        const cmath_radian angle{std::bit_cast<double>(pattern)};
        recording::ArchiveSave saved("archive");
        ASSERT_EQ(carca_archiveSave_byValue_cmath_radian(saved.get(), &angle), 0);
        ASSERT_EQ(saved.objects().size(), 1u);
        EXPECT_EQ(saved.objects()[0], radianRecordOf(std::bit_cast<double>(pattern)));
        recording::ArchiveLoad archive("archive", saved.objects());
        cmath_radian loaded{1.0};
        ASSERT_EQ(carca_archiveLoad_byValue_cmath_radian(archive.get(), &loaded), 0);
        EXPECT_EQ(bits(loaded.angle), pattern);
    }
}

}  // namespace
