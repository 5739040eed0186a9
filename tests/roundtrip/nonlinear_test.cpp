// The four non-linear transforms through the real platform services and an
// archive file: every archived member comes back bit for bit, lists of up to
// 1000 elements included, and a loaded value saves to the same bytes again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "zelarmt.h"
#include "support/samples.hpp"
#include "support/roundtrip.hpp"
#include "zelnlxf.h"

namespace {

using namespace roundtrip;

// The members that belong to the non-linear transform service: a load leaves
// them as they were.
template <class T>
void markServiceMembers(T& value, std::uint64_t seed) {
    value.leading = 0x5EED000000000000ull + seed;
    fill(value.unarchived, 6, seed + 100);
}

// ---- each transform: a sample value, a load target, the comparison ---------------
// make(seed, n) gives a value whose every archived member is set from seed
// (n sizes its lists); target(seed) a value in another state to load into.

template <class T>
struct Transform;

// What every row shares: the operations, the list lengths of the samples, a
// target made like a sample from seed + 1000 with lists of `targetSize`
// (another length than the samples', so that a load resizes them), and the
// release of the service's lists.
template <class T, c_Int32 targetSize>
struct TransformRow : zelarmt::Traits<T> {
    static std::vector<c_Int32> sizes() {
        if constexpr (samples::hasLists<T>) return {0, 1, 7, 1000};
        return {0};
    }
    static T target(std::uint64_t seed) { return Transform<T>::make(seed + 1000, targetSize); }
    static void release(T& value) {
        if constexpr (std::is_same_v<T, cmath_xformPoly>) {
            EXPECT_EQ(cmath_xformPoly_destroy(&value), 0);
        } else if constexpr (std::is_same_v<T, cmath_xformDeform>) {
            EXPECT_EQ(cmath_xformDeform_destroy(&value), 0);
        } else {
            (void)value;
        }
    }
};

template <>
struct Transform<cmath_xformPerspective> : TransformRow<cmath_xformPerspective, 0> {
    static cmath_xformPerspective make(std::uint64_t seed, c_Int32) {
        cmath_xformPerspective value;
        EXPECT_EQ(cmath_xformPerspective_construct(&value), 0);
        fillDoubles(value.linear, seed);
        fillDoubles(value.matrix3, seed + 6);
        markServiceMembers(value, seed);
        return value;
    }
};

template <>
struct Transform<cmath_xformPolar> : TransformRow<cmath_xformPolar, 0> {
    static cmath_xformPolar make(std::uint64_t seed, c_Int32) {
        cmath_xformPolar value{};
        fillDoubles(value.linear, seed);
        double* numbers[] = {&value.number1, &value.number2, &value.number3,  &value.number4,
                             &value.number5, &value.number6, &value.number7,  &value.number8,
                             &value.number9, &value.number10, &value.number11, &value.number12};
        for (std::size_t i = 0; i < std::size(numbers); ++i) *numbers[i] = special(seed + 6 + i);
        // Booleans keep every 32-bit value, not only 0 and 1.
        value.flag1 = static_cast<c_Bool>(seed % 3);
        value.flag2 = -1;
        value.flag3 = INT32_MIN;
        value.flag4 = static_cast<c_Bool>(seed + 2);
        markServiceMembers(value, seed);
        return value;
    }
};

template <>
struct Transform<cmath_xformPoly> : TransformRow<cmath_xformPoly, 3> {
    static cmath_xformPoly make(std::uint64_t seed, c_Int32 n) {
        cmath_xformPoly value;
        EXPECT_EQ(cmath_xformPoly_construct(&value, n), 0);
        fillDoubles(value.linear, seed);
        fillDoubles(value.linear2, seed + 6);
        fillDoubles(value.linear3, seed + 12);
        fill(value.numberList, static_cast<std::size_t>(n), seed + 18);
        value.integer1 = INT32_MIN;
        value.integer2 = -1;
        value.integer3 = INT32_MAX;
        value.integer4 = static_cast<c_Int32>(seed);
        value.integer5 = 0x01020304;
        value.flag1 = 2;
        value.flag2 = -7;
        markServiceMembers(value, seed);
        return value;
    }
};

template <>
struct Transform<cmath_xformDeform> : TransformRow<cmath_xformDeform, 5> {
    static cmath_xformDeform make(std::uint64_t seed, c_Int32 n) {
        cmath_xformDeform value;
        EXPECT_EQ(cmath_xformDeform_construct(&value), 0);
        const auto count = static_cast<std::size_t>(n);
        std::vector<cmath_vect> vectors(count);
        fill(vectors.data(), count, seed);
        EXPECT_EQ(cmath_xformDeform_init(&value, vectors.data(), n, special(seed + 1)), 0);
        fillDoubles(value.linear, seed + 2);
        std::uint64_t next = seed + 2 * count + 8;
        for (cmath_vect* list : {value.vectorList1, value.vectorList2, value.vectorList4}) {
            fill(list, count, next);
            next += 2 * count;
        }
        for (std::size_t i = 0; i < count; ++i) value.flagList[i] = static_cast<c_Bool>(i * 0x01000193u);
        fill(value.numberList1, count, next);
        fill(value.numberList2, count, next + count);
        fill(value.inlineNumbers, 12, next + 2 * count);
        for (std::size_t r = 0; r < count + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) fill(value.matrixRows[r], count, next + r * count);
        value.flag = -2;
        markServiceMembers(value, seed);
        return value;
    }
};

// ---- archives and files ----------------------------------------------------------

std::vector<char> fileBytes(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return {};
    std::vector<char> bytes(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in) bytes.clear();
    return bytes;
}

// Top-level saves of the values, in order, written to `path`.
template <class T>
void saveToFile(const std::vector<T>& values, const std::string& path) {
    carca_archiveSave* archive = nullptr;
    ASSERT_GE(carca_archiveSave_create(&archive), 0);
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_GE(Transform<T>::topSave(archive, &values[i]), 0) << i;
    EXPECT_GE(carca_archiveSave_writeFile(archive, path.c_str()), 0);
    carca_archiveSave_destroy(archive);
}

// As many top-level loads from the file at `path`, in a new archive load, each
// into a target of its own.
template <class T>
std::vector<T> loadFromFile(std::size_t count, const std::string& path) {
    std::vector<T> loaded;
    carca_archiveLoad* archive = nullptr;
    EXPECT_GE(carca_archiveLoad_openFile(path.c_str(), &archive), 0);
    if (archive == nullptr) return loaded;
    for (std::size_t i = 0; i < count; ++i) {
        loaded.push_back(Transform<T>::target(i));
        EXPECT_GE(Transform<T>::topLoad(archive, &loaded.back()), 0) << i;
    }
    std::uint32_t remaining = 1;
    EXPECT_GE(carca_archiveLoad_remainingObjects(archive, &remaining), 0);
    EXPECT_EQ(remaining, 0u);
    carca_archiveLoad_destroy(archive);
    return loaded;
}

template <class T>
class NonlinearRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        std::uint64_t seed = 0;
        for (c_Int32 n : Transform<T>::sizes()) {
            for (int copy = 0; copy < 2; ++copy) saved.push_back(Transform<T>::make(seed += 37, n));
        }
    }
    void TearDown() override {
        for (T& value : saved) Transform<T>::release(value);
    }
    std::vector<T> saved;
    ScratchFolder folder;
};

TYPED_TEST_SUITE(NonlinearRoundTrip, samples::Types<samples::Nonlinear>, samples::TypeNames);

TYPED_TEST(NonlinearRoundTrip, ThroughAFileBitForBit) {
    using T = TypeParam;
    const std::string path = this->folder.file("transforms.zar");
    saveToFile(this->saved, path);
    std::vector<T> loaded = loadFromFile<T>(this->saved.size(), path);
    ASSERT_EQ(loaded.size(), this->saved.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(samples::sameArchived(loaded[i], this->saved[i]));
        // The members of the service are those of the target before the load.
        T target = Transform<T>::target(i);
        EXPECT_TRUE(samples::sameServiceMembers(loaded[i], target));
        Transform<T>::release(target);
        Transform<T>::release(loaded[i]);
    }
}

TYPED_TEST(NonlinearRoundTrip, LoadedValuesSaveToTheSameFileBytes) {
    using T = TypeParam;
    const std::string first = this->folder.file("first.zar");
    const std::string second = this->folder.file("second.zar");
    saveToFile(this->saved, first);
    std::vector<T> loaded = loadFromFile<T>(this->saved.size(), first);
    saveToFile(loaded, second);
    const std::vector<char> firstBytes = fileBytes(first);
    EXPECT_FALSE(firstBytes.empty());
    EXPECT_TRUE(firstBytes == fileBytes(second));
    for (T& value : loaded) Transform<T>::release(value);
}

// One archive object of the caller's holding records of every transform back
// to back: each is read in turn, and the last leaves the read position at the
// object's end.
TEST(NonlinearRoundTripMixed, NestedRecordsOfEveryTransformInOneObject) {
    auto perspective = Transform<cmath_xformPerspective>::make(1, 0);
    auto poly = Transform<cmath_xformPoly>::make(2, 4);
    auto polar = Transform<cmath_xformPolar>::make(3, 0);
    auto deform = Transform<cmath_xformDeform>::make(4, 3);

    auto deformBack = Transform<cmath_xformDeform>::target(0);
    auto perspectiveBack = Transform<cmath_xformPerspective>::target(0);
    auto polarBack = Transform<cmath_xformPolar>::target(0);
    auto polyBack = Transform<cmath_xformPoly>::target(0);
    inOneObject(
        [&](carca_archiveObjectSave* object) {
            EXPECT_GE(Transform<cmath_xformDeform>::nestedSave(object, &deform), 0);
            EXPECT_GE(Transform<cmath_xformPerspective>::nestedSave(object, &perspective), 0);
            EXPECT_GE(Transform<cmath_xformPolar>::nestedSave(object, &polar), 0);
            EXPECT_GE(Transform<cmath_xformPoly>::nestedSave(object, &poly), 0);
        },
        [&](carca_archiveObjectLoad* object) {
            EXPECT_GE(Transform<cmath_xformDeform>::nestedLoad(object, &deformBack), 0);
            EXPECT_GE(Transform<cmath_xformPerspective>::nestedLoad(object, &perspectiveBack), 0);
            EXPECT_GE(Transform<cmath_xformPolar>::nestedLoad(object, &polarBack), 0);
            EXPECT_GE(Transform<cmath_xformPoly>::nestedLoad(object, &polyBack), 0);
            EXPECT_EQ(object->readPosition, object->size);
        });
    EXPECT_TRUE(samples::sameArchived(deformBack, deform));
    EXPECT_TRUE(samples::sameArchived(perspectiveBack, perspective));
    EXPECT_TRUE(samples::sameArchived(polarBack, polar));
    EXPECT_TRUE(samples::sameArchived(polyBack, poly));
    for (auto* value : {&deform, &deformBack}) Transform<cmath_xformDeform>::release(*value);
    for (auto* value : {&poly, &polyBack}) Transform<cmath_xformPoly>::release(*value);
}

// A record of 16 MiB or more needs all four bytes of its length: a
// polynomial transform of 2^21 numbers. Made once and read back from the
// object save's own bytes, so that the test holds the value, the object and
// the loaded value and nothing more.
TEST(NonlinearRoundTripLarge, ARecordPast16MiBHoldsItsWholeLengthAndLoadsBack) {
    constexpr c_Int32 count = 1 << 21;
    auto poly = Transform<cmath_xformPoly>::make(5, count);
    auto back = Transform<cmath_xformPoly>::target(0);
    carca_archiveObjectSave object;
    ASSERT_GE(carca_archiveObjectSave_construct(&object), 0);
    ASSERT_GE(Transform<cmath_xformPoly>::nestedSave(&object, &poly), 0);
    // As docs/records.md gives it: 12 + 1 + 48 + 12 + 8 x count + 12 + 4 +
    // 48 + 4 + 48, 16 MiB + 189 bytes.
    const std::uint32_t length = 12 + 1 + 48 + 12 + 8 * static_cast<std::uint32_t>(count) + 12 + 4 + 48 + 4 + 48;
    ASSERT_EQ(static_cast<std::uint32_t>(object.vector.size), length);
    const c_UInt8* lengthBytes = object.vector.begin + 4;
    EXPECT_EQ(lengthBytes[0], static_cast<c_UInt8>(length));
    EXPECT_EQ(lengthBytes[1], static_cast<c_UInt8>(length >> 8));
    EXPECT_EQ(lengthBytes[2], static_cast<c_UInt8>(length >> 16));
    EXPECT_EQ(lengthBytes[3], 0x01);
    carca_archiveObjectLoad in;
    ASSERT_GE(carca_archiveObjectLoad_construct(&in), 0);
    in.bytes = object.vector.begin;
    in.size = static_cast<std::uint64_t>(object.vector.size);
    EXPECT_GE(Transform<cmath_xformPoly>::nestedLoad(&in, &back), 0);
    EXPECT_EQ(in.readPosition, in.size);
    in.bytes = nullptr;  // the object save's
    EXPECT_GE(carca_archiveObjectLoad_destruct(&in), 0);
    EXPECT_GE(carca_archiveObjectSave_destruct(&object), 0);
    EXPECT_TRUE(samples::sameArchived(back, poly));
    Transform<cmath_xformPoly>::release(poly);
    Transform<cmath_xformPoly>::release(back);
}

}  // namespace
