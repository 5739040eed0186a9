// Each type's archive form, as the oracle (support/samples.hpp) works it out
// by hand, checked through all six operations over the recording double: the
// primitive calls and bytes of the payload on save, each value back in its own
// member on load. The frame's own calls around the payload are those pinned in
// frame_test.cpp (unit_samples.hpp writes them out once).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/leak_check.hpp"
#include "support/unit_samples.hpp"

namespace {

using namespace unit;
using recording::log;

// The counts each type is checked with: the lists' sample count and an empty list.
template <class T>
std::vector<c_Int32> counts() {
    if constexpr (samples::hasLists<T>) return {Oracle<T>::sampleCount, 0};
    return {0};
}

template <class T>
class Forms : public LeakCheck<> {
protected:
    using Traits = zelarmt::Traits<T>;
    static constexpr c_Int32 tag = Oracle<T>::tag;

    // Runs `save(count, value)` on the sample of each count, made with each of
    // two marks in the members of the non-linear transform service: two values
    // that differ only there save alike, for no writer reads them.
    template <class Save>
    static void forEachSample(Save save) {
        for (const c_Int32 count : counts<T>()) {
            for (const std::uint64_t mark : {0xA1ull, 0x7FF8DEADBEEF0001ull}) {
                SCOPED_TRACE(testing::Message() << "count " << count << ", mark " << mark);
                T value = sample<T>(count, mark);
                recording::reset();
                save(count, value);
                release(value);
            }
        }
    }

    // Runs `load(expected, value)` for each count: the load of a target from
    // the payload `expected` of the sample; then the value must hold every
    // archived member of the sample.
    template <class Load>
    static void forEachLoad(Load load) {
        for (const c_Int32 count : counts<T>()) {
            SCOPED_TRACE(count);
            const Payload expected = payload<T>(count);
            T saved = sample<T>(count);
            T value = target<T>();
            load(expected, value);
            EXPECT_TRUE(samples::sameArchived(value, saved));
            release(value);
            release(saved);
        }
    }
};
TYPED_TEST_SUITE(Forms, samples::Types<>, samples::TypeNames);

TYPED_TEST(Forms, FieldWriterAppendsThePayload) {
    TestFixture::forEachSample([](c_Int32 count, TypeParam& value) {
        recording::ObjectSave out("out", {0x5A});
        EXPECT_EQ(TestFixture::Traits::fieldSave(out.get(), &value), 0);
        EXPECT_EQ(log(), payloadLines(payload<TypeParam>(count), "pushBack", "out"));
        EXPECT_EQ(out.bytes(), recording::encode::join({Bytes{0x5A}, bytesOf(payload<TypeParam>(count))}));
    });
}

TYPED_TEST(Forms, NestedSaveWrapsThePayloadInARecordOfTheTypesTag) {
    TestFixture::forEachSample([](c_Int32 count, TypeParam& value) {
        const Bytes before{0xEE, 0x01, 0x02};
        recording::ObjectSave out("out", before);
        const Payload expected = payload<TypeParam>(count);
        EXPECT_EQ(TestFixture::Traits::nestedSave(out.get(), &value), 0);
        EXPECT_EQ(log(), nestedSaveCalls("out", TestFixture::tag, 3, recordLength(expected),
                                         payloadLines(expected, "pushBack", "out")));
        EXPECT_EQ(out.bytes(), recording::encode::join({before, recordOf(TestFixture::tag, expected)}));
    });
}

TYPED_TEST(Forms, TopLevelSaveAppendsTheRecordAsOneObject) {
    TestFixture::forEachSample([](c_Int32 count, TypeParam& value) {
        recording::ArchiveSave archive("archive");
        const Payload expected = payload<TypeParam>(count);
        EXPECT_EQ(TestFixture::Traits::topSave(archive.get(), &value), 0);
        EXPECT_EQ(log(), topSaveCalls(TestFixture::tag, recordLength(expected),
                                      payloadLines(expected, "pushBack", "save#1")));
        EXPECT_EQ(archive.objects(), std::vector<Bytes>{recordOf(TestFixture::tag, expected)});
    });
}

// The reader stores every value into its own member, consumes exactly the
// payload and leaves the members of the service alone. The readers of the
// types with lists make calls of their own besides the payload's reads
// (nonlinear_forms_test.cpp follows them call by call).
TYPED_TEST(Forms, FieldReaderReadsThePayloadIntoEachMember) {
    using T = TypeParam;
    TestFixture::forEachLoad([](const Payload& expected, T& value) {
        const T before = value;
        recording::ObjectLoad in("in", recording::encode::join({bytesOf(expected), Bytes{0x99}}));
        recording::reset();
        EXPECT_EQ(TestFixture::Traits::fieldLoad(in.get(), &value), 0);
        if constexpr (!samples::hasLists<T>) {
            EXPECT_EQ(log(), payloadLines(expected, "popFront", "in"));
        }
        if constexpr (samples::isNonlinear<T>) {
            EXPECT_TRUE(samples::sameServiceMembers(value, before));
        }
        EXPECT_EQ(in.readPosition(), bytesOf(expected).size());
    });
}

TYPED_TEST(Forms, NestedLoadReadsTheRecord) {
    using T = TypeParam;
    TestFixture::forEachLoad([](const Payload& expected, T& value) {
        recording::ObjectLoad in("in", recordOf(TestFixture::tag, expected));
        recording::reset();
        EXPECT_EQ(TestFixture::Traits::nestedLoad(in.get(), &value), 0);
        if constexpr (!samples::hasLists<T>) {
            EXPECT_EQ(log(), nestedLoadCalls("in", TestFixture::tag, recordLength(expected),
                                             payloadLines(expected, "popFront", "in")));
        }
        EXPECT_EQ(in.readPosition(), recordLength(expected));
    });
}

TYPED_TEST(Forms, TopLevelLoadReadsTheRecordOfTheNextObject) {
    using T = TypeParam;
    TestFixture::forEachLoad([](const Payload& expected, T& value) {
        recording::ArchiveLoad archive("archive", {recordOf(TestFixture::tag, expected)});
        recording::reset();
        EXPECT_EQ(TestFixture::Traits::topLoad(archive.get(), &value), 0);
        if constexpr (!samples::hasLists<T>) {
            EXPECT_EQ(log(), topLoadCalls(TestFixture::tag, recordLength(expected),
                                          payloadLines(expected, "popFront", "load#1")));
        }
        EXPECT_EQ(archive.remaining(), 0u);
    });
}

// What the top-level save writes, the top-level load reads back.
TYPED_TEST(Forms, TopLevelSaveAndLoadRoundTrip) {
    using T = TypeParam;
    T saved = sample<T>();
    recording::ArchiveSave archive("archive");
    ASSERT_EQ(TestFixture::Traits::topSave(archive.get(), &saved), 0);
    recording::ArchiveLoad load("archive", archive.objects());
    T value = target<T>();
    EXPECT_EQ(TestFixture::Traits::topLoad(load.get(), &value), 0);
    EXPECT_TRUE(samples::sameArchived(value, saved));
    release(value);
    release(saved);
}

// A transform's payload is its members' payloads back to back, with no
// preamble between them: the planar one vector first, the other two matrix
// first.
TEST(LinearTransformPayloads, AreTheirMembersPayloadsBackToBack) {
    auto parts = [](auto write) {
        recording::ObjectSave out("out");
        write(out.get());
        return out.bytes();
    };
    const cmath_xformLinear planar = sample<cmath_xformLinear>();
    const cmath_xform3Linear spatial = sample<cmath_xform3Linear>();
    const cmath_xformLinear1 single = sample<cmath_xformLinear1>();
    EXPECT_EQ(parts([&](carca_archiveObjectSave* o) { carca_archiveObjectSave_pushBack_cmath_xformLinear(o, &planar); }),
              parts([&](carca_archiveObjectSave* o) {
                  carca_archiveObjectSave_pushBack_cmath_vect(o, &planar.vector);
                  carca_archiveObjectSave_pushBack_cmath_matrix(o, &planar.matrix);
              }));
    EXPECT_EQ(parts([&](carca_archiveObjectSave* o) { carca_archiveObjectSave_pushBack_cmath_xform3Linear(o, &spatial); }),
              parts([&](carca_archiveObjectSave* o) {
                  carca_archiveObjectSave_pushBack_cmath_matrix3(o, &spatial.matrix);
                  carca_archiveObjectSave_pushBack_cmath_vect3(o, &spatial.vector);
              }));
    EXPECT_EQ(parts([&](carca_archiveObjectSave* o) { carca_archiveObjectSave_pushBack_cmath_xformLinear1(o, &single); }),
              parts([&](carca_archiveObjectSave* o) {
                  carca_archiveObjectSave_pushBack_cmath_matrix1(o, &single.matrix);
                  carca_archiveObjectSave_pushBack_cmath_vect1(o, &single.vector);
              }));
}

}  // namespace
