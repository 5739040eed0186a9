// The non-linear transform service on its own: construction, the deformable
// transform's init and matrix storage, the polynomial transform's number
// list. Leaks and out-of-bounds accesses are left to the sanitizer and
// valgrind runs of this suite: every test releases what it made.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "zelarca.h"
#include "zelnlxf.h"

namespace {

// The registration of the archive service takes this constructor as it is.
static_assert(std::is_same_v<decltype(&cmath_xformPerspective_construct), carca_registeredConstructor>);

template <class T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
T filledWith(unsigned char byte) {
    T value;
    std::memset(static_cast<void*>(&value), byte, sizeof value);
    return value;
}

void expectIdentity(const cmath_xformLinear& linear) {
    EXPECT_EQ(linear.vector.x, 0.0);
    EXPECT_EQ(linear.vector.y, 0.0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(linear.matrix.element[r][c], r == c ? 1.0 : 0.0) << r << "," << c;
}

// The seven lists of an empty deformable transform (its matrix apart).
void expectNoLists(const cmath_xformDeform& value) {
    EXPECT_EQ(value.vectorList1, nullptr);
    EXPECT_EQ(value.vectorList2, nullptr);
    EXPECT_EQ(value.vectorList3, nullptr);
    EXPECT_EQ(value.vectorList4, nullptr);
    EXPECT_EQ(value.flagList, nullptr);
    EXPECT_EQ(value.numberList1, nullptr);
    EXPECT_EQ(value.numberList2, nullptr);
}

// Every element of rows x columns is writable, and no two share storage:
// distinct values written to all of them read back unchanged.
void expectMatrixOfSize(double** matrix, c_Int32 rows, c_Int32 columns) {
    ASSERT_NE(matrix, nullptr);
    for (c_Int32 r = 0; r < rows; ++r) {
        for (c_Int32 c = 0; c < columns; ++c) {
            ASSERT_EQ(matrix[r][c], 0.0) << "element " << r << "," << c << " is not zeroed";
            matrix[r][c] = static_cast<double>(r) * columns + c + 1;
        }
    }
    for (c_Int32 r = 0; r < rows; ++r)
        for (c_Int32 c = 0; c < columns; ++c) ASSERT_EQ(matrix[r][c], static_cast<double>(r) * columns + c + 1);
}

TEST(NlxfResultName, NamesEachCodeOfTheServiceByItsIdentifierAndNoOther) {
    EXPECT_STREQ(cnlxf_resultName(cnlxfResultNegativeCount), "cnlxfResultNegativeCount");
    EXPECT_STREQ(cnlxf_resultName(cnlxfResultOutOfMemory), "cnlxfResultOutOfMemory");
    EXPECT_STREQ(cnlxf_resultName(cnlxfResultTooLarge), "cnlxfResultTooLarge");
    EXPECT_STREQ(cnlxf_resultName(cnlxfResultNullArgument), "cnlxfResultNullArgument");
    for (c_Int32 other : std::initializer_list<c_Int32>{0, 1, -1, -200, -205, csysResultOutOfMemory,
                                                          carcaResultNullArgument, INT32_MIN}) {
        EXPECT_EQ(cnlxf_resultName(other), nullptr) << other;
    }
}

// ---- perspective transform -----------------------------------------------------

TEST(NlxfPerspective, ConstructMakesTheIdentityInStorageOfAnyContent) {
    auto value = filledWith<cmath_xformPerspective>(0xA5);
    ASSERT_EQ(cmath_xformPerspective_construct(&value), 0);
    expectIdentity(value.linear);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(value.matrix3.element[r][c], r == c ? 1.0 : 0.0) << r << "," << c;
    // The service's own members are set up the same way every time.
    auto other = filledWith<cmath_xformPerspective>(0x3C);
    ASSERT_EQ(cmath_xformPerspective_construct(&other), 0);
    EXPECT_TRUE(sameBytes(value, other));
}

TEST(NlxfPerspective, ConstructRefusesNull) {
    EXPECT_EQ(cmath_xformPerspective_construct(nullptr), cnlxfResultNullArgument);
}

// ---- deformable transform: construct, destroy ------------------------------------

TEST(NlxfDeform, ConstructMakesAnEmptyTransformWithThreeEmptyMatrixRows) {
    auto value = filledWith<cmath_xformDeform>(0xA5);
    ASSERT_EQ(cmath_xformDeform_construct(&value), 0);
    EXPECT_EQ(value.count, 0);
    expectIdentity(value.linear);
    expectNoLists(value);
    EXPECT_NE(value.matrixRows, nullptr);
    for (double number : value.inlineNumbers) EXPECT_EQ(number, 0.0);
    EXPECT_EQ(value.flag, 0);
    EXPECT_EQ(cmath_xformDeform_destroy(&value), 0);
}

TEST(NlxfDeform, DestroyLeavesNullPointersAndCountZeroAndCanBeRepeated) {
    cmath_xformDeform value;
    ASSERT_EQ(cmath_xformDeform_construct(&value), 0);
    const std::array<cmath_vect, 2> vectors{{{1, 2}, {3, 4}}};
    ASSERT_EQ(cmath_xformDeform_init(&value, vectors.data(), 2, 0.5), 0);
    ASSERT_EQ(cmath_xformDeform_destroy(&value), 0);
    EXPECT_EQ(value.count, 0);
    expectNoLists(value);
    EXPECT_EQ(value.matrixRows, nullptr);
    EXPECT_EQ(cmath_xformDeform_destroy(&value), 0);
    EXPECT_EQ(cmath_xformDeform_construct(nullptr), cnlxfResultNullArgument);
    EXPECT_EQ(cmath_xformDeform_destroy(nullptr), cnlxfResultNullArgument);
}

// ---- deformable transform: init ----------------------------------------------------

class NlxfDeformInit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(cmath_xformDeform_construct(&value), 0);
        value.linear = {{7, 8}, {{{9, 10}, {11, 12}}}};
        for (int i = 0; i < 12; ++i) value.inlineNumbers[i] = 100 + i;
        value.flag = 5;
    }
    void TearDown() override { EXPECT_EQ(cmath_xformDeform_destroy(&value), 0); }

    // Everything init guarantees for n vectors, and that it left alone what it
    // must not change.
    void expectInitialisedFrom(const std::vector<cmath_vect>& vectors, double parameter,
                               const cmath_xformDeform& before) {
        const auto n = static_cast<c_Int32>(vectors.size());
        EXPECT_EQ(value.count, n);
        EXPECT_EQ(value.parameter, parameter);
        EXPECT_TRUE(sameBytes(value.linear, before.linear));
        EXPECT_EQ(value.leading, before.leading);
        EXPECT_TRUE(sameBytes(value.unarchived, before.unarchived));
        EXPECT_TRUE(sameBytes(value.inlineNumbers, before.inlineNumbers));
        EXPECT_EQ(value.flag, before.flag);
        for (c_Int32 i = 0; i < n; ++i) {
            EXPECT_EQ(value.vectorList3[i].x, vectors[i].x) << i;
            EXPECT_EQ(value.vectorList3[i].y, vectors[i].y) << i;
            for (const cmath_vect* list : {value.vectorList1, value.vectorList2, value.vectorList4}) {
                EXPECT_EQ(list[i].x, 0.0);
                EXPECT_EQ(list[i].y, 0.0);
            }
            EXPECT_EQ(value.flagList[i], 0);
            EXPECT_EQ(value.numberList1[i], 0.0);
            EXPECT_EQ(value.numberList2[i], 0.0);
        }
        // Every element is writable: the lists really hold n elements each.
        for (c_Int32 i = 0; i < n; ++i) {
            value.vectorList1[i] = value.vectorList2[i] = value.vectorList4[i] = {1.0 * i, -1.0 * i};
            value.flagList[i] = i;
            value.numberList1[i] = value.numberList2[i] = 2.0 * i;
        }
        expectMatrixOfSize(value.matrixRows, n + CMATH_XFORMDEFORM_EXTRA_ROWS, n);
    }

    cmath_xformDeform value;
};

TEST_F(NlxfDeformInit, SizesEveryListAndKeepsACopyOfTheVectors) {
    std::vector<cmath_vect> vectors{{1.5, -2}, {3, 4}, {-0.0, 1e300}};
    const cmath_xformDeform before = value;
    ASSERT_EQ(cmath_xformDeform_init(&value, vectors.data(), 3, 0.25), 0);
    EXPECT_NE(value.vectorList3, vectors.data());
    const std::vector<cmath_vect> original = vectors;
    vectors.assign(3, cmath_vect{-9, -9});  // the caller may reuse or release its vectors
    expectInitialisedFrom(original, 0.25, before);
}

TEST_F(NlxfDeformInit, ReplacesTheListsOfAnEarlierInit) {
    // Growing, shrinking and emptying in turn; what each init does not keep is
    // released (the leak checkers of the sanitizer and valgrind runs see it).
    for (c_Int32 n : {4, 9, 1, 0, 6}) {
        std::vector<cmath_vect> vectors;
        for (c_Int32 i = 0; i < n; ++i) vectors.push_back({1.0 * i, 10.0 * n});
        const cmath_xformDeform before = value;
        ASSERT_EQ(cmath_xformDeform_init(&value, vectors.data(), n, n / 2.0), 0) << n;
        expectInitialisedFrom(vectors, n / 2.0, before);
    }
}

TEST_F(NlxfDeformInit, AcceptsTheValuesOwnVectorsAsItsSource) {
    const std::vector<cmath_vect> vectors{{1, 2}, {3, 4}, {5, 6}};
    ASSERT_EQ(cmath_xformDeform_init(&value, vectors.data(), 3, 1.0), 0);
    const cmath_xformDeform before = value;
    ASSERT_EQ(cmath_xformDeform_init(&value, value.vectorList3, 3, 2.0), 0);
    expectInitialisedFrom(vectors, 2.0, before);
}

TEST_F(NlxfDeformInit, CountZeroIsValidAndNeedsNoVectors) {
    const std::vector<cmath_vect> vectors{{1, 2}, {3, 4}};
    ASSERT_EQ(cmath_xformDeform_init(&value, vectors.data(), 2, 1.0), 0);
    const cmath_xformDeform before = value;
    ASSERT_EQ(cmath_xformDeform_init(&value, nullptr, 0, -3.0), 0);
    expectInitialisedFrom({}, -3.0, before);
}

// Init keeps the lists and the matrix a value holds when they have room for
// the new count, and not far too much; either way the value comes out as a
// fresh init leaves it. The old lists and matrix are full of non-zero numbers,
// so a kept one that was not cleared, or laid out for the old count, shows.
struct Reinit {
    const char* name;
    c_Int32 from;
    c_Int32 to;
    bool kept;  // the lists and the matrix storage
};
void PrintTo(const Reinit& reinit, std::ostream* out) { *out << reinit.name; }

class NlxfDeformReinit : public NlxfDeformInit, public ::testing::WithParamInterface<Reinit> {};

std::vector<cmath_vect> controlVectors(c_Int32 n, double seed) {
    std::vector<cmath_vect> vectors;
    for (c_Int32 i = 0; i < n; ++i) vectors.push_back({seed + i, -seed - i});
    return vectors;
}

TEST_P(NlxfDeformReinit, KeepsListsWithRoomAndClearsThem) {
    const std::vector<cmath_vect> first = controlVectors(GetParam().from, 1000);
    ASSERT_EQ(cmath_xformDeform_init(&value, first.data(), GetParam().from, 1.0), 0);
    for (c_Int32 i = 0; i < GetParam().from; ++i) {
        value.vectorList1[i] = value.vectorList2[i] = value.vectorList4[i] = {-1, -2};
        value.flagList[i] = 3;
        value.numberList1[i] = value.numberList2[i] = -4;
    }
    for (c_Int32 r = 0; r < GetParam().from + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r)
        for (c_Int32 c = 0; c < GetParam().from; ++c) value.matrixRows[r][c] = -5;
    const cmath_xformDeform before = value;

    const std::vector<cmath_vect> second = controlVectors(GetParam().to, 2000);
    ASSERT_EQ(cmath_xformDeform_init(&value, second.data(), GetParam().to, 2.0), 0);
    EXPECT_EQ(value.vectorList1 == before.vectorList1, GetParam().kept);
    EXPECT_EQ(value.matrixRows == before.matrixRows, GetParam().kept);
    expectInitialisedFrom(second, 2.0, before);
}

// Kept blocks are reused in place; new ones are made before the old ones are
// released, so a new block never has the old one's address.
INSTANTIATE_TEST_SUITE_P(Counts, NlxfDeformReinit,
                         ::testing::Values(Reinit{"empty", 0, 0, true}, Reinit{"sameCount", 16, 16, true},
                                           Reinit{"smaller", 16, 12, true}, Reinit{"larger", 4, 9, false},
                                           Reinit{"farSmaller", 200, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The vectors may lie in a list that init keeps and clears: they are taken
// before anything is cleared.
TEST_F(NlxfDeformInit, TakesTheVectorsBeforeClearingAKeptList) {
    const std::vector<cmath_vect> vectors = controlVectors(5, 10);
    ASSERT_EQ(cmath_xformDeform_init(&value, controlVectors(5, 0).data(), 5, 1.0), 0);
    std::copy(vectors.begin(), vectors.end(), value.vectorList1);
    const cmath_vect* kept = value.vectorList1;
    const cmath_xformDeform before = value;
    ASSERT_EQ(cmath_xformDeform_init(&value, value.vectorList1, 5, 2.0), 0);
    EXPECT_EQ(value.vectorList1, kept);
    expectInitialisedFrom(vectors, 2.0, before);
}

struct RefusedInit {
    const char* name;
    bool withVectors;
    c_Int32 n;
    c_Int32 expected;
};
void PrintTo(const RefusedInit& refused, std::ostream* out) { *out << refused.name; }

class NlxfDeformInitRefused : public NlxfDeformInit, public ::testing::WithParamInterface<RefusedInit> {};

// A refused init changes no byte of the value, whatever lists it holds.
TEST_P(NlxfDeformInitRefused, LeavesTheValueUnchanged) {
    const std::vector<cmath_vect> vectors{{1, 2}, {3, 4}};
    ASSERT_EQ(cmath_xformDeform_init(&value, vectors.data(), 2, 1.0), 0);
    value.vectorList1[1] = {5, 6};
    value.matrixRows[4][1] = 7;
    const cmath_xformDeform before = value;
    EXPECT_EQ(cmath_xformDeform_init(&value, GetParam().withVectors ? vectors.data() : nullptr, GetParam().n, 9.0),
              GetParam().expected);
    EXPECT_TRUE(sameBytes(value, before));
    EXPECT_EQ(value.vectorList1[1].x, 5.0);
    EXPECT_EQ(value.vectorList3[1].y, 4.0);
    EXPECT_EQ(value.matrixRows[4][1], 7.0);
}

// INT32_MAX vectors need a matrix of about 2^65 bytes: refused before
// anything is allocated.
INSTANTIATE_TEST_SUITE_P(Cases, NlxfDeformInitRefused,
                         ::testing::Values(RefusedInit{"minusOne", true, -1, cnlxfResultNegativeCount},
                                           RefusedInit{"mostNegative", true, INT32_MIN, cnlxfResultNegativeCount},
                                           RefusedInit{"noVectors", false, 2, cnlxfResultNullArgument},
                                           RefusedInit{"matrixPastTheHost", true, INT32_MAX, cnlxfResultTooLarge}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes of the C heap in use, mapped blocks included.
std::size_t heapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// 2^20 vectors: 88 MiB of lists, had, and a matrix of 8 TiB, not had. The
// lists made first are released again, and the value is as it was. (Under
// AddressSanitizer a request of 8 TiB is an error of its own, not null.)
TEST_F(NlxfDeformInit, AMatrixThatCannotBeHadReleasesTheNewListsAndLeavesTheValue) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer refuses a request of 8 TiB as an error";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer refuses a request of 8 TiB as an error";
#endif
#endif
    constexpr c_Int32 n = 1 << 20;
    const std::vector<cmath_vect> vectors(static_cast<std::size_t>(n), cmath_vect{1, 2});
    ASSERT_EQ(cmath_xformDeform_init(&value, vectors.data(), 2, 1.0), 0);
    const cmath_xformDeform before = value;
    const std::size_t heapBefore = heapInUse();
    const c_Int32 result = cmath_xformDeform_init(&value, vectors.data(), n, 9.0);
    const std::size_t heapAfter = heapInUse();
    if (result == 0) GTEST_SKIP() << "this host lends 8 TiB";
    EXPECT_EQ(result, cnlxfResultOutOfMemory);
    EXPECT_EQ(heapAfter, heapBefore);
    EXPECT_TRUE(sameBytes(value, before));
}

TEST(NlxfDeformInitArguments, RefusesANullValue) {
    const cmath_vect vector{1, 2};
    EXPECT_EQ(cmath_xformDeform_init(nullptr, &vector, 1, 0.0), cnlxfResultNullArgument);
}

// ---- deformable transform: matrix storage --------------------------------------------

struct MatrixSize {
    c_Int32 rows;
    c_Int32 columns;
};
void PrintTo(const MatrixSize& size, std::ostream* out) { *out << size.rows << "x" << size.columns; }

class NlxfMatrix : public ::testing::TestWithParam<MatrixSize> {};

TEST_P(NlxfMatrix, AllocateGivesRowsOfZeroedDoublesThatDeallocateReleases) {
    double** matrix = nullptr;
    ASSERT_EQ(cmath_xformDeform_allocateMatrix_(&matrix, GetParam().rows, GetParam().columns), 0);
    expectMatrixOfSize(matrix, GetParam().rows, GetParam().columns);
    EXPECT_EQ(cmath_xformDeform_deallocateMatrix_(&matrix), 0);
    EXPECT_EQ(matrix, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NlxfMatrix,
                         ::testing::Values(MatrixSize{0, 0}, MatrixSize{3, 0}, MatrixSize{0, 5}, MatrixSize{1, 1},
                                           MatrixSize{5, 2}, MatrixSize{2, 7}, MatrixSize{1003, 1000}));

struct RefusedMatrix {
    const char* name;
    c_Int32 rows;
    c_Int32 columns;
    c_Int32 expected;
};
void PrintTo(const RefusedMatrix& refused, std::ostream* out) { *out << refused.name; }

class NlxfMatrixRefused : public ::testing::TestWithParam<RefusedMatrix> {};

TEST_P(NlxfMatrixRefused, LeavesTheMemberNull) {
    double* somewhere = nullptr;
    double** matrix = &somewhere;
    EXPECT_EQ(cmath_xformDeform_allocateMatrix_(&matrix, GetParam().rows, GetParam().columns), GetParam().expected);
    EXPECT_EQ(matrix, nullptr);
}

// 2^31 - 1 rows of 2^31 - 1 doubles would overflow a 64-bit byte count; of
// 2^30 doubles they would need 2^64 - 2^33 bytes, more than a pointer
// difference can span.
INSTANTIATE_TEST_SUITE_P(
    Cases, NlxfMatrixRefused,
    ::testing::Values(RefusedMatrix{"negativeRows", -1, 0, cnlxfResultNegativeCount},
                      RefusedMatrix{"negativeColumns", 3, -1, cnlxfResultNegativeCount},
                      RefusedMatrix{"mostNegativeRows", INT32_MIN, INT32_MAX, cnlxfResultNegativeCount},
                      RefusedMatrix{"bytesPast64Bits", INT32_MAX, INT32_MAX, cnlxfResultTooLarge},
                      RefusedMatrix{"bytesPastTheHost", INT32_MAX, 1 << 30, cnlxfResultTooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NlxfMatrixArguments, DeallocateAcceptsANullMatrixAndRefusesANullAddress) {
    double** matrix = nullptr;
    EXPECT_EQ(cmath_xformDeform_deallocateMatrix_(&matrix), 0);
    EXPECT_EQ(matrix, nullptr);
    EXPECT_EQ(cmath_xformDeform_deallocateMatrix_(nullptr), cnlxfResultNullArgument);
    EXPECT_EQ(cmath_xformDeform_allocateMatrix_(nullptr, 1, 1), cnlxfResultNullArgument);
}

// What init and construct leave in the member is released by deallocate, and
// a new matrix can take its place: the order the archive load uses.
TEST(NlxfMatrixArguments, DeallocateAcceptsWhatInitAndConstructLeave) {
    cmath_xformDeform value;
    ASSERT_EQ(cmath_xformDeform_construct(&value), 0);
    ASSERT_EQ(cmath_xformDeform_deallocateMatrix_(&value.matrixRows), 0);
    EXPECT_EQ(value.matrixRows, nullptr);
    const cmath_vect vectors[2] = {{1, 2}, {3, 4}};
    for (c_Int32 n : {2, 0}) {
        ASSERT_EQ(cmath_xformDeform_init(&value, vectors, n, 0.0), 0);
        ASSERT_EQ(cmath_xformDeform_deallocateMatrix_(&value.matrixRows), 0);
        EXPECT_EQ(value.matrixRows, nullptr);
        ASSERT_EQ(cmath_xformDeform_allocateMatrix_(&value.matrixRows, n + CMATH_XFORMDEFORM_EXTRA_ROWS, n), 0);
        expectMatrixOfSize(value.matrixRows, n + CMATH_XFORMDEFORM_EXTRA_ROWS, n);
    }
    // init also accepts a value whose matrix was released and not remade.
    ASSERT_EQ(cmath_xformDeform_deallocateMatrix_(&value.matrixRows), 0);
    ASSERT_EQ(cmath_xformDeform_init(&value, vectors, 1, 0.0), 0);
    expectMatrixOfSize(value.matrixRows, 4, 1);
    EXPECT_EQ(cmath_xformDeform_destroy(&value), 0);
}

// ---- polynomial transform ------------------------------------------------------------

TEST(NlxfPoly, ConstructGivesZeroedNumbersInABlockTheSystemServiceResizes) {
    for (c_Int32 count : {0, 1, 3}) {
        auto value = filledWith<cmath_xformPoly>(0xA5);
        ASSERT_EQ(cmath_xformPoly_construct(&value, count), 0) << count;
        EXPECT_EQ(value.count, count);
        expectIdentity(value.linear);
        for (c_Int32 i = 0; i < count; ++i) EXPECT_EQ(value.numberList[i], 0.0) << i;
        for (c_Int32 i = 0; i < count; ++i) value.numberList[i] = i + 0.5;
        ASSERT_EQ(csys_memory_realloc_internal(std::int64_t{count + 4} * 8, &value.numberList), 0);
        for (c_Int32 i = 0; i < count; ++i) EXPECT_EQ(value.numberList[i], i + 0.5) << i;
        for (c_Int32 i = count; i < count + 4; ++i) EXPECT_EQ(value.numberList[i], 0.0) << i;
        EXPECT_EQ(cmath_xformPoly_destroy(&value), 0);
        EXPECT_EQ(value.count, 0);
        EXPECT_EQ(value.numberList, nullptr);
    }
}

TEST(NlxfPoly, ConstructRefusesANegativeCountAndLeavesTheValueUnchanged) {
    for (c_Int32 count : {-1, INT32_MIN}) {
        const auto before = filledWith<cmath_xformPoly>(0x5A);
        auto value = before;
        EXPECT_EQ(cmath_xformPoly_construct(&value, count), cnlxfResultNegativeCount) << count;
        EXPECT_TRUE(sameBytes(value, before));
    }
    EXPECT_EQ(cmath_xformPoly_construct(nullptr, 1), cnlxfResultNullArgument);
}

TEST(NlxfPoly, DestroyCanBeRepeatedAndRefusesNull) {
    cmath_xformPoly value;
    ASSERT_EQ(cmath_xformPoly_construct(&value, 2), 0);
    ASSERT_EQ(cmath_xformPoly_destroy(&value), 0);
    EXPECT_EQ(cmath_xformPoly_destroy(&value), 0);
    EXPECT_EQ(value.numberList, nullptr);
    EXPECT_EQ(cmath_xformPoly_destroy(nullptr), cnlxfResultNullArgument);
}

}  // namespace
