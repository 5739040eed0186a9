// The non-linear transforms through the recording double: the exact service
// calls of the polynomial and deformable loads, and the registration made when
// the library is loaded. Their payloads and the values they load are checked
// with every other type's in forms_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "double/recording_services.hpp"
#include "support/unit_samples.hpp"

namespace {

using recording::text;
using unit::bytesOf;
using unit::payload;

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
        auto value = unit::target<cmath_xformPoly>();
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
        recording::ObjectLoad in("in", bytesOf(payload<cmath_xformPoly>(three ? 3 : 0)));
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
        auto value = unit::target<cmath_xformDeform>();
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
        recording::ObjectLoad in("in", bytesOf(payload<cmath_xformDeform>(two ? 2 : 0)));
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
    auto value = unit::target<cmath_xformDeform>();
    recording::reset();
    recording::ArchiveLoad archive("archive", {unit::recordOf(195, payload<cmath_xformDeform>())});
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
