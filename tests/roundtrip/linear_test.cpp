// The angle and the nine linear types through the real platform services and
// an archive file, bit for bit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "operations.hpp"
#include "roundtrip_support.hpp"
#include "zelarmt.h"

namespace {

using namespace roundtrip;

template <class T>
using Ops = testing_operations::Operations<T>;

template <class T>
class LinearRoundTrip : public ::testing::Test {};

using LinearTypes = ::testing::Types<cmath_radian, cmath_vect, cmath_matrix, cmath_xformLinear, cmath_vect3,
                                     cmath_matrix3, cmath_xform3Linear, cmath_vect1, cmath_matrix1, cmath_xformLinear1>;
TYPED_TEST_SUITE(LinearRoundTrip, LinearTypes);

// Top-level saves of several values, written to a file and read back in a new
// archive load, each into a value that held other bits before.
TYPED_TEST(LinearRoundTrip, TopLevelThroughFile) {
    using T = TypeParam;
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    const std::string path = folder.file("values.zar");
    constexpr std::size_t valueCount = std::size(specialBits);
    T saved[valueCount];
    for (std::size_t i = 0; i < valueCount; ++i) fillDoubles(saved[i], i);

    carca_archiveSave* archive = nullptr;
    ASSERT_GE(carca_archiveSave_create(&archive), 0);
    for (const T& value : saved) ASSERT_GE(Ops<T>::topSave(archive, &value), 0);
    ASSERT_GE(carca_archiveSave_writeFile(archive, path.c_str()), 0);
    carca_archiveSave_destroy(archive);

    carca_archiveLoad* load = nullptr;
    ASSERT_GE(carca_archiveLoad_openFile(path.c_str(), &load), 0);
    for (std::size_t i = 0; i < valueCount; ++i) {
        T loaded;
        fillDoubles(loaded, i + 5);
        ASSERT_GE(Ops<T>::topLoad(load, &loaded), 0) << "value " << i;
        EXPECT_TRUE(sameBits(loaded, saved[i])) << "value " << i;
    }
    T extra;
    EXPECT_EQ(Ops<T>::topLoad(load, &extra), carcaResultNoMoreObjects);
    carca_archiveLoad_destroy(load);
}

// Several nested records in one archive object of the caller's, read back in
// order; the read position ends exactly at the object's end.
TYPED_TEST(LinearRoundTrip, NestedRecordsInOneObject) {
    using T = TypeParam;
    T first;
    T second;
    fillDoubles(first, 0);
    fillDoubles(second, 7);

    carca_archiveSave* archive = nullptr;
    ASSERT_GE(carca_archiveSave_create(&archive), 0);
    carca_archiveObjectSave object;
    ASSERT_GE(carca_archiveObjectSave_construct(&object), 0);
    ASSERT_GE(Ops<T>::nestedSave(&object, &first), 0);
    ASSERT_GE(Ops<T>::nestedSave(&object, &second), 0);
    ASSERT_GE(carca_archiveSave_appendObject(archive, &object), 0);
    carca_archiveObjectSave_destruct(&object);

    carca_archiveLoad* load = reopen(archive);
    carca_archiveSave_destroy(archive);
    ASSERT_NE(load, nullptr);

    carca_archiveObjectLoad objectLoad;
    ASSERT_GE(carca_archiveObjectLoad_construct(&objectLoad), 0);
    ASSERT_GE(carca_archiveLoad_popFrontArchiveObjectLoad(load, &objectLoad), 0);
    T loadedFirst;
    T loadedSecond;
    fillDoubles(loadedFirst, 3);
    fillDoubles(loadedSecond, 4);
    EXPECT_GE(Ops<T>::nestedLoad(&objectLoad, &loadedFirst), 0);
    EXPECT_GE(Ops<T>::nestedLoad(&objectLoad, &loadedSecond), 0);
    EXPECT_TRUE(sameBits(loadedFirst, first));
    EXPECT_TRUE(sameBits(loadedSecond, second));
    EXPECT_EQ(objectLoad.readPosition, objectLoad.size);
    carca_archiveObjectLoad_destruct(&objectLoad);
    carca_archiveLoad_destroy(load);
}

}  // namespace
