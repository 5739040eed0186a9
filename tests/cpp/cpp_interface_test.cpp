// The C++ interface, zelarmt.hpp, over the real library and platform
// services: each overload reaches its own type's C function, errors become
// zelarmt::Error (or come back as codes from zelarmt::nothrow), and the owners
// release what they hold. Built once as C++17 and once as C++20.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "zelarmt.hpp"

namespace {

template <class First, class... Rest>
struct DropFirst {
    using type = ::testing::Types<Rest...>;
};
#define ZELARMT_CPP_TEST_TYPE(name, listedTag) , cmath_##name
using AllTypes = DropFirst<void ZELARMT_TYPES(ZELARMT_CPP_TEST_TYPE)>::type;
#undef ZELARMT_CPP_TEST_TYPE

template <class T>
struct TypeInfo;
#define ZELARMT_CPP_TEST_INFO(type, listedTag)                           \
    template <>                                               \
    struct TypeInfo<cmath_##type> {                           \
        static constexpr c_Int32 tag = cmath_##type##_tag;    \
        static constexpr const char* name = #type;            \
    };
ZELARMT_TYPES(ZELARMT_CPP_TEST_INFO)
#undef ZELARMT_CPP_TEST_INFO

struct TypeNames {
    template <class T>
    static std::string GetName(int) {
        return TypeInfo<T>::name;
    }
};

// A value of T to save, and a fresh one to load into. The polynomial and
// deformable transforms come from their owners, with lists of their own; the
// doubles of the other types are distinct, so a member written to or read from
// the wrong place changes the bytes.
template <class T>
struct Holder {
    Holder() {
        if constexpr (!std::is_same_v<T, cmath_xformPerspective> && !std::is_same_v<T, cmath_xformPolar>) {
            double doubles[sizeof(T) / sizeof(double)];
            for (std::size_t i = 0; i < sizeof(T) / sizeof(double); ++i) doubles[i] = 0.5 + double(i);
            std::memcpy(static_cast<void*>(&value), doubles, sizeof value);
        } else {
            value.linear = {{1.25, -2.5}, {{{3.0, 4.0}, {5.0, 6.0}}}};
        }
    }
    T& operator*() { return value; }
    T value{};
};
template <>
struct Holder<cmath_xformPoly> {
    Holder() {
        for (c_Int32 i = 0; i < owner->count; ++i) owner->numberList[i] = 0.25 * i;
        owner->integer3 = -7;
    }
    cmath_xformPoly& operator*() { return *owner; }
    zelarmt::XformPoly owner{3};
};
template <>
struct Holder<cmath_xformDeform> {
    Holder() {
        owner.init({{1.0, 2.0}, {3.0, 4.0}}, 0.125);
        owner->matrixRows[4][1] = 9.5;
        owner->flag = 1;
    }
    cmath_xformDeform& operator*() { return *owner; }
    zelarmt::XformDeform owner;
};

c_Int32 tagInBytes(const std::vector<unsigned char>& bytes, std::size_t at) {
    return c_Int32(std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
                   std::uint32_t(bytes[at + 3]) << 24);
}

std::vector<unsigned char> objectBytes(zelarmt::ObjectSave& object) {
    const cstd_vector8& vector = object.get().vector;
    return std::vector<unsigned char>(vector.begin, vector.begin + vector.size);
}

template <class T>
class EveryType : public ::testing::Test {};
TYPED_TEST_SUITE(EveryType, AllTypes, TypeNames);

// A nested save writes a record of the value's own tag; the field save writes
// the same bytes without the 12-byte preamble.
TYPED_TEST(EveryType, NestedAndFieldSavesCallTheTypesOwnFunctions) {
    Holder<TypeParam> value;
    zelarmt::ObjectSave record;
    zelarmt::ObjectSave fields;
    zelarmt::save(record, *value);
    zelarmt::pushBack(fields, *value);
    const std::vector<unsigned char> recordBytes = objectBytes(record);
    const std::vector<unsigned char> fieldBytes = objectBytes(fields);
    ASSERT_EQ(recordBytes.size(), fieldBytes.size() + 12);
    EXPECT_EQ(tagInBytes(recordBytes, 0), TypeInfo<TypeParam>::tag);
    EXPECT_TRUE(std::equal(fieldBytes.begin(), fieldBytes.end(), recordBytes.begin() + 12));
}

// Saved at the top level, loaded into a fresh value, saved again: the same
// archive, byte for byte, through the owners and the throwing forms.
TYPED_TEST(EveryType, TopLevelRoundTripGivesTheSameArchive) {
    Holder<TypeParam> value;
    zelarmt::ArchiveSave archive;
    zelarmt::save(archive, *value);
    zelarmt::save(archive.get(), *value);  // the C handle takes the same overloads
    EXPECT_EQ(archive.objectCount(), 2u);
    const std::vector<unsigned char> bytes = archive.toBuffer();

    zelarmt::ArchiveLoad load = zelarmt::ArchiveLoad::openBuffer(bytes.data(), bytes.size());
    Holder<TypeParam> first;
    Holder<TypeParam> second;
    EXPECT_GE(zelarmt::load(load, *first), 0);
    EXPECT_GE(zelarmt::nothrow::load(load.get(), *second), 0);
    EXPECT_EQ(load.remainingObjects(), 0u);

    zelarmt::ArchiveSave again;
    zelarmt::save(again, *first);
    zelarmt::save(again, *second);
    EXPECT_EQ(again.toBuffer(), bytes);
}

// A record of another type: thrown as resultWrongTag, or returned as it by
// the non-throwing form; a field read past the end of an empty object likewise.
TYPED_TEST(EveryType, FailuresThrowOrReturnTheCode) {
    const cmath_radian angle{1.0};
    const cmath_vect vector{1.0, 2.0};
    zelarmt::ObjectSave object;
    if constexpr (std::is_same_v<TypeParam, cmath_radian>) {
        zelarmt::save(object, vector);
    } else {
        zelarmt::save(object, angle);
    }
    zelarmt::ArchiveSave archive;
    archive.append(object.get());
    archive.append(object.get());  // the first append left the object empty
    const std::vector<unsigned char> bytes = archive.toBuffer();
    zelarmt::ArchiveLoad load = zelarmt::ArchiveLoad::openBuffer(bytes.data(), bytes.size());

    Holder<TypeParam> value;
    try {
        zelarmt::load(load, *value);
        ADD_FAILURE() << "no exception";
    } catch (const zelarmt::Error& error) {
        EXPECT_EQ(error.code(), resultWrongTag);
    }
    zelarmt::ObjectLoad empty;
    load.next(empty.get());
    EXPECT_EQ(empty.get().size, 0u);
    EXPECT_EQ(zelarmt::nothrow::load(empty, *value), carcaResultReadPastEnd);
    EXPECT_EQ(zelarmt::nothrow::popFront(empty, *value), carcaResultReadPastEnd);
    EXPECT_THROW(zelarmt::popFront(empty, *value), zelarmt::Error);
    EXPECT_EQ(zelarmt::nothrow::load(load, *value), carcaResultNoMoreObjects);
}

// Several records in one object of one's own, read back in order.
TEST(CppInterface, NestedRecordsInOneObjectComeBackInOrder) {
    const cmath_vect vector{1.5, -2.0};
    const cmath_radian angle{0.25};
    zelarmt::ArchiveSave archive;
    {
        zelarmt::ObjectSave object;
        zelarmt::save(object, vector);
        zelarmt::save(object.get(), angle);
        archive.append(object.get());
    }
    const std::vector<unsigned char> bytes = archive.toBuffer();
    zelarmt::ArchiveLoad load = zelarmt::ArchiveLoad::openBuffer(bytes.data(), bytes.size());
    zelarmt::ObjectLoad object;
    load.next(object.get());
    cmath_vect vectorBack{};
    cmath_radian angleBack{};
    zelarmt::load(object, vectorBack);
    zelarmt::load(object.get(), angleBack);
    EXPECT_EQ(vectorBack.x, 1.5);
    EXPECT_EQ(vectorBack.y, -2.0);
    EXPECT_EQ(angleBack.angle, 0.25);
    EXPECT_EQ(object.get().readPosition, object.get().size);
}

// The message names the code and gives its text; an unknown code still has a message.
TEST(CppInterface, ErrorCarriesCodeNameAndText) {
    struct Case {
        c_Int32 code;
        const char* message;
    };
    const Case cases[] = {
        {resultWrongTag, "resultWrongTag (-2147480189): a record of another type"},
        {carcaResultIo, "carcaResultIo (-105): the file could not be opened, read or written"},
        {csysResultOutOfMemory, "csysResultOutOfMemory (-2): the block could not be had"},
        {cnlxfResultNegativeCount, "cnlxfResultNegativeCount (-201): a count, row or column number below zero"},
        {-5, "result -5"},
    };
    for (const Case& c : cases) {
        const zelarmt::Error error(c.code);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_STREQ(error.what(), c.message);
        EXPECT_EQ(error.name() == nullptr, c.code == -5);
        EXPECT_EQ(error.text() == nullptr, c.code == -5);
    }
    EXPECT_EQ(zelarmt::check(7), 7);
    EXPECT_THROW(zelarmt::check(-1), zelarmt::Error);
}

TEST(CppInterface, OpeningFailuresThrowTheServicesCode) {
    struct Case {
        std::vector<unsigned char> bytes;
        c_Int32 code;
    };
    const Case cases[] = {
        {{}, carcaResultTruncated},
        {{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'}, carcaResultNotAnArchive},
    };
    for (const Case& c : cases) {
        try {
            zelarmt::ArchiveLoad::openBuffer(c.bytes.data(), c.bytes.size());
            ADD_FAILURE() << "no exception";
        } catch (const zelarmt::Error& error) {
            EXPECT_EQ(error.code(), c.code);
        }
    }
    try {
        zelarmt::ArchiveLoad::openFile("no such folder/none.zar");
        ADD_FAILURE() << "no exception";
    } catch (const zelarmt::Error& error) {
        EXPECT_EQ(error.code(), carcaResultIo);
    }
    EXPECT_THROW(zelarmt::XformPoly(-1), zelarmt::Error);
}

// A file written through writeFile, and one through a bound save, open again.
TEST(CppInterface, FilesWrittenBothWaysOpenAgain) {
    std::string folder = ::testing::TempDir() + "/zelarmt-cpp-XXXXXX";  // of this run alone: tests run in parallel
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string written = folder + "/written.zar";
    const std::string bound = folder + "/bound.zar";
    const cmath_vect3 vector{1.0, 2.0, 3.0};
    {
        zelarmt::ArchiveSave archive;
        zelarmt::save(archive, vector);
        archive.writeFile(written);
        zelarmt::ArchiveSave boundArchive = zelarmt::ArchiveSave::createFile(bound);
        zelarmt::save(boundArchive, vector);
        boundArchive.commitFile();
        EXPECT_THROW(boundArchive.writeFile(written), zelarmt::Error);
    }
    for (const std::string& path : {written, bound}) {
        zelarmt::ArchiveLoad load = zelarmt::ArchiveLoad::openFile(path);
        cmath_vect3 back{};
        zelarmt::load(load, back);
        EXPECT_EQ(back.z, 3.0);
        std::remove(path.c_str());
    }
    rmdir(folder.c_str());
}

// Moved owners hand over what they hold; the moved-from ones hold nothing and
// release nothing (leaks and double releases show under ASan and valgrind).
TEST(CppInterface, OwnersMove) {
    zelarmt::ArchiveSave archive;
    carca_archiveSave* handle = archive.get();
    zelarmt::ArchiveSave moved(std::move(archive));
    EXPECT_EQ(moved.get(), handle);
    EXPECT_EQ(archive.get(), nullptr);
    zelarmt::ArchiveSave other;
    other = std::move(moved);  // releases the archive `other` held
    EXPECT_EQ(other.get(), handle);
    EXPECT_EQ(moved.get(), nullptr);

    zelarmt::XformDeform deform;
    deform.init({{1.0, 1.0}}, 0.5);
    cmath_xformDeform* value = deform.get();
    zelarmt::XformDeform movedDeform(std::move(deform));
    EXPECT_EQ(movedDeform.get(), value);
    EXPECT_EQ(deform.get(), nullptr);
    EXPECT_EQ(movedDeform->count, 1);

    static_assert(!std::is_copy_constructible_v<zelarmt::ArchiveLoad>);
    static_assert(!std::is_copy_constructible_v<zelarmt::XformPoly>);
    static_assert(!std::is_move_constructible_v<zelarmt::ObjectSave>);
}

}  // namespace
