// The non-linear transforms through the recording double: the payload each
// one writes, worked out by hand; the load of that payload putting every
// value back in its own member; the exact service calls of the polynomial and
// deformable loads; and the registration made when the library is loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "double/recording_services.hpp"
#include "operations.hpp"
#include "unit/nonlinear_samples.hpp"

namespace {

using namespace nonlinear_samples;
using testing_operations::Operations;
using recording::text;

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
void expectServiceMembersOf(const T& value, const T& before) {
    EXPECT_EQ(value.leading, before.leading);
    EXPECT_TRUE(sameBits(value.unarchived, before.unarchived));
}

// ---- the six sample payloads -------------------------------------------------------

struct PerspectiveForm : Operations<cmath_xformPerspective> {
    using T = cmath_xformPerspective;
    static constexpr c_Int32 tag = 193;
    static constexpr std::size_t size = perspectivePayloadSize;
    static T sample(std::uint64_t mark) { return perspectiveSample(mark); }
    static T target() { return perspectiveTarget(); }
    static Bytes payload() { return perspectivePayload(); }
    static void release(T&) {}
    static void expectArchived(const T& loaded, const T& saved) {
        EXPECT_TRUE(sameBits(loaded.linear, saved.linear));
        EXPECT_TRUE(sameBits(loaded.matrix3, saved.matrix3));
    }
};

template <c_Int32 N>
struct PolyForm : Operations<cmath_xformPoly> {
    using T = cmath_xformPoly;
    static constexpr c_Int32 tag = 196;
    static constexpr std::size_t size = N == 3 ? polyPayloadSize3 : polyPayloadSize0;
    static T sample(std::uint64_t mark) { return polySample(N, mark); }
    static T target() { return polyTarget(); }
    static Bytes payload() { return N == 3 ? polyPayload3() : polyPayload0(); }
    static void release(T& value) { recording::freePoly(value); }
    static void expectArchived(const T& loaded, const T& saved) {
        EXPECT_TRUE(sameBits(loaded.linear, saved.linear));
        EXPECT_EQ(loaded.integer1, saved.integer1);
        EXPECT_EQ(loaded.integer2, saved.integer2);
        ASSERT_EQ(loaded.count, saved.count);
        for (c_Int32 i = 0; i < saved.count; ++i) EXPECT_EQ(loaded.numberList[i], saved.numberList[i]) << i;
        EXPECT_EQ(loaded.integer3, saved.integer3);
        EXPECT_EQ(loaded.integer4, saved.integer4);
        EXPECT_EQ(loaded.integer5, saved.integer5);
        EXPECT_EQ(loaded.flag1, saved.flag1);
        EXPECT_TRUE(sameBits(loaded.linear2, saved.linear2));
        EXPECT_EQ(loaded.flag2, saved.flag2);
        EXPECT_TRUE(sameBits(loaded.linear3, saved.linear3));
    }
};

struct PolarForm : Operations<cmath_xformPolar> {
    using T = cmath_xformPolar;
    static constexpr c_Int32 tag = 197;
    static constexpr std::size_t size = polarPayloadSize;
    static T sample(std::uint64_t mark) { return polarSample(mark); }
    static T target() { return polarTarget(); }
    static Bytes payload() { return polarPayload(); }
    static void release(T&) {}
    // Each member by name: the archive order is not the memory order.
    static void expectArchived(const T& loaded, const T& saved) {
        EXPECT_TRUE(sameBits(loaded.linear, saved.linear));
        EXPECT_EQ(loaded.number1, saved.number1);
        EXPECT_EQ(loaded.number2, saved.number2);
        EXPECT_EQ(loaded.number3, saved.number3);
        EXPECT_EQ(loaded.number4, saved.number4);
        EXPECT_EQ(loaded.number5, saved.number5);
        EXPECT_EQ(loaded.number6, saved.number6);
        EXPECT_EQ(loaded.flag1, saved.flag1);
        EXPECT_EQ(loaded.flag2, saved.flag2);
        EXPECT_EQ(loaded.number7, saved.number7);
        EXPECT_EQ(loaded.number8, saved.number8);
        EXPECT_EQ(loaded.number9, saved.number9);
        EXPECT_EQ(loaded.number10, saved.number10);
        EXPECT_EQ(loaded.number11, saved.number11);
        EXPECT_EQ(loaded.number12, saved.number12);
        EXPECT_EQ(loaded.flag3, saved.flag3);
        EXPECT_EQ(loaded.flag4, saved.flag4);
    }
};

template <c_Int32 N>
struct DeformForm : Operations<cmath_xformDeform> {
    using T = cmath_xformDeform;
    static constexpr c_Int32 tag = 195;
    static constexpr std::size_t size = N == 2 ? deformPayloadSize2 : deformPayloadSize0;
    static T sample(std::uint64_t mark) { return deformSample(N, mark); }
    static T target() { return deformTarget(); }
    static Bytes payload() { return N == 2 ? deformPayload2() : deformPayload0(); }
    static void release(T& value) { recording::freeDeform(value); }
    static void expectVectors(const cmath_vect* loaded, const cmath_vect* saved, c_Int32 count, const char* list) {
        for (c_Int32 i = 0; i < count; ++i) {
            EXPECT_EQ(loaded[i].x, saved[i].x) << list << " " << i;
            EXPECT_EQ(loaded[i].y, saved[i].y) << list << " " << i;
        }
    }
    static void expectArchived(const T& loaded, const T& saved) {
        EXPECT_TRUE(sameBits(loaded.linear, saved.linear));
        EXPECT_EQ(loaded.parameter, saved.parameter);
        ASSERT_EQ(loaded.count, saved.count);
        const c_Int32 n = saved.count;
        expectVectors(loaded.vectorList1, saved.vectorList1, n, "vectorList1");
        expectVectors(loaded.vectorList2, saved.vectorList2, n, "vectorList2");
        expectVectors(loaded.vectorList3, saved.vectorList3, n, "vectorList3");
        expectVectors(loaded.vectorList4, saved.vectorList4, n, "vectorList4");
        for (c_Int32 i = 0; i < n; ++i) {
            EXPECT_EQ(loaded.flagList[i], saved.flagList[i]) << i;
            EXPECT_EQ(loaded.numberList1[i], saved.numberList1[i]) << i;
            EXPECT_EQ(loaded.numberList2[i], saved.numberList2[i]) << i;
        }
        EXPECT_TRUE(sameBits(loaded.inlineNumbers, saved.inlineNumbers));
        ASSERT_NE(loaded.matrixRows, nullptr);
        for (c_Int32 r = 0; r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r)
            for (c_Int32 c = 0; c < n; ++c) EXPECT_EQ(loaded.matrixRows[r][c], saved.matrixRows[r][c]) << r << "," << c;
        EXPECT_EQ(loaded.flag, saved.flag);
    }
};

template <class Form>
class NonlinearForm : public ::testing::Test {
protected:
    void SetUp() override { recording::reset(); }
};

using Forms = ::testing::Types<PerspectiveForm, PolyForm<3>, PolyForm<0>, PolarForm, DeformForm<2>, DeformForm<0>>;
TYPED_TEST_SUITE(NonlinearForm, Forms);

TYPED_TEST(NonlinearForm, PayloadIsTheOneWorkedOutByHand) {
    using Form = TypeParam;
    ASSERT_EQ(Form::payload().size(), Form::size);
    const Bytes before{0xEE, 0x01};
    // Two values that differ only in the members of the service save alike.
    for (std::uint64_t mark : {0xA1ull, 0x7FF8DEADBEEF0001ull}) {
        auto value = Form::sample(mark);
        recording::ObjectSave out("out", before);
        EXPECT_EQ(Form::fieldSave(out.get(), &value), 0);
        EXPECT_EQ(out.bytes(), join({before, Form::payload()})) << "mark " << mark;
        Form::release(value);
    }
}

TYPED_TEST(NonlinearForm, NestedSaveFramesThePayloadInOneRecord) {
    using Form = TypeParam;
    auto value = Form::sample(0xA1);
    const Bytes before{0xEE, 0x01, 0x02};
    recording::ObjectSave out("out", before);
    EXPECT_GE(Form::nestedSave(out.get(), &value), 0);
    const auto length = static_cast<std::uint32_t>(recording::encode::preambleSize + Form::size);
    EXPECT_EQ(out.bytes(), join({before, recording::encode::preamble(1, Form::tag, length), Form::payload()}));
    Form::release(value);
}

// The load stores every archived value into its own member, consumes exactly
// the payload and leaves the members of the service alone.
TYPED_TEST(NonlinearForm, LoadPutsEveryValueBackInItsOwnMember) {
    using Form = TypeParam;
    auto saved = Form::sample(0xA1);
    auto value = Form::target();
    const auto before = value;
    recording::ObjectLoad in("in", join({Form::payload(), Bytes{0x99}}));
    EXPECT_EQ(Form::fieldLoad(in.get(), &value), 0);
    Form::expectArchived(value, saved);
    expectServiceMembersOf(value, before);
    EXPECT_EQ(in.readPosition(), Form::size);
    Form::release(value);
    Form::release(saved);
}

// ---- the service calls of a load ------------------------------------------------------

std::vector<std::string> lines(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
std::vector<std::string> reads(const std::string& function, std::initializer_list<double> values,
                               const std::string& object = "in") {
    std::vector<std::string> out;
    for (double v : values) out.push_back(function + " " + object + " " + text(v));
    return out;
}
std::vector<std::string> doubles(std::initializer_list<double> values) { return reads("popFront_double", values); }
std::vector<std::string> int32s(std::initializer_list<double> values) { return reads("popFront_c_Int32", values); }
std::vector<std::string> booleans(std::initializer_list<double> values) { return reads("popFront_c_Bool", values); }

// The target's block of two numbers was made before the reset: its name is
// prior#k, k counting the blocks still live then.
TEST(NonlinearLoadCalls, PolynomialResizesOnceAfterTheCountIsRead) {
    for (const bool three : {true, false}) {
        auto value = polyTarget();
        recording::reset();
        const std::string old = recording::blockName(value.numberList);
        const std::vector<std::string> expected =
            three ? lines({{"popFront_c_UInt8 in 0"}, doubles({1, 2, 3, 4, 5, 6}), int32s({7, -8, 3}),
                           {"realloc 24 " + old + " block#1"}, doubles({0.5, 1.5, 2.5}), int32s({9, 10, -11}),
                           booleans({1}), doubles({12, 13, 14, 15, 16, 17}), booleans({0}),
                           doubles({18, 19, 20, 21, 22, 23})})
                  : lines({{"popFront_c_UInt8 in 0"}, doubles({1, 2, 3, 4, 5, 6}), int32s({7, -8, 0}),
                           {"realloc 0 " + old + " block#1"}, int32s({9, 10, -11}), booleans({1}),
                           doubles({12, 13, 14, 15, 16, 17}), booleans({0}), doubles({18, 19, 20, 21, 22, 23})});
        const int blocksBefore = recording::liveBlocks();
        recording::ObjectLoad in("in", three ? polyPayload3() : polyPayload0());
        EXPECT_EQ(carca_archiveObjectLoad_popFront_cmath_xformPoly(in.get(), &value), 0);
        EXPECT_EQ(recording::log(), expected);
        EXPECT_EQ(recording::liveBlocks(), blocksBefore);
        recording::freePoly(value);
    }
}

// The target's matrix row block was made before the reset (prior#k). After
// the scratch block (block#1) the double's init makes seven lists (block#2 to
// block#8) and matrix storage of its own (rows block#9, then one block per
// row); the matrix remade after it follows those.
TEST(NonlinearLoadCalls, DeformableGoesThroughScratchInitAndNewMatrixStorage) {
    for (const bool two : {true, false}) {
        auto value = deformTarget();
        recording::reset();
        // Deallocated: the matrix storage init made, after its seven lists.
        const std::string deallocate = "deformDeallocateMatrix block#9";
        const std::vector<std::string> expected =
            two ? lines({{"popFront_c_UInt8 in 0"}, doubles({1, 2, 3, 4, 5, 6, 0.5}), int32s({2}), {"alloc 32 block#1"},
                         doubles({31, 32, 33, 34}), {"deformInit block#1 2 0.5 [31 32 33 34]"},
                         doubles({11, 12, 13, 14, 21, 22, 23, 24, 41, 42, 43, 44}), booleans({1, 0}),
                         doubles({51, 52, 61, 62, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82}),
                         {deallocate, "deformAllocateMatrix 5 2 block#15"},
                         doubles({100, 101, 110, 111, 120, 121, 130, 131, 140, 141}), booleans({1}),
                         {"cleanupExecute 1 -1 0 {0 49 &block#1 free}", "free block#1"}})
                : lines({{"popFront_c_UInt8 in 0"}, doubles({1, 2, 3, 4, 5, 6, 0.5}), int32s({0}), {"alloc 0 block#1"},
                         {"deformInit block#1 0 0.5 []"}, doubles({71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82}),
                         {deallocate, "deformAllocateMatrix 3 0 block#13"}, booleans({1}),
                         {"cleanupExecute 1 -1 0 {0 49 &block#1 free}", "free block#1"}});
        const int blocksBefore = recording::liveBlocks();
        recording::ObjectLoad in("in", two ? deformPayload2() : deformPayload0());
        EXPECT_EQ(carca_archiveObjectLoad_popFront_cmath_xformDeform(in.get(), &value), 0);
        EXPECT_EQ(recording::log(), expected);
        // Seven new lists for seven old ones; the matrix of 4 rows gave way to
        // one of count + CMATH_XFORMDEFORM_EXTRA_ROWS rows; init's own matrix
        // and the scratch block are gone.
        EXPECT_EQ(recording::liveBlocks(), blocksBefore - 4 + (value.count + CMATH_XFORMDEFORM_EXTRA_ROWS));
        recording::freeDeform(value);
    }
}

// Inside a top-level load the reader's own cleanup run (the scratch block)
// comes before the run of the top-level load (its object load).
TEST(NonlinearLoadCalls, DeformableCleanupRunsBeforeTheTopLevelOne) {
    auto value = deformTarget();
    recording::reset();
    const auto length = static_cast<std::uint32_t>(recording::encode::preambleSize + deformPayloadSize2);
    recording::ArchiveLoad archive("archive", {join({recording::encode::preamble(1, 195, length), deformPayload2()})});
    EXPECT_EQ(carca_archiveLoad_byValue_cmath_xformDeform(archive.get(), &value), 0);
    const auto& log = recording::log();
    ASSERT_GT(log.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
              (std::vector<std::string>{"objectLoad.construct load#1", "popFrontObject archive load#1",
                                        "readPreamble load#1 1 195 425"}));
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{"cleanupExecute 1 -1 0 {0 49 &block#1 free}", "free block#1",
                                        "cleanupExecute 1 -1 0 {0 50 load#1 objectLoad.destruct}",
                                        "objectLoad.destruct load#1"}));
    EXPECT_EQ(recording::liveObjects(), 0);
    recording::freeDeform(value);
}

// ---- the registration ---------------------------------------------------------------

TEST(NonlinearRegistration, MadeOnceBeforeMainForThePerspectiveTransform) {
    const auto& made = recording::registrations();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].tag, 193);
    EXPECT_EQ(made[0].construct, &cmath_xformPerspective_construct);
    EXPECT_EQ(made[0].read, &carca_archiveObjectLoad_popFront_cmath_xformPerspective);
    EXPECT_EQ(made[0].size, 176);
    EXPECT_TRUE(made[0].beforeTests);
}

}  // namespace
