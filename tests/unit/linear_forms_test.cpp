// Each linear type's archive form, worked out by hand in linear_types.hpp,
// checked through all six operations: the exact primitive calls and bytes on
// save, and the value read back field by field on load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/leak_check.hpp"
#include "linear_types.hpp"

namespace {

using namespace linear;
using recording::log;

// The base fixture resets the recording before each test body, so a test can compare the whole of
// log() and expect its first constructed object to be numbered 1. The base also checks afterwards
// that the operation left no object or block behind.
class LinearForms : public LeakCheck<testing::TestWithParam<LinearType>> {
protected:
    const LinearType& type() const { return GetParam(); }
    std::string tag() const { return std::to_string(type().tag); }
    std::string length() const { return std::to_string(type().recordLength); }
};

// The object starts with one byte, 0x5A, so a writer that overwrote or cleared earlier contents
// would fail the byte comparison.
TEST_P(LinearForms, FieldWriterAppendsThePayload) {
    recording::ObjectSave out("out", {0x5A});
    EXPECT_EQ(type().operations.fieldWrite(out.get(), type().sample), 0);
    EXPECT_EQ(log(), writeLines(type(), "out"));
    EXPECT_EQ(out.bytes(), recording::encode::join({Bytes{0x5A}, payloadBytes(type())}));
}

// The preamble is written before the payload's size is known. The closing getBegin and getSize
// calls give the start and end from which the length is filled in, which the log does not show but
// the byte comparison does. For matrix1 that is 16 + 9 = 25.
TEST_P(LinearForms, NestedSaveWrapsThePayloadInARecordOfTheTypesTag) {
    recording::ObjectSave out("out");
    EXPECT_EQ(type().operations.nestedSave(out.get(), type().sample), 0);
    EXPECT_EQ(log(), (Lines{"getSize out 0", "writePreamble out 1 " + tag()} + writeLines(type(), "out") +
                         Lines{"getBegin out", "getSize out " + length()}));
    EXPECT_EQ(out.bytes(), recordBytes(type()));
}

// The record is built in a temporary object that must be appended before the cleanup run destroys
// it. That run happens on success too, with result 0 and the object's destructor as its one entry.
TEST_P(LinearForms, TopLevelSaveAppendsTheRecordAsOneObject) {
    recording::ArchiveSave archive("archive");
    EXPECT_EQ(type().operations.topLevelSave(archive.get(), type().sample), 0);
    EXPECT_EQ(log(), (Lines{"objectSave.construct save#1", "getSize save#1 0", "writePreamble save#1 1 " + tag()} +
                         writeLines(type(), "save#1") +
                         Lines{"getBegin save#1", "getSize save#1 " + length(), "appendObject archive save#1",
                               "cleanupExecute 1 -1 0 {0 50 save#1 objectSave.destruct}",
                               "objectSave.destruct save#1"}));
    EXPECT_EQ(archive.objects(), std::vector<Bytes>{recordBytes(type())});
}

// The previous values (-1000, -1001 and so on) occur in no sample, so a field left unread shows
// up. Reads follow archive order, not memory order: xformLinear1 reads 2.5, then 7, and must end
// as {7, 2.5}.
TEST_P(LinearForms, FieldReaderReadsThePayloadIntoEachField) {
    recording::ObjectLoad in("in", payloadBytes(type()));
    Memory value = previous(type());
    EXPECT_EQ(type().operations.fieldRead(in.get(), value), 0);
    EXPECT_EQ(log(), readLines(type(), "in"));
    EXPECT_EQ(value, type().sample);
    EXPECT_EQ(in.readPosition(), payloadBytes(type()).size());
}

// The final position covers preamble and payload together, for vect 16 + 2 * 8 = 32.
TEST_P(LinearForms, NestedLoadReadsTheRecord) {
    recording::ObjectLoad in("in", recordBytes(type()));
    Memory value = previous(type());
    EXPECT_EQ(type().operations.nestedLoad(in.get(), value), 0);
    EXPECT_EQ(log(), (Lines{"readPreamble in 1 " + tag() + " " + length()} + readLines(type(), "in")));
    EXPECT_EQ(value, type().sample);
    EXPECT_EQ(in.readPosition(), type().recordLength);
}

// The object load is constructed first because the pop fills it, and it is destroyed only after
// the last payload read.
TEST_P(LinearForms, TopLevelLoadReadsTheRecordOfTheNextObject) {
    recording::ArchiveLoad archive("archive", {recordBytes(type())});
    Memory value = previous(type());
    EXPECT_EQ(type().operations.topLevelLoad(archive.get(), value), 0);
    EXPECT_EQ(log(), (Lines{"objectLoad.construct load#1", "popFrontObject archive load#1",
                           "readPreamble load#1 1 " + tag() + " " + length()} +
                         readLines(type(), "load#1") +
                         Lines{"cleanupExecute 1 -1 0 {0 50 load#1 objectLoad.destruct}", "objectLoad.destruct load#1"}));
    EXPECT_EQ(value, type().sample);
}

// What the top-level save writes, the top-level load reads back.
TEST_P(LinearForms, TopLevelSaveAndLoadRoundTrip) {
    recording::ArchiveSave saved("archive");
    ASSERT_EQ(type().operations.topLevelSave(saved.get(), type().sample), 0);
    recording::ArchiveLoad archive("archive", saved.objects());
    Memory value = previous(type());
    EXPECT_EQ(type().operations.topLevelLoad(archive.get(), value), 0);
    EXPECT_EQ(value, type().sample);
}

// The parameterised tests cover only the rows of types(), so a listed type without a row would go
// untested. The comparison also fails on a different order or a repeated row.
TEST(LinearTable, HasOneRowForEveryLinearTypeOfTheList) {
    std::vector<std::string> rows;
    for (const LinearType& t : types()) rows.push_back(t.name);
    EXPECT_EQ(rows, listedNames());
}

// The row name becomes part of the test name, so it must be unique and hold only characters that
// googletest accepts.
INSTANTIATE_TEST_SUITE_P(AllTypes, LinearForms, testing::ValuesIn(types()),
                         [](const testing::TestParamInfo<LinearType>& info) { return info.param.name; });

// A transform's payload is its members' payloads back to back, with no
// preamble between them: the planar one vector first, the other two matrix
// first.
TEST(LinearTransformPayloads, AreTheirMembersPayloadsBackToBack) {
    struct Case {
        const char* transform;
        const char* first;
        const char* second;
        std::size_t firstAt;  // index of the first member's doubles in the transform's memory
        std::size_t secondAt;
    };
    // For xform3Linear, matrix3 takes the nine doubles from index 3 (1 to 9) and vect3 the three
    // from index 0 (10, 11, 12).
    const Case cases[] = {
        {"xformLinear", "vect", "matrix", 0, 2},
        {"xform3Linear", "matrix3", "vect3", 3, 0},
        {"xformLinear1", "matrix1", "vect1", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        const LinearType& transform = type(c.transform);
        const LinearType& first = type(c.first);
        const LinearType& second = type(c.second);
        const Memory& sample = transform.sample;
        // Each slice must hold exactly the member type's number of doubles, because callSave
        // aborts on any other size.
        const Memory firstValue(sample.begin() + static_cast<std::ptrdiff_t>(c.firstAt),
                                sample.begin() + static_cast<std::ptrdiff_t>(c.firstAt + first.doubles));
        const Memory secondValue(sample.begin() + static_cast<std::ptrdiff_t>(c.secondAt),
                                 sample.begin() + static_cast<std::ptrdiff_t>(c.secondAt + second.doubles));
        recording::ObjectSave whole("whole");
        recording::ObjectSave parts("parts");
        ASSERT_EQ(transform.operations.fieldWrite(whole.get(), sample), 0);
        ASSERT_EQ(first.operations.fieldWrite(parts.get(), firstValue), 0);
        ASSERT_EQ(second.operations.fieldWrite(parts.get(), secondValue), 0);
        // Equality rules out a preamble, a gap or swapped members. For xform3Linear both sides
        // hold 9 * 9 + 3 * 8 = 105 bytes.
        EXPECT_EQ(whole.bytes(), parts.bytes());
    }
}

}  // namespace
