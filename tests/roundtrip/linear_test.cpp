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

#include "support/samples.hpp"
#include "support/roundtrip.hpp"
#include "zelarmt.h"

namespace {

using namespace roundtrip;

template <class T>
using Ops = zelarmt::Traits<T>;

template <class T>
class LinearRoundTrip : public ::testing::Test {};

TYPED_TEST_SUITE(LinearRoundTrip, samples::Types<samples::Linear>, samples::TypeNames);

// Top-level saves of several values, written to a file and read back in a new
// archive load, each into a value that held other bits before.
TYPED_TEST(LinearRoundTrip, TopLevelThroughFile) {
    using T = TypeParam;
    ScratchFolder folder;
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
        EXPECT_TRUE(samples::sameArchived(loaded, saved[i])) << "value " << i;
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
    T loadedFirst;
    T loadedSecond;
    fillDoubles(loadedFirst, 3);
    fillDoubles(loadedSecond, 4);
    inOneObject(
        [&](carca_archiveObjectSave* object) {
            EXPECT_GE(Ops<T>::nestedSave(object, &first), 0);
            EXPECT_GE(Ops<T>::nestedSave(object, &second), 0);
        },
        [&](carca_archiveObjectLoad* object) {
            EXPECT_GE(Ops<T>::nestedLoad(object, &loadedFirst), 0);
            EXPECT_GE(Ops<T>::nestedLoad(object, &loadedSecond), 0);
            EXPECT_EQ(object->readPosition, object->size);
        });
    EXPECT_TRUE(samples::sameArchived(loadedFirst, first));
    EXPECT_TRUE(samples::sameArchived(loadedSecond, second));
}

}  // namespace
