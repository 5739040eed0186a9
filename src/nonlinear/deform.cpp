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

// count + 3 rows of count doubles, row by row. Rows are counted in 64 bits;
// no element is touched when count is zero or negative.
template <class Rows>
struct MatrixElements {
    c_Int32 count;
    Rows rows;
};

template <class Io, class Rows>
c_Int32 visitItem(Io& io, const MatrixElements<Rows>& matrix) {
    c_Int32 result = 0;
    const std::int64_t rowCount = std::int64_t{matrix.count} + 3;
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

// The matrix is remade with count + 3 rows, a number of 32 bits.
constexpr std::int64_t largestCount = INT32_MAX - 3;
}  // namespace

extern "C" c_Int32 carca_archiveObjectSave_pushBack_cmath_xformDeform(carca_archiveObjectSave* object,
                                                                    const cmath_xformDeform* value) {
    Writer io(object);
    const cmath_xformDeform& d = *value;
    c_Int32 result = io(formatByte, d.linear, bare(d.parameter), int32(d.count), listOf<Field>(d.count, d.vectorList3));
    if (result >= 0) result = listsAfterInit(io, d);
    if (result >= 0) result = matrixAndFlag(io, d);
    return result;
}

extern "C" c_Int32 carca_archiveObjectLoad_popFront_cmath_xformDeform(carca_archiveObjectLoad* object,
                                                                    cmath_xformDeform* value) {
    csys_cleanupEntry cleanup[2] = {};
    c_Int32 cleanupCount = 0;
    void* scratch = nullptr;
    double parameter = 0.0;
    c_Int32 count = 0;
    Reader io(object);
    c_Int32 result = io(formatByte, value->linear, bare(parameter), int32(count));
    if (result >= 0 && count > largestCount) result = resultCountTooLarge;
    if (result >= 0) {
        result = csys_memory_alloc_internal(std::int64_t{count} * std::int64_t{sizeof(cmath_vect)}, &scratch);
    }
    if (result >= 0) {
        cleanup[0] = {0, csysCleanupKindMemoryBlock, &scratch, &csys_memory_free_internal};
        cleanupCount = 1;
        result = io(listOf<Field>(count, static_cast<cmath_vect*>(scratch)));
    }
    if (result >= 0) result = cmath_xformDeform_init(value, static_cast<const cmath_vect*>(scratch), count, parameter);
    if (result >= 0) result = listsAfterInit(io, *value);
    if (result >= 0) result = cmath_xformDeform_deallocateMatrix_(&value->matrixRows);
    if (result >= 0) result = cmath_xformDeform_allocateMatrix_(&value->matrixRows, count + 3, count);
    if (result >= 0) result = matrixAndFlag(io, *value);
    csys_cleanupExecute_(cleanup, &cleanupCount, &result, -1);
    return result;
}

ZELARMT_EXPORT_FRAMED_OPERATIONS(xformDeform)
