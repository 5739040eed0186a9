// Deformable transform. Saving writes the members in archive order. Loading
// differs at two places, written side by side below: the first vector list is
// read into a scratch block and handed, with the count and the parameter, to
// the non-linear transform service, which re-initialises the value; and the
// matrix storage is remade for the archived count before its elements are read.
#include <cstdint>

#include "frame/frame.hpp"
#include "frame/payload.hpp"
#include "zelnlxf.h"

namespace {
using namespace zelarmt;

// count + CMATH_XFORMDEFORM_EXTRA_ROWS rows of count doubles, row by row. Rows
// are counted in 64 bits; no element is touched when count is zero or
// negative.
template <class Rows>
struct MatrixElements {
    c_Int32 count;
    Rows rows;
};

template <class Io, class Rows>
c_Int32 visitItem(Io& io, const MatrixElements<Rows>& matrix) {
    c_Int32 result = 0;
    const std::int64_t rowCount = std::int64_t{matrix.count} + CMATH_XFORMDEFORM_EXTRA_ROWS;
    for (std::int64_t r = 0; r < rowCount && result >= 0; ++r) {
        for (c_Int32 c = 0; c < matrix.count && result >= 0; ++c) result = io(bare(matrix.rows[r][c]));
    }
    return result;
}

// What follows the re-initialisation: the same in both directions.
constexpr auto listsAfterInit = [](auto& io, auto& d) {
    return io(listOf<Field>(d.count, d.vectorList1), listOf<Field>(d.count, d.vectorList2),
              listOf<Field>(d.count, d.vectorList4), listOf<Boolean>(d.count, d.flagList),
              listOf<Bare>(d.count, d.numberList1), listOf<Bare>(d.count, d.numberList2),
              listOf<Bare>(d.inlineNumbers));
};
constexpr auto matrixAndFlag = [](auto& io, auto& d) {
    return io(MatrixElements<decltype(d.matrixRows)>{d.count, d.matrixRows}, boolean(d.flag));
};

// The matrix is remade with count + CMATH_XFORMDEFORM_EXTRA_ROWS rows, a
// number of 32 bits.
constexpr std::int64_t largestCount = INT32_MAX - CMATH_XFORMDEFORM_EXTRA_ROWS;

// Whether the object still holds every element that a count of `count` makes
// the reader store, after the count itself: the first vector list (read into
// the scratch block) and the three others, the flags, the two number lists and
// the matrix. Checked before the scratch block is asked for, so that no block,
// nor the lists and matrix that the re-initialisation makes, is sized beyond
// what the object can fill.
bool countedElementsPresent(const carca_archiveObjectLoad& object, c_Int32 count) {
    if (count <= 0) return true;
    const auto n = static_cast<std::uint64_t>(count);
    ByteBudget budget(object);
    return budget.take(4 * n, encodedSize::vect) && budget.take(n, encodedSize::boolean) &&
           budget.take(2 * n, encodedSize::bareDouble) &&
           budget.take(n * (n + CMATH_XFORMDEFORM_EXTRA_ROWS), encodedSize::bareDouble);
}

// A value whose count promises lists or matrix rows that it does not hold,
// as a failed load can leave it (a failed matrix allocation leaves no rows).
bool lacksStorage(const cmath_xformDeform& d) {
    return d.count > 0 && (d.vectorList1 == nullptr || d.vectorList2 == nullptr || d.vectorList3 == nullptr ||
                           d.vectorList4 == nullptr || d.flagList == nullptr || d.numberList1 == nullptr ||
                           d.numberList2 == nullptr || d.matrixRows == nullptr);
}
}  // namespace

c_Int32 zelarmt::writePayload(carca_archiveObjectSave* object, const cmath_xformDeform& d) {
    if (lacksStorage(d)) return resultIncompleteValue;
    Writer io(object);
    c_Int32 result = io(formatByte, d.linear, bare(d.parameter), int32(d.count), listOf<Field>(d.count, d.vectorList3));
    if (result >= 0) result = listsAfterInit(io, d);
    if (result >= 0) result = matrixAndFlag(io, d);
    return result;
}

c_Int32 zelarmt::readPayload(carca_archiveObjectLoad* object, cmath_xformDeform& value) {
    csys_cleanupEntry cleanup[2] = {};
    c_Int32 cleanupCount = 0;
    void* scratch = nullptr;
    double parameter = 0.0;
    c_Int32 count = 0;
    Reader io(object);
    c_Int32 result = io(formatByte, value.linear, bare(parameter), int32(count));
    if (result >= 0 && count > largestCount) result = resultCountTooLarge;
    if (result >= 0 && !countedElementsPresent(*object, count)) result = resultCountPastEnd;
    if (result >= 0) {
        result = csys_memory_alloc_internal(std::int64_t{count} * std::int64_t{sizeof(cmath_vect)}, &scratch);
    }
    if (result >= 0) {
        cleanup[0] = {0, csysCleanupKindMemoryBlock, &scratch, &csys_memory_free_internal};
        cleanupCount = 1;
        result = io(listOf<Field>(count, static_cast<cmath_vect*>(scratch)));
    }
    if (result >= 0) result = cmath_xformDeform_init(&value, static_cast<const cmath_vect*>(scratch), count, parameter);
    if (result >= 0) result = listsAfterInit(io, value);
    if (result >= 0) result = cmath_xformDeform_deallocateMatrix_(&value.matrixRows);
    if (result >= 0) {
        result = cmath_xformDeform_allocateMatrix_(&value.matrixRows, count + CMATH_XFORMDEFORM_EXTRA_ROWS, count);
    }
    if (result >= 0) result = matrixAndFlag(io, value);
    csys_cleanupExecute_(cleanup, &cleanupCount, &result, -1);
    return result;
}

ZELARMT_EXPORT_FIELD_OPERATIONS(xformDeform)
ZELARMT_EXPORT_FRAMED_OPERATIONS(xformDeform)
