// Registered types: carca_install_archiveAllocatorAndConstructorFromFunctions
// and carca_archiveLoad_popFrontRegistered, with a small fake constructor and
// field reader defined here. The value type is only declared by zelarca.h;
// the fakes treat its storage as a `Fake`.
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform.hpp"
#include "zelarca.h"

namespace {

using platform_test::Bytes;

// Tags that nothing else in this binary registers.
constexpr c_Int32 fakeTag = 0x7E000001;
// Kept apart from fakeTag because the replacement test leaves another reader and size registered
// under it.
constexpr c_Int32 otherFakeTag = 0x7E000002;
constexpr c_Int32 valueSize = 176;  // the size of a perspective transform

// Laid over the value's storage. The constructor and the reader write different fields, apart from
// n, which both write, so a test can tell which of them ran.
struct Fake {
    std::uint64_t constructed;  // set by the constructor
    double x;                   // read by the field reader
    c_Int32 n;
    // Fills the value up to its full size: 8 + 8 + 4 + 156 = 176 bytes.
    unsigned char rest[valueSize - 20];
};
static_assert(sizeof(Fake) == valueSize);

Fake* asFake(cmath_xformPerspective* value) { return reinterpret_cast<Fake*>(value); }

// These are globals because the registered functions are plain function pointers without a context
// argument. The fixture resets them before each test.
int constructions = 0;
// What fakeConstruct returns; a negative value makes it fail before it writes to the storage.
c_Int32 constructorResult = 0;
std::vector<unsigned char> storageSeenByConstructor;

c_Int32 fakeConstruct(cmath_xformPerspective* storage) {
    ++constructions;
    const auto* bytes = reinterpret_cast<const unsigned char*>(storage);
    // Taken before anything is written, so the copy shows the storage as the constructor received
    // it.
    storageSeenByConstructor.assign(bytes, bytes + valueSize);
    if (constructorResult < 0) return constructorResult;
    asFake(storage)->constructed = 0xC0FFEE;
    // The reader has to replace this value, so a -1 left in n would mean that the integer was
    // never read.
    asFake(storage)->n = -1;
    return constructorResult;
}

// Reads the fields in the order in which recordObject wrote them, starting after the preamble. The
// first failure is returned at once, so an object without its integer ends with x set and n still
// -1.
c_Int32 fakeRead(carca_archiveObjectLoad* object, cmath_xformPerspective* value) {
    c_Int32 result = carca_archiveObjectLoad_popFront_double(object, &asFake(value)->x);
    if (result < 0) return result;
    result = carca_archiveObjectLoad_popFront_c_Int32(object, &asFake(value)->n);
    if (result < 0) return result;
    return 3;  // a positive success, to be passed on
}

// Reads nothing from the object. The 42 and the result 0, where fakeRead gives 3, show which of
// the two readers was used.
c_Int32 otherRead(carca_archiveObjectLoad*, cmath_xformPerspective* value) {
    asFake(value)->n = 42;
    return 0;
}

// One archive object: a record preamble, then a double and an integer.
Bytes recordObject(c_Int32 version, c_Int32 tag, double x, c_Int32 n, bool complete = true) {
    carca_archiveObjectSave object;
    carca_archiveObjectSave_construct(&object);
    // The preamble must come first, since version and tag are checked before the field reader gets
    // its turn.
    carca_archiveObjectSave_writePreamble(&object, version, tag);
    carca_archiveObjectSave_pushBack_double(&object, &x);
    // Without the integer, the preamble and the double still read well and the failure comes only
    // at the reader's second field.
    if (complete) carca_archiveObjectSave_pushBack_c_Int32(&object, &n);
    Bytes bytes = platform_test::bytesOf(object);
    carca_archiveObjectSave_destruct(&object);
    return bytes;
}

// Builds an archive in memory and opens it for loading. The bytes of each object are stored as
// given, so malformed and empty objects can be put in too. The caller destroys the returned load.
carca_archiveLoad* openObjects(const std::vector<Bytes>& objects) {
    carca_archiveSave* save = nullptr;
    carca_archiveSave_create(&save);
    for (const Bytes& bytes : objects) {
        carca_archiveObjectSave object;
        carca_archiveObjectSave_construct(&object);
        for (std::uint8_t byte : bytes) carca_archiveObjectSave_pushBack_c_UInt8(&object, &byte);
        carca_archiveSave_appendObject(save, &object);
        carca_archiveObjectSave_destruct(&object);
    }
    c_UInt8* file = nullptr;
    std::uint64_t size = 0;
    carca_archiveSave_toBuffer(save, &file, &size);
    carca_archiveSave_destroy(save);
    carca_archiveLoad* load = nullptr;
    carca_archiveLoad_openBuffer(file, size, &load);
    // The buffer is freed before the first object is read, so the tests depend on the load not
    // needing it any longer.
    csys_memory_free_internal(&file);
    return load;
}

std::uint32_t remaining(const carca_archiveLoad* load) {
    std::uint32_t count = 0;
    carca_archiveLoad_remainingObjects(load, &count);
    return count;
}

class Registered : public ::testing::Test {
protected:
    void SetUp() override {
        constructions = 0;
        constructorResult = 0;
        storageSeenByConstructor.clear();
        // Registering again for each test replaces what an earlier test left under this tag.
        ASSERT_EQ(carca_install_archiveAllocatorAndConstructorFromFunctions(fakeTag, &fakeConstruct, &fakeRead,
                                                                            valueSize),
                  0);
    }

    // popFrontRegistered, expecting `code`; a failure must leave *value null.
    cmath_xformPerspective* pop(carca_archiveLoad* load, c_Int32 tag, c_Int32 code) {
        // Some address that is not null and is never read through, so a null found after a failure
        // must have been written by the call.
        cmath_xformPerspective* value = reinterpret_cast<cmath_xformPerspective*>(&constructions);
        EXPECT_EQ(carca_archiveLoad_popFrontRegistered(load, tag, &value), code);
        if (code < 0) {
            EXPECT_EQ(value, nullptr);
        }
        return value;
    }
};

TEST_F(Registered, AValueIsAllocatedZeroedConstructedAndRead) {
    carca_archiveLoad* load = openObjects({recordObject(1, fakeTag, 2.5, 9), recordObject(7, fakeTag, -1.0, 10)});
    cmath_xformPerspective* value = pop(load, fakeTag, 3);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(constructions, 1);
    // All 176 bytes were zero when the constructor got them.
    EXPECT_EQ(storageSeenByConstructor, std::vector<unsigned char>(valueSize, 0));
    // The constructor's mark is still there after reading, so the reader worked on the same
    // storage, while n went from -1 to 9.
    EXPECT_EQ(asFake(value)->constructed, 0xC0FFEEu);
    EXPECT_EQ(asFake(value)->x, 2.5);
    EXPECT_EQ(asFake(value)->n, 9);
    carca_registeredValue_release(value);
    // Any version but 0 is read.
    value = pop(load, fakeTag, 3);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(asFake(value)->x, -1.0);
    carca_registeredValue_release(value);
    EXPECT_EQ(remaining(load), 0u);
    pop(load, fakeTag, carcaResultNoMoreObjects);
    carca_archiveLoad_destroy(load);
    // Releasing null must be harmless; the leak test below relies on it after failed loads.
    carca_registeredValue_release(nullptr);
}

TEST_F(Registered, AnUnregisteredTagLeavesTheArchiveAsItWas) {
    carca_archiveLoad* load = openObjects({recordObject(1, fakeTag, 1.0, 1)});
    // The tag is refused before an object is taken, so the one object remains and the constructor
    // never runs.
    pop(load, 0x7E0000FF, carcaResultNotRegistered);
    EXPECT_EQ(remaining(load), 1u);
    EXPECT_EQ(constructions, 0);
    carca_archiveLoad_destroy(load);
}

TEST_F(Registered, VersionZeroAndForeignTagsAreRecordMismatches) {
    // The first object has the right tag but version 0, the second a good version but another tag.
    // The third is sound and shows that loading goes on after failures.
    carca_archiveLoad* load = openObjects({recordObject(0, fakeTag, 1.0, 1), recordObject(1, fakeTag + 5, 1.0, 1),
                                           recordObject(1, fakeTag, 4.0, 4)});
    pop(load, fakeTag, carcaResultRecordMismatch);
    pop(load, fakeTag, carcaResultRecordMismatch);
    EXPECT_EQ(remaining(load), 1u);  // each failed object was consumed
    cmath_xformPerspective* value = pop(load, fakeTag, 3);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(asFake(value)->x, 4.0);
    carca_registeredValue_release(value);
    carca_archiveLoad_destroy(load);
}

TEST_F(Registered, FailuresOfTheConstructorReaderOrPreambleAreReturned) {
    carca_archiveLoad* load = openObjects({recordObject(1, fakeTag, 1.0, 1), recordObject(1, fakeTag, 1.0, 1, false),
                                           Bytes{0xC1, 0x00, 0x00}, Bytes{}});
    // The constructor's own code must come through unchanged rather than be replaced by a general
    // one.
    constructorResult = -4321;
    pop(load, fakeTag, -4321);
    constructorResult = 0;
    pop(load, fakeTag, carcaResultReadPastEnd);  // the reader finds no integer
    pop(load, fakeTag, carcaResultReadPastEnd);  // no whole preamble
    pop(load, fakeTag, carcaResultReadPastEnd);  // an empty object
    // All four loads ran the constructor, even those for the objects without a whole preamble.
    // With nothing left in the archive, the failed construction used up its object as well.
    EXPECT_EQ(constructions, 4);
    EXPECT_EQ(remaining(load), 0u);
    carca_archiveLoad_destroy(load);
}

TEST_F(Registered, ALaterRegistrationReplacesTheEarlierOne) {
    // The two registrations differ in reader and size, so the checks below can tell that both were
    // replaced.
    ASSERT_EQ(carca_install_archiveAllocatorAndConstructorFromFunctions(otherFakeTag, &fakeConstruct, &fakeRead, 256),
              0);
    ASSERT_EQ(carca_install_archiveAllocatorAndConstructorFromFunctions(otherFakeTag, &fakeConstruct, &otherRead, 300),
              0);
    carca_archiveLoad* load = openObjects({recordObject(1, otherFakeTag, 1.0, 1)});
    cmath_xformPerspective* value = pop(load, otherFakeTag, 0);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(asFake(value)->n, 42);
    // The storage has the registered size, zeroed past the value type's size.
    EXPECT_EQ(storageSeenByConstructor.size(), static_cast<std::size_t>(valueSize));
    const auto* bytes = reinterpret_cast<const unsigned char*>(value);
    // Reads the 124 bytes from 176 to 299. Had the earlier size of 256 been kept, this would run
    // past the end of the storage.
    for (int i = valueSize; i < 300; ++i) ASSERT_EQ(bytes[i], 0) << i;
    carca_registeredValue_release(value);
    carca_archiveLoad_destroy(load);
}

// ---- a registered type that holds storage of its own ---------------------------

constexpr c_Int32 ownedTag = 0x7E000020;
// Goes up with each constructed block and down with each destroyed one, so 0 means that every
// block was freed, and a negative count that a destructor ran without a construction.
int liveBlocks = 0;
int destructions = 0;
bool failConstruction = false;

struct Owning {
    void* block;
    double x;
    c_Int32 n;
    // The fields before it take 20 bytes and this array 152; the 8-byte alignment adds 4 bytes of
    // padding to reach 176.
    unsigned char rest[valueSize - 24];
};
static_assert(sizeof(Owning) == valueSize);

Owning* asOwning(cmath_xformPerspective* value) { return reinterpret_cast<Owning*>(value); }

c_Int32 owningConstruct(cmath_xformPerspective* storage) {
    // Fails before the block is allocated, so nothing is left to free and the destructor must not
    // run for this value.
    if (failConstruction) return -77;
    asOwning(storage)->block = std::malloc(64);
    ++liveBlocks;
    return 0;
}

c_Int32 owningRead(carca_archiveObjectLoad* object, cmath_xformPerspective* value) {
    c_Int32 result = carca_archiveObjectLoad_popFront_double(object, &asOwning(value)->x);
    if (result >= 0) result = carca_archiveObjectLoad_popFront_c_Int32(object, &asOwning(value)->n);
    return result;
}

// The only place where the block is freed when a destructor is registered; the counters let the
// tests see each run.
c_Int32 owningDestroy(cmath_xformPerspective* value) {
    std::free(asOwning(value)->block);
    asOwning(value)->block = nullptr;
    --liveBlocks;
    ++destructions;
    return 0;
}

class OwningType : public ::testing::Test {
protected:
    void SetUp() override {
        liveBlocks = 0;
        destructions = 0;
        failConstruction = false;
        ASSERT_EQ(carca_install_archiveAllocatorAndConstructorFromFunctions(ownedTag, &owningConstruct, &owningRead,
                                                                            valueSize),
                  0);
        // Must follow the registration above, because a destructor can be added only to a tag that
        // is already registered.
        ASSERT_EQ(carca_install_archiveDestructorFromFunction(ownedTag, &owningDestroy), 0);
    }
};

TEST_F(OwningType, TheDestructorRunsAtReleaseAndAfterEveryFailedReadButNotAfterAFailedConstruction) {
    // The objects are, in order: sound, without its integer, of version 0, with another tag, too
    // short for a preamble, and sound again for the failing constructor.
    carca_archiveLoad* load =
        openObjects({recordObject(1, ownedTag, 2.5, 9), recordObject(1, ownedTag, 1.0, 1, false),
                     recordObject(0, ownedTag, 1.0, 1), recordObject(1, ownedTag + 1, 1.0, 1), Bytes{1, 2},
                     recordObject(1, ownedTag, 1.0, 1)});
    cmath_xformPerspective* value = nullptr;
    ASSERT_EQ(carca_archiveLoad_popFrontRegistered(load, ownedTag, &value), 0);
    EXPECT_EQ(asOwning(value)->x, 2.5);
    EXPECT_EQ(liveBlocks, 1);
    carca_registeredValue_release(value);
    EXPECT_EQ(destructions, 1);
    const c_Int32 failures[] = {carcaResultReadPastEnd, carcaResultRecordMismatch, carcaResultRecordMismatch,
                                carcaResultReadPastEnd};
    // At the first pass, value still holds the pointer released above, so the null check proves
    // that the failed call cleared it.
    for (c_Int32 code : failures) {
        EXPECT_EQ(carca_archiveLoad_popFrontRegistered(load, ownedTag, &value), code);
        EXPECT_EQ(value, nullptr);
    }
    // One run from the release and one from each of the four failed loads.
    EXPECT_EQ(destructions, 5);
    failConstruction = true;
    EXPECT_EQ(carca_archiveLoad_popFrontRegistered(load, ownedTag, &value), -77);
    EXPECT_EQ(destructions, 5);
    EXPECT_EQ(liveBlocks, 0);
    carca_archiveLoad_destroy(load);
}

TEST_F(OwningType, ADestructorNeedsARegistrationAndIsDroppedWithIt) {
    EXPECT_EQ(carca_install_archiveDestructorFromFunction(0x7E0000EE, &owningDestroy), carcaResultNotRegistered);
    // A later registration for the tag replaces the destructor too.
    ASSERT_EQ(carca_install_archiveAllocatorAndConstructorFromFunctions(ownedTag, &owningConstruct, &owningRead,
                                                                        valueSize),
              0);
    carca_archiveLoad* load = openObjects({recordObject(1, ownedTag, 1.0, 1)});
    cmath_xformPerspective* value = nullptr;
    ASSERT_EQ(carca_archiveLoad_popFrontRegistered(load, ownedTag, &value), 0);
    // Fetched before the release, after which the value must not be touched. With no destructor
    // registered, the release leaves the block alone and the test frees it itself.
    void* block = asOwning(value)->block;
    carca_registeredValue_release(value);
    EXPECT_EQ(destructions, 0);
    std::free(block);
    carca_archiveLoad_destroy(load);
}

// The bytes the C heap has handed out and not taken back. Under a sanitizer
// or valgrind, which keep their own heap, this stays put, and they find leaks
// themselves.
std::size_t heapInUse() { return mallinfo2().uordblks; }

TEST_F(OwningType, RepeatedLoadsLeaveNothingBehindInThePlainBuild) {
    // Each object is several kilobytes, so that a leaked object or value
    // shows at once.
    Bytes large = recordObject(1, ownedTag, 1.0, 1);
    // The zeros follow the record's fields, and owningRead stops after the integer, so the object
    // still loads.
    large.resize(4096, 0);
    // One object that loads, one that fails in the reader and one that fails at the preamble, so
    // that each of these ways out is repeated.
    const std::vector<Bytes> objects = {large, recordObject(1, ownedTag, 1.0, 1, false), recordObject(0, ownedTag, 1.0, 1)};
    const auto round = [&] {
        carca_archiveLoad* load = openObjects(objects);
        for (std::size_t i = 0; i < objects.size(); ++i) {
            cmath_xformPerspective* value = nullptr;
            (void)carca_archiveLoad_popFrontRegistered(load, ownedTag, &value);
            // After a failed load this releases null.
            carca_registeredValue_release(value);
        }
        carca_archiveLoad_destroy(load);
    };
    round();  // the heap's own bookkeeping settles
    const std::size_t before = heapInUse();
    // A single 176-byte value lost per round would add 88000 bytes over 500 rounds, far above the
    // 4096 allowed below.
    for (int i = 0; i < 500; ++i) round();
    EXPECT_LT(heapInUse(), before + 4096) << "bytes in use grew by " << heapInUse() - before;
    EXPECT_EQ(liveBlocks, 0);
}

TEST(Registration, NullFunctionsAndShortSizesAreRefused) {
    EXPECT_EQ(carca_install_archiveAllocatorAndConstructorFromFunctions(0x7E000010, nullptr, &fakeRead, valueSize),
              carcaResultNullArgument);
    EXPECT_EQ(carca_install_archiveAllocatorAndConstructorFromFunctions(0x7E000010, &fakeConstruct, nullptr, valueSize),
              carcaResultNullArgument);
    // The first size, 175, is one byte short of the value type and marks the limit; the others
    // cover zero and negative sizes.
    for (c_Int32 size : {valueSize - 1, 0, -1, INT32_MIN}) {
        EXPECT_EQ(carca_install_archiveAllocatorAndConstructorFromFunctions(0x7E000010, &fakeConstruct, &fakeRead, size),
                  carcaResultBadRegistration)
            << size;
    }
    // None of them was recorded.
    cmath_xformPerspective* value = nullptr;
    carca_archiveLoad* load = openObjects({recordObject(1, 0x7E000010, 1.0, 1)});
    // The record itself is sound, so this result can only come from the tag, which none of the
    // refused calls may have registered.
    EXPECT_EQ(carca_archiveLoad_popFrontRegistered(load, 0x7E000010, &value), carcaResultNotRegistered);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(carca_archiveLoad_popFrontRegistered(load, 0x7E000010, nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveLoad_popFrontRegistered(nullptr, fakeTag, &value), carcaResultNullArgument);
    carca_archiveLoad_destroy(load);
}

}  // namespace
