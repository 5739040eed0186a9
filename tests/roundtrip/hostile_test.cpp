// Hostile records through the real platform services: records written by hand
// with the archive service's primitives, following the documented layout
// (preamble, payload, the record length patched into bytes 4 to 7), whose
// counts or lengths promise more than the archive object holds, and null
// arguments. Each is refused with the library's code before any block is
// sized from it; the value is left as the header says, and can still be saved
// and destroyed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/samples.hpp"
#include "support/roundtrip.hpp"
#include "zelarmt.h"
#include "zelnlxf.h"

namespace {

using namespace roundtrip;

void doubles(carca_archiveObjectSave* object, int count, double value = 0.5) {
    for (int i = 0; i < count; ++i) ASSERT_GE(carca_archiveObjectSave_pushBack_double(object, &value), 0);
}
void int32(carca_archiveObjectSave* object, c_Int32 value) {
    ASSERT_GE(carca_archiveObjectSave_pushBack_c_Int32(object, &value), 0);
}
void boolean(carca_archiveObjectSave* object, c_Bool value) {
    ASSERT_GE(carca_archiveObjectSave_pushBack_c_Bool(object, &value), 0);
}

// A preamble at the object's end; `patch` then puts `length`, or the bytes
// appended since, into the record's bytes 4 to 7.
class Record {
public:
    Record(carca_archiveObjectSave* object, c_Int32 tag) : object_(object) {
        EXPECT_GE(cstd_vector8_getSize(&object->vector, &start_), 0);
        EXPECT_GE(carca_archiveObjectSave_writePreamble(object, 1, tag), 0);
        const c_UInt8 format = 0;
        if (tag >= cmath_xformPerspective_tag) {
            EXPECT_GE(carca_archiveObjectSave_pushBack_c_UInt8(object, &format), 0);
        }
    }
    void patch(std::uint64_t length = UINT64_MAX) {
        c_Int32 end = 0;
        c_UInt8* bytes = nullptr;
        EXPECT_GE(cstd_vector8_getSize(&object_->vector, &end), 0);
        EXPECT_GE(cstd_vector8_getBegin(&object_->vector, &bytes), 0);
        const auto value = static_cast<std::uint32_t>(length == UINT64_MAX ? std::uint64_t(end - start_) : length);
        for (int i = 0; i < 4; ++i) bytes[start_ + 4 + i] = static_cast<c_UInt8>(value >> (8 * i));
    }

private:
    carca_archiveObjectSave* object_;
    c_Int32 start_ = 0;
};

// The value a refused or failed load left is saved by every saving function
// of its type and destroyed; sanitizers and valgrind see any read outside it.
template <class T>
void expectSavedAndDestroyed(T& value, c_Int32 (*destroy)(T*)) {
    using Ops = zelarmt::Traits<T>;
    carca_archiveSave* archive = nullptr;
    ASSERT_GE(carca_archiveSave_create(&archive), 0);
    EXPECT_GE(Ops::topSave(archive, &value), 0);
    carca_archiveSave_destroy(archive);
    carca_archiveObjectSave out;
    ASSERT_GE(carca_archiveObjectSave_construct(&out), 0);
    EXPECT_GE(Ops::nestedSave(&out, &value), 0);
    EXPECT_GE(Ops::fieldSave(&out, &value), 0);
    carca_archiveObjectSave_destruct(&out);
    EXPECT_EQ(destroy(&value), 0);
}

// 12 bytes of preamble, the format byte, six doubles of `linear` and three
// integers: 73 bytes, the last of them a count of 2^31 - 1.
TEST(Hostile, PolynomialCountPastTheBytesOfItsRecord) {
    cmath_xformPoly value;
    ASSERT_EQ(cmath_xformPoly_construct(&value, 2), 0);
    double* numbers = value.numberList;
    inOneObject(
        [](carca_archiveObjectSave* object) {
            Record record(object, cmath_xformPoly_tag);
            doubles(object, 6);
            int32(object, 1);
            int32(object, 2);
            int32(object, INT32_MAX);
            record.patch();
        },
        [&](carca_archiveObjectLoad* in) {
            EXPECT_EQ(in->size, 73u);
            EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_xformPoly(in, &value), resultCountPastEnd);
        });
    EXPECT_EQ(value.count, 2);
    EXPECT_EQ(value.numberList, numbers);
    expectSavedAndDestroyed(value, &cmath_xformPoly_destroy);
}

// Counts of 2^30 with nothing after them, and of 46,000 whose first vector
// list is all there (736 KB) but nothing follows it: the second would have the
// re-initialisation make a matrix of 46,003 x 46,000 doubles.
TEST(Hostile, DeformableCountsPastTheBytesOfTheirRecord) {
    for (const int vectors : {0, 46000}) {
        SCOPED_TRACE(vectors);
        const c_Int32 count = vectors == 0 ? (1 << 30) : vectors;
        cmath_xformDeform value;
        ASSERT_EQ(cmath_xformDeform_construct(&value), 0);
        inOneObject(
            [&](carca_archiveObjectSave* object) {
                Record record(object, cmath_xformDeform_tag);
                doubles(object, 6);
                doubles(object, 1);  // the parameter
                int32(object, count);
                doubles(object, 2 * vectors);
                record.patch();
            },
            [&](carca_archiveObjectLoad* in) {
                EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_xformDeform(in, &value), resultCountPastEnd);
            });
        EXPECT_EQ(value.count, 0);
        EXPECT_NE(value.matrixRows, nullptr);
        expectSavedAndDestroyed(value, &cmath_xformDeform_destroy);
    }
}

// A deformable record whose last boolean is missing fails after the
// re-initialisation; the value it leaves saves and destroys cleanly.
TEST(Hostile, DeformableRecordEndingBeforeItsFlagLeavesASavableValue) {
    constexpr c_Int32 count = 3;
    cmath_xformDeform value;
    ASSERT_EQ(cmath_xformDeform_construct(&value), 0);
    inOneObject(
        [](carca_archiveObjectSave* object) {
            Record record(object, cmath_xformDeform_tag);
            doubles(object, 7);
            int32(object, count);
            doubles(object, 4 * 2 * count);
            for (int i = 0; i < count; ++i) boolean(object, 1);
            doubles(object, 2 * count + 12 + (count + CMATH_XFORMDEFORM_EXTRA_ROWS) * count, 2.5);
            record.patch();
        },
        [&](carca_archiveObjectLoad* in) {
            EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_xformDeform(in, &value), carcaResultReadPastEnd);
        });
    EXPECT_EQ(value.count, count);
    ASSERT_NE(value.matrixRows, nullptr);
    EXPECT_EQ(value.matrixRows[count + CMATH_XFORMDEFORM_EXTRA_ROWS - 1][count - 1], 2.5);
    expectSavedAndDestroyed(value, &cmath_xformDeform_destroy);
}

// Two vector records, 28 bytes each, in a 56-byte object; the first one's
// length reaches past the object's end. Refused before its payload: the vector
// is untouched and the read position stays after the preamble.
TEST(Hostile, RecordLengthPastTheObjectsEnd) {
    for (const std::uint64_t length : {std::uint64_t{57}, std::uint64_t{1000}, std::uint64_t{0xFFFFFFFF}}) {
        SCOPED_TRACE(length);
        inOneObject(
            [&](carca_archiveObjectSave* object) {
                Record first(object, cmath_vect_tag);
                doubles(object, 2, 1.5);
                first.patch(length);
                Record second(object, cmath_vect_tag);
                doubles(object, 2, 2.5);
                second.patch();
            },
            [](carca_archiveObjectLoad* in) {
                EXPECT_EQ(in->size, 56u);
                cmath_vect value{-1, -2};
                EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_vect(in, &value), resultBadRecordLength);
                EXPECT_EQ(value.x, -1);
                EXPECT_EQ(value.y, -2);
                EXPECT_EQ(in->readPosition, 12u);
            });
    }
}

TEST(Hostile, NullArguments) {
    carca_archiveObjectSave out;
    ASSERT_GE(carca_archiveObjectSave_construct(&out), 0);
    cmath_vect value{1, 2};
    EXPECT_EQ(carca_archiveObjectLoad_byValue_cmath_vect(nullptr, &value), resultNullArgument);
    EXPECT_EQ(carca_archiveObjectSave_byValue_cmath_vect(&out, nullptr), resultNullArgument);
    c_Int32 size = -1;
    EXPECT_GE(cstd_vector8_getSize(&out.vector, &size), 0);
    EXPECT_EQ(size, 0);
    carca_archiveObjectSave_destruct(&out);
}

}  // namespace
