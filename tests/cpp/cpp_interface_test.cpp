// The C++ interface, zelarmt.hpp, over the real library and platform
// services: each overload reaches its own type's C function, errors become
// zelarmt::Error (or come back as codes from zelarmt::nothrow), and the owners
// release what they hold. Built once as C++17 and once as C++20.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/samples.hpp"
#include "zelarmt.hpp"

namespace {

template <class T>
struct AsTypes;
template <class... T>
struct AsTypes<zelarmt::TypeList<T...>> {
    using type = ::testing::Types<T...>;
};
using AllTypes = AsTypes<zelarmt::AllTypes>::type;

struct TypeNames {
    template <class T>
    static std::string GetName(int) {
        return samples::Oracle<T>::name;
    }
};

// A value of T to save, and a fresh one to load into: the oracle's sample
// (support/samples.hpp). The polynomial and deformable transforms come from
// their owners, with lists of the sample's count.
template <class T>
struct Holder {
    Holder() { samples::Oracle<T>::sample(value); }
    T& operator*() { return value; }
    T value{};
};
template <>
struct Holder<cmath_xformPoly> {
    Holder() { samples::Oracle<cmath_xformPoly>::sample(*owner); }
    cmath_xformPoly& operator*() { return *owner; }
    zelarmt::XformPoly owner{samples::Oracle<cmath_xformPoly>::sampleCount};
};
template <>
struct Holder<cmath_xformDeform> {
    Holder() {
        owner.init({{1.0, 2.0}, {3.0, 4.0}}, 0.125);
        samples::Oracle<cmath_xformDeform>::sample(*owner);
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
    EXPECT_EQ(tagInBytes(recordBytes, 0), samples::Oracle<TypeParam>::tag);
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

// ---- records whose types are not known in advance --------------------------------

// An archive of one object, handed out again as an object load.
struct OneObject {
    template <class Fill>
    explicit OneObject(Fill fill) {
        zelarmt::ObjectSave object;
        fill(object.get());
        zelarmt::ArchiveSave archive;
        archive.append(object.get());
        bytes = archive.toBuffer();
        load = zelarmt::ArchiveLoad::openBuffer(bytes.data(), bytes.size());
        load.next(in.get());
    }
    std::vector<unsigned char> bytes;
    zelarmt::ArchiveLoad load{nullptr};
    zelarmt::ObjectLoad in;
};

// withTag and withName find each type by the tag and name the oracle gives it,
// and nothing for a tag or name no type has.
// saveRecord: the record the nested save writes, but of the version given and with the bytes given after the
// payload, inside the record's length; the record need not start the object, and the type's nested load reads
// the value back and steps over the bytes.
TYPED_TEST(EveryType, SaveRecordWritesItsVersionAndTheBytesAfterThePayload) {
    using T = TypeParam;
    Holder<T> value;
    const unsigned char extra[] = {0xaa, 0xbb, 0xcc};
    const c_UInt8 lead = 0x5a;
    zelarmt::ObjectSave object;
    ASSERT_GE(carca_archiveObjectSave_pushBack_c_UInt8(&object.get(), &lead), 0);
    zelarmt::saveRecord(object, *value, 7, extra, sizeof extra);

    samples::Bytes record = samples::record(samples::Oracle<T>::tag, samples::Oracle<T>::payload());
    const std::size_t length = record.size() + sizeof extra;
    for (int i = 0; i < 4; ++i) {
        record[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
        record[8 + i] = static_cast<std::uint8_t>(i == 0 ? 7 : 0);
    }
    std::vector<unsigned char> expected{lead};
    expected.insert(expected.end(), record.begin(), record.end());
    expected.insert(expected.end(), std::begin(extra), std::end(extra));
    const std::vector<unsigned char> written = objectBytes(object);
    EXPECT_EQ(written, expected);

    carca_archiveObjectLoad load{written.size(), 1, const_cast<c_UInt8*>(written.data())};
    Holder<T> back;
    zelarmt::load(load, *back);
    EXPECT_EQ(load.readPosition, load.size);
    EXPECT_TRUE(samples::sameArchived(*back, *value));
}

TEST(CppTypes, EachTypeIsFoundByItsTagAndName) {
    int types = 0;
    zelarmt::forEachType([&](auto type) {
        using T = typename decltype(type)::type;
        SCOPED_TRACE(samples::Oracle<T>::name);
        ++types;
        int found = 0;
        EXPECT_TRUE(zelarmt::withTag(samples::Oracle<T>::tag, [&](auto other) {
            found += std::is_same_v<typename decltype(other)::type, T> ? 1 : 100;
        }));
        EXPECT_TRUE(zelarmt::withName(samples::Oracle<T>::name, [&](auto other) {
            found += std::is_same_v<typename decltype(other)::type, T> ? 1 : 100;
        }));
        EXPECT_EQ(found, 2);
    });
    EXPECT_EQ(types, ZELARMT_TYPE_COUNT);
    int called = 0;
    for (const c_Int32 tag : {0, 128, 134, 162, 194, 198, -129}) {
        EXPECT_FALSE(zelarmt::withTag(tag, [&](auto) { ++called; })) << tag;
    }
    for (const char* name : {"", "vect", "cmath_vect ", "cmath_Vect", "cmath_vect2"}) {
        EXPECT_FALSE(zelarmt::withName(name, [&](auto) { ++called; })) << name;
    }
    EXPECT_EQ(called, 0);
}

// One object holding a record of every type, each the oracle's sample: loadNext
// hands each to the visitor as its own type, with every archived member's bits,
// and ends at the object's end. peekPreamble reads each preamble in place.
TEST(CppLoadNext, LoadsEveryTypeFromAnObjectOfMixedRecords) {
    std::vector<c_Int32> written;
    OneObject object([&](carca_archiveObjectSave& out) {
        zelarmt::forEachType([&](auto type) {
            using T = typename decltype(type)::type;
            Holder<T> value;
            zelarmt::save(out, *value);
            written.push_back(samples::Oracle<T>::tag);
        });
        // A second record of each type after the first of every type.
        zelarmt::forEachType([&](auto type) {
            using T = typename decltype(type)::type;
            Holder<T> value;
            zelarmt::save(out, *value);
        });
    });
    std::vector<c_Int32> seen;
    for (std::size_t i = 0; i < 2 * written.size(); ++i) {
        zelarmt::Preamble preamble;
        const std::uint64_t start = object.in.get().readPosition;
        ASSERT_GE(zelarmt::peekPreamble(object.in, preamble), 0);
        EXPECT_EQ(object.in.get().readPosition, start);
        EXPECT_EQ(preamble.version, 1);
        const c_Int32 result = zelarmt::loadNext(object.in, [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            seen.push_back(samples::Oracle<T>::tag);
            Holder<T> expected;
            EXPECT_TRUE(samples::sameArchived(value, *expected));
        });
        EXPECT_GE(result, 0);
        EXPECT_EQ(object.in.get().readPosition, start + static_cast<std::uint32_t>(preamble.length));
    }
    std::vector<c_Int32> twice = written;
    twice.insert(twice.end(), written.begin(), written.end());
    EXPECT_EQ(seen, twice);
    EXPECT_EQ(object.in.get().readPosition, object.in.get().size);
}

// A record whose tag no type has is refused with resultWrongTag, before any of
// it is read; a preamble cut short with the archive service's code. The
// visitor is not called, and the read position stays at the record.
TEST(CppLoadNext, RefusesAnUnknownTagAndADamagedPreamble) {
    struct Case {
        const char* what;
        void (*fill)(carca_archiveObjectSave&);
        c_Int32 code;
    };
    const Case cases[] = {
        {"unknown tag",
         [](carca_archiveObjectSave& out) {
             const double number = 1.5;
             zelarmt::check(carca_archiveObjectSave_writePreamble(&out, 1, 134));
             zelarmt::check(carca_archiveObjectSave_pushBack_double(&out, &number));
         },
         resultWrongTag},
        {"preamble cut short",
         [](carca_archiveObjectSave& out) {
             const c_UInt8 tagByte = 129;
             const c_Int32 rest = 0;
             zelarmt::check(carca_archiveObjectSave_pushBack_c_UInt8(&out, &tagByte));
             zelarmt::check(carca_archiveObjectSave_pushBack_c_Int32(&out, &rest));
         },
         carcaResultReadPastEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneObject object(c.fill);
        int visited = 0;
        try {
            zelarmt::loadNext(object.in, [&](const auto&) { ++visited; });
            ADD_FAILURE() << "no exception";
        } catch (const zelarmt::Error& error) {
            EXPECT_EQ(error.code(), c.code);
        }
        EXPECT_EQ(visited, 0);
        EXPECT_EQ(object.in.get().readPosition, 0u);
        zelarmt::Preamble preamble;
        EXPECT_EQ(zelarmt::peekPreamble(object.in, preamble) < 0, c.code != resultWrongTag);
    }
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

// Every function that names a result code gives it the one form, its identifier: the library's
// zelarmt_resultName and each service's own function.
TEST(CppInterface, EveryCodeHasOneNameFromEveryFunctionThatNamesIt) {
    struct Named {
        c_Int32 code;
        const char* identifier;
        const char* (*serviceName)(c_Int32);
    };
#define CPP_TEST_NAMED(function) [](c_Int32 code) -> const char* { return function(code); }
#define CPP_TEST_ROW_ARCA(identifier, code, name, text) {code, #identifier, CPP_TEST_NAMED(carca_resultName)},
#define CPP_TEST_ROW_SYS(identifier, code, name, text) {code, #identifier, CPP_TEST_NAMED(csys_resultName)},
#define CPP_TEST_ROW_NLXF(identifier, code, name, text) {code, #identifier, CPP_TEST_NAMED(cnlxf_resultName)},
#define CPP_TEST_ROW_OWN(identifier, code, name, text) {code, #identifier, nullptr},
    const Named codes[] = {ZELARCA_RESULTS(CPP_TEST_ROW_ARCA) ZELSYS_RESULTS(CPP_TEST_ROW_SYS)
                               ZELNLXF_RESULTS(CPP_TEST_ROW_NLXF) ZELARMT_RESULTS(CPP_TEST_ROW_OWN)};
#undef CPP_TEST_ROW_ARCA
#undef CPP_TEST_ROW_SYS
#undef CPP_TEST_ROW_NLXF
#undef CPP_TEST_ROW_OWN
#undef CPP_TEST_NAMED
    for (const Named& named : codes) {
        EXPECT_STREQ(zelarmt_resultName(named.code), named.identifier);
        if (named.serviceName != nullptr) {
            EXPECT_STREQ(named.serviceName(named.code), named.identifier);
        }
    }
}

// The message gives the code in words, then its name; an unknown code still has a message.
TEST(CppInterface, ErrorCarriesCodeNameAndText) {
    struct Case {
        c_Int32 code;
        const char* message;
    };
    const Case cases[] = {
        {resultWrongTag, "a record of another type (resultWrongTag)"},
        {carcaResultIo, "the file could not be opened, read or written (carcaResultIo)"},
        {csysResultOutOfMemory, "the block could not be had (csysResultOutOfMemory)"},
        {cnlxfResultNegativeCount, "a count, row or column number below zero (cnlxfResultNegativeCount)"},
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

// An Error says where and why: the path, the system's reason kept from the
// failing call, the object and the byte, in the tool's words.
TEST(CppInterface, ErrorsSayWhereAndWhy) {
    std::string folder = ::testing::TempDir() + "/zelarmt-cpp-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string sound = folder + "/sound.zar";
    const std::string damaged = folder + "/damaged.zar";
    const cmath_vect3 vector{1.0, 2.0, 3.0};
    {
        zelarmt::ArchiveSave archive;
        for (int i = 0; i < 3; ++i) zelarmt::save(archive, vector);
        archive.writeFile(sound);
        std::vector<unsigned char> bytes = archive.toBuffer();
        // The header is 24 bytes and each frame 12 before its 36 bytes: the
        // second object's frame starts at byte 72.
        bytes.at(72 + 12 + 5) ^= 0x01;
        FILE* file = std::fopen(damaged.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string what;
        int systemError;
        bool located;
        std::uint32_t object;
        std::uint64_t offset;
    };
    const std::string missing = folder + "/missing.zar";
    const std::string empty = folder + "/empty.zar";
    std::fclose(std::fopen(empty.c_str(), "wb"));
    const Case cases[] = {
        // The code the tool names for an empty file ("empty file, not an archive (carcaResultTruncated)").
        {"an empty file", [&] { zelarmt::ArchiveLoad::openFile(empty); },
         empty + ": object 0, byte 0: the archive ends before its last object does (carcaResultTruncated)", 0, true, 0,
         0},
        {"a missing file", [&] { zelarmt::ArchiveLoad::openFile(missing); },
         missing + ": No such file or directory (carcaResultIo)", ENOENT, false, 0, 0},
        {"a save into a missing folder", [&] { zelarmt::ArchiveSave::createFile(folder + "/none/x.zar"); },
         folder + "/none/x.zar: No such file or directory (carcaResultIo)", ENOENT, false, 0, 0},
        {"a damaged file", [&] { zelarmt::ArchiveLoad::openFile(damaged); },
         damaged + ": object 1, byte 72: the archive header or an object's bytes do not match their checksum "
                   "(carcaResultChecksumMismatch)",
         0, true, 1, 72},
        {"a top-level load of another type",
         [&] {
             zelarmt::ArchiveLoad load = zelarmt::ArchiveLoad::openFile(sound);
             cmath_vect3 back{};
             zelarmt::load(load, back);
             cmath_vect other{};
             zelarmt::load(load, other);
         },
         // A load places the object by its bytes, after the frame, as the tool's record lines do.
         sound + ": object 1, byte 84: a record of another type (resultWrongTag)", 0, true, 1, 84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << "no exception";
        } catch (const zelarmt::Error& error) {
            EXPECT_EQ(std::string(error.what()), c.what);
            EXPECT_EQ(error.systemError(), c.systemError);
            EXPECT_EQ(error.reason(), c.systemError == 0 ? "" : std::strerror(c.systemError));
            EXPECT_FALSE(error.path().empty());
            EXPECT_EQ(error.hasObject(), c.located);
            EXPECT_EQ(error.hasOffset(), c.located);
            EXPECT_EQ(error.object(), c.object);
            EXPECT_EQ(error.offset(), c.offset);
        }
    }
    std::remove(sound.c_str());
    std::remove(damaged.c_str());
    std::remove(empty.c_str());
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
