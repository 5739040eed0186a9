// The non-linear transform service: construction of perspective transforms,
// the lists and matrix storage of deformable transforms, and the number list
// of polynomial transforms.
//
// Deformable transforms keep their lists and their matrix in blocks of the C
// heap that only this service makes and releases. Polynomial transforms keep
// their numbers in a block of the system service, because loads resize it
// there. No function throws (the file is built without exceptions) and every
// size is computed in 64 bits and checked before anything is allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zelnlxf.h"

namespace {

// The largest block this service asks for: one whose size is a valid
// difference of two pointers.
constexpr std::uint64_t largestBlock = PTRDIFF_MAX;

// Marks the leading member of the values this service prepares (the numbers
// are those of the values' record tags, which makes a dump easy to read).
constexpr std::uint64_t perspectiveMark = 193;
constexpr std::uint64_t deformMark = 195;
constexpr std::uint64_t polyMark = 196;

constexpr cmath_xformLinear identityLinear() {
    cmath_xformLinear linear{};
    linear.matrix.element[0][0] = 1.0;
    linear.matrix.element[1][1] = 1.0;
    return linear;
}

// The unarchived member holds the inverse of `linear`, laid out as a linear
// transform is (vector, then matrix); for the identity, the identity again.
void setUpInverse(double (&unarchived)[6]) {
    const cmath_xformLinear inverse = identityLinear();
    unarchived[0] = inverse.vector.x;
    unarchived[1] = inverse.vector.y;
    unarchived[2] = inverse.matrix.element[0][0];
    unarchived[3] = inverse.matrix.element[0][1];
    unarchived[4] = inverse.matrix.element[1][0];
    unarchived[5] = inverse.matrix.element[1][1];
}

// `count` zeroed elements of T into *block; none (a null block) for count 0.
// *block is null after a failure.
template <class T>
c_Int32 allocateZeroed(std::uint64_t count, T** block) {
    *block = nullptr;
    if (count == 0) return 0;
    if (count > largestBlock / sizeof(T)) return cnlxfResultTooLarge;
    void* memory = std::calloc(static_cast<std::size_t>(count), sizeof(T));
    if (memory == nullptr) return cnlxfResultOutOfMemory;
    *block = static_cast<T*>(memory);
    return 0;
}

// ---- matrix storage --------------------------------------------------------
// One block of rows + 1 pointers and one block of rows x columns doubles. The
// first pointer holds the block of doubles; the value's member points to the
// second, row 0. A matrix with no element has no block of doubles and null
// rows.

c_Int32 makeMatrix(std::int64_t rows, std::int64_t columns, double*** matrix) {
    *matrix = nullptr;
    if (rows < 0 || columns < 0) return cnlxfResultNegativeCount;
    const auto rowCount = static_cast<std::uint64_t>(rows);
    const auto columnCount = static_cast<std::uint64_t>(columns);
    // rows and columns are below 2^33, so their product fits in 64 bits.
    const std::uint64_t elements = rowCount * columnCount;
    if (rowCount + 1 > largestBlock / sizeof(double*) || elements > largestBlock / sizeof(double)) {
        return cnlxfResultTooLarge;
    }
    double** pointers = nullptr;
    c_Int32 result = allocateZeroed(rowCount + 1, &pointers);
    if (result < 0) return result;
    double* data = nullptr;
    result = allocateZeroed(elements, &data);
    if (result < 0) {
        std::free(pointers);
        return result;
    }
    pointers[0] = data;
    for (std::uint64_t r = 0; r < rowCount; ++r) pointers[r + 1] = data == nullptr ? nullptr : data + r * columnCount;
    *matrix = pointers + 1;
    return 0;
}

void releaseMatrix(double** matrix) {
    if (matrix == nullptr) return;
    double** pointers = matrix - 1;
    std::free(pointers[0]);
    std::free(pointers);
}

// ---- the lists of a deformable transform -------------------------------------

struct DeformLists {
    cmath_vect* vectorList1 = nullptr;
    cmath_vect* vectorList2 = nullptr;
    cmath_vect* vectorList3 = nullptr;
    cmath_vect* vectorList4 = nullptr;
    c_Bool* flagList = nullptr;
    double* numberList1 = nullptr;
    double* numberList2 = nullptr;
    double** matrixRows = nullptr;
};

void releaseLists(const DeformLists& lists) {
    std::free(lists.vectorList1);
    std::free(lists.vectorList2);
    std::free(lists.vectorList3);
    std::free(lists.vectorList4);
    std::free(lists.flagList);
    std::free(lists.numberList1);
    std::free(lists.numberList2);
    releaseMatrix(lists.matrixRows);
}

// Zeroed lists of n elements and a zeroed matrix of n + CMATH_XFORMDEFORM_EXTRA_ROWS rows by n columns;
// nothing is left allocated after a failure. The matrix comes first: it is the
// one whose size can be past what the host addresses, and that is found out
// before any list is asked for.
c_Int32 makeLists(c_Int32 n, DeformLists& lists) {
    const auto count = static_cast<std::uint64_t>(n);
    c_Int32 result = makeMatrix(std::int64_t{n} + CMATH_XFORMDEFORM_EXTRA_ROWS, n, &lists.matrixRows);
    if (result >= 0) result = allocateZeroed(count, &lists.vectorList1);
    if (result >= 0) result = allocateZeroed(count, &lists.vectorList2);
    if (result >= 0) result = allocateZeroed(count, &lists.vectorList3);
    if (result >= 0) result = allocateZeroed(count, &lists.vectorList4);
    if (result >= 0) result = allocateZeroed(count, &lists.flagList);
    if (result >= 0) result = allocateZeroed(count, &lists.numberList1);
    if (result >= 0) result = allocateZeroed(count, &lists.numberList2);
    if (result < 0) {
        releaseLists(lists);
        lists = DeformLists{};
    }
    return result;
}

DeformLists listsOf(const cmath_xformDeform& value) {
    return {value.vectorList1, value.vectorList2, value.vectorList3, value.vectorList4,
            value.flagList,    value.numberList1, value.numberList2, value.matrixRows};
}

void putLists(cmath_xformDeform& value, const DeformLists& lists) {
    value.vectorList1 = lists.vectorList1;
    value.vectorList2 = lists.vectorList2;
    value.vectorList3 = lists.vectorList3;
    value.vectorList4 = lists.vectorList4;
    value.flagList = lists.flagList;
    value.numberList1 = lists.numberList1;
    value.numberList2 = lists.numberList2;
    value.matrixRows = lists.matrixRows;
}

}  // namespace

extern "C" {

const char* cnlxf_resultName(c_Int32 result) {
    switch (result) {
#define CNLXF_RESULT_NAME(identifier, code, name, text) \
    case identifier: return name;
        ZELNLXF_RESULTS(CNLXF_RESULT_NAME)
#undef CNLXF_RESULT_NAME
        default: return nullptr;
    }
}

// ---- perspective transform ---------------------------------------------------

// Only writes the storage: it may be fresh memory of any content.
c_Int32 cmath_xformPerspective_construct(cmath_xformPerspective* storage) {
    if (storage == nullptr) return cnlxfResultNullArgument;
    cmath_xformPerspective value{};
    value.leading = perspectiveMark;
    value.linear = identityLinear();
    setUpInverse(value.unarchived);
    for (int i = 0; i < 3; ++i) value.matrix3.element[i][i] = 1.0;
    std::memcpy(static_cast<void*>(storage), &value, sizeof value);
    return 0;
}

// ---- deformable transform ----------------------------------------------------

c_Int32 cmath_xformDeform_construct(cmath_xformDeform* value) {
    if (value == nullptr) return cnlxfResultNullArgument;
    DeformLists lists;
    const c_Int32 result = makeLists(0, lists);
    if (result < 0) return result;
    cmath_xformDeform fresh{};
    fresh.leading = deformMark;
    fresh.linear = identityLinear();
    setUpInverse(fresh.unarchived);
    putLists(fresh, lists);
    std::memcpy(static_cast<void*>(value), &fresh, sizeof fresh);
    return 0;
}

c_Int32 cmath_xformDeform_destroy(cmath_xformDeform* value) {
    if (value == nullptr) return cnlxfResultNullArgument;
    releaseLists(listsOf(*value));
    putLists(*value, DeformLists{});
    value->count = 0;
    return 0;
}

// Everything is allocated before anything of the value changes, so a failure
// leaves the value as it was. The matrix is remade too, for n + CMATH_XFORMDEFORM_EXTRA_ROWS rows of n
// columns, so that the value's matrix always matches its count.
c_Int32 cmath_xformDeform_init(cmath_xformDeform* value, const cmath_vect* vectors, c_Int32 n, double parameter) {
    if (value == nullptr) return cnlxfResultNullArgument;
    if (n < 0) return cnlxfResultNegativeCount;
    if (n > 0 && vectors == nullptr) return cnlxfResultNullArgument;
    DeformLists lists;
    const c_Int32 result = makeLists(n, lists);
    if (result < 0) return result;
    // `vectors` may be one of the lists about to be released: copy it first.
    if (n > 0) std::memcpy(lists.vectorList3, vectors, static_cast<std::size_t>(n) * sizeof(cmath_vect));
    releaseLists(listsOf(*value));
    putLists(*value, lists);
    value->count = n;
    value->parameter = parameter;
    return 0;
}

c_Int32 cmath_xformDeform_deallocateMatrix_(double*** matrixRows) {
    if (matrixRows == nullptr) return cnlxfResultNullArgument;
    releaseMatrix(*matrixRows);
    *matrixRows = nullptr;
    return 0;
}

// *matrixRows is only written: storage it held before is not released.
c_Int32 cmath_xformDeform_allocateMatrix_(double*** matrixRows, c_Int32 rows, c_Int32 columns) {
    if (matrixRows == nullptr) return cnlxfResultNullArgument;
    return makeMatrix(rows, columns, matrixRows);
}

// ---- polynomial transform ------------------------------------------------------

c_Int32 cmath_xformPoly_construct(cmath_xformPoly* value, c_Int32 count) {
    if (value == nullptr) return cnlxfResultNullArgument;
    if (count < 0) return cnlxfResultNegativeCount;
    double* numbers = nullptr;
    const c_Int32 result = csys_memory_alloc_internal(std::int64_t{count} * std::int64_t{sizeof(double)}, &numbers);
    if (result < 0) return result;
    cmath_xformPoly fresh{};
    fresh.leading = polyMark;
    fresh.linear = identityLinear();
    setUpInverse(fresh.unarchived);
    fresh.count = count;
    fresh.numberList = numbers;
    fresh.linear2 = identityLinear();
    fresh.linear3 = identityLinear();
    std::memcpy(static_cast<void*>(value), &fresh, sizeof fresh);
    return 0;
}

c_Int32 cmath_xformPoly_destroy(cmath_xformPoly* value) {
    if (value == nullptr) return cnlxfResultNullArgument;
    const c_Int32 result = csys_memory_free_internal(&value->numberList);
    value->numberList = nullptr;
    value->count = 0;
    return result;
}

}  // extern "C"
