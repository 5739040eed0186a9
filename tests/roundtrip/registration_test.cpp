// The registration the library makes when it is loaded, through the real
// archive service: a perspective transform is built by the service itself
// from a record, by its type tag, with the library's field reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "zelarmt.h"
#include "zelnlxf.h"

namespace {

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A perspective transform whose archived doubles all differ, NaNs, -0 and a
// subnormal among them.
cmath_xformPerspective sample(double base) {
    cmath_xformPerspective value;
    EXPECT_EQ(cmath_xformPerspective_construct(&value), 0);
    const std::uint64_t nanBits = 0x7FF4000000000123ull;
    double nan;
    std::memcpy(&nan, &nanBits, sizeof nan);
    value.linear = {{base, -0.0}, {{{nan, 5e-324}, {base + 1, base + 2}}}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) value.matrix3.element[r][c] = base * 10 + r * 3 + c;
    value.matrix3.element[2][1] = -nan;
    return value;
}

// An archive load over the objects of `save`, which it destroys.
carca_archiveLoad* reopen(carca_archiveSave* save) {
    void* bytes = nullptr;
    std::uint64_t size = 0;
    EXPECT_GE(carca_archiveSave_toBuffer(save, &bytes, &size), 0);
    carca_archiveSave_destroy(save);
    carca_archiveLoad* load = nullptr;
    EXPECT_GE(carca_archiveLoad_openBuffer(bytes, size, &load), 0);
    csys_memory_free_internal(&bytes);
    return load;
}

std::uint32_t remaining(const carca_archiveLoad* load) {
    std::uint32_t count = 0;
    EXPECT_GE(carca_archiveLoad_remainingObjects(load, &count), 0);
    return count;
}

TEST(Registration, TheArchiveServiceBuildsPerspectiveTransformsByTheirTag) {
    const std::vector<cmath_xformPerspective> saved{sample(1), sample(-2), sample(0.25)};
    carca_archiveSave* save = nullptr;
    ASSERT_GE(carca_archiveSave_create(&save), 0);
    for (const auto& value : saved) ASSERT_GE(carca_archiveSave_byValue_cmath_xformPerspective(save, &value), 0);
    carca_archiveLoad* load = reopen(save);
    ASSERT_NE(load, nullptr);

    // The service constructs the value, then the field reader fills it: the
    // members of the non-linear service are those of a constructed value.
    cmath_xformPerspective constructed;
    ASSERT_EQ(cmath_xformPerspective_construct(&constructed), 0);
    for (const auto& expected : saved) {
        cmath_xformPerspective* value = nullptr;
        ASSERT_GE(carca_archiveLoad_popFrontRegistered(load, cmath_xformPerspective_tag, &value), 0);
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(sameBits(value->linear, expected.linear));
        EXPECT_TRUE(sameBits(value->matrix3, expected.matrix3));
        EXPECT_EQ(value->leading, constructed.leading);
        EXPECT_TRUE(sameBits(value->unarchived, constructed.unarchived));
        carca_registeredValue_release(value);
    }
    EXPECT_EQ(remaining(load), 0u);
    carca_archiveLoad_destroy(load);
}

// Failures of the library's field reader reach the caller of the archive
// service unchanged, with no value and nothing left to release.
TEST(Registration, FieldReaderFailuresComeBackThroughTheArchiveService) {
    carca_archiveSave* save = nullptr;
    ASSERT_GE(carca_archiveSave_create(&save), 0);
    const double one = 1.0;
    for (const c_UInt8 format : {c_UInt8{1}, c_UInt8{0}}) {
        // Preamble, format byte and one double: the rest of the payload is
        // missing. With format 1 the reader stops at the format byte.
        carca_archiveObjectSave object;
        ASSERT_GE(carca_archiveObjectSave_construct(&object), 0);
        ASSERT_GE(carca_archiveObjectSave_writePreamble(&object, 1, cmath_xformPerspective_tag), 0);
        ASSERT_GE(carca_archiveObjectSave_pushBack_c_UInt8(&object, &format), 0);
        ASSERT_GE(carca_archiveObjectSave_pushBack_double(&object, &one), 0);
        ASSERT_GE(carca_archiveSave_appendObject(save, &object), 0);
        carca_archiveObjectSave_destruct(&object);
    }
    carca_archiveLoad* load = reopen(save);
    ASSERT_NE(load, nullptr);

    cmath_xformPerspective* value = nullptr;
    EXPECT_EQ(carca_archiveLoad_popFrontRegistered(load, cmath_xformPerspective_tag, &value), resultUnsupportedFormat);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(remaining(load), 1u);
    EXPECT_EQ(carca_archiveLoad_popFrontRegistered(load, cmath_xformPerspective_tag, &value), carcaResultReadPastEnd);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(remaining(load), 0u);
    carca_archiveLoad_destroy(load);
}

}  // namespace
