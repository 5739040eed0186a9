// Records offered to the wrong type, and payloads cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/leak_check.hpp"
#include "linear_types.hpp"

namespace {

using namespace linear;

class LinearRecords : public LeakCheck<> {};

// Pairs whose payloads could be mistaken for one another: the tag alone tells
// them apart, and a refused value is untouched.
TEST_F(LinearRecords, RecordOfAnotherTypeIsRefusedByTheTag) {
    struct Pair {
        const char* record;
        const char* loadedAs;
    };
    const Pair pairs[] = {
        {"vect", "matrix"},             // 129 against 130
        {"matrix3", "xform3Linear"},    // 132 against 135
        {"matrix1", "xformLinear1"},    // 139 against 140
        {"vect1", "radian"},            // 138 against 133: the same payload form
        {"radian", "vect1"},            // 133 against 138
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(std::string(pair.record) + " offered to " + pair.loadedAs);
        const LinearType& source = type(pair.record);
        const LinearType& target = type(pair.loadedAs);

        recording::reset();
        recording::ObjectLoad in("in", recordBytes(source));
        Memory value = previous(target);
        EXPECT_EQ(target.operations.nestedLoad(in.get(), value), resultWrongTag);
        EXPECT_EQ(recording::log(), (Lines{"readPreamble in 1 " + std::to_string(source.tag) + " " +
                                           std::to_string(source.recordLength)}));
        EXPECT_EQ(value, previous(target));
        EXPECT_EQ(in.readPosition(), recording::encode::preambleSize);

        recording::ArchiveLoad archive("archive", {recordBytes(source)});
        EXPECT_EQ(target.operations.topLevelLoad(archive.get(), value), resultWrongTag);
        EXPECT_EQ(value, previous(target));
    }
}

// An object that ends inside the last double: the archive service's failure
// comes back from that read, the fields before it hold the values read and the
// last one keeps its own.
TEST_F(LinearRecords, PayloadEndingInsideItsLastDoubleFailsAtThatRead) {
    for (const LinearType& t : types()) {
        SCOPED_TRACE(t.name);
        Bytes bytes = payloadBytes(t);
        bytes.pop_back();
        recording::ObjectLoad in("in", bytes);
        Memory value = previous(t);
        EXPECT_EQ(t.operations.fieldRead(in.get(), value), carcaResultReadPastEnd);
        Memory expected = t.sample;
        const double last = t.payload.back().value;
        for (std::size_t slot = 0; slot < expected.size(); ++slot) {
            if (t.sample[slot] == last) expected[slot] = previous(t)[slot];
        }
        EXPECT_EQ(value, expected);
    }
}

}  // namespace
