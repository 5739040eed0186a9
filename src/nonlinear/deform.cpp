// Deformable transform (its description: zelarmt_members.hpp). Saving writes
// the items in archive order. Loading differs at two places: the first vector
// list is read into a scratch block and handed, with the count and the
// parameter, to the non-linear transform service, which re-initialises the
// value; and the matrix storage is remade for the archived count before its
// elements are read.
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "frame/frame.hpp"
#include "frame/payload.hpp"
#include "zelnlxf.h"

namespace {
using namespace zelarmt;

// Where the load departs from the description's order of items: the list the
// value is initialised from, and the matrix, remade before it is read.
constexpr std::size_t initList = memberIndex<cmath_xformDeform>("vectorList3") + 1;  // the format byte first
constexpr std::size_t matrix = memberIndex<cmath_xformDeform>("matrixRows") + 1;
constexpr std::size_t itemCount = memberCount<cmath_xformDeform> + 1;
static_assert(std::tuple_size_v<decltype(itemsOf(std::declval<cmath_xformDeform&>()))> == itemCount);
static_assert(2 < initList && initList < matrix && matrix < itemCount, "the load's steps are in the description's order");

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
    return visitPayload(io, d);
}

// The format byte and the linear part go to the value; the parameter and the
// count, which the re-initialisation sets, to a staging value; the first list
// to a scratch block, read before the value is re-initialised from it.
c_Int32 zelarmt::readPayload(carca_archiveObjectLoad* object, cmath_xformDeform& value) {
    csys_cleanupEntry cleanup[2] = {};
    c_Int32 cleanupCount = 0;
    void* scratch = nullptr;
    cmath_xformDeform staged{};
    Reader io(object);
    const auto items = itemsOf(value);
    const auto stagedItems = itemsOf(staged);
    c_Int32 result = visitItems<0, 2>(io, items);
    if (result >= 0) result = visitItems<2, initList>(io, stagedItems);
    const c_Int32 count = staged.count;
    if (result >= 0 && count > largestCount) result = resultCountTooLarge;
    if (result >= 0 && !countedElementsPresent(*object, count)) result = resultCountPastEnd;
    if (result >= 0) {
        result = csys_memory_alloc_internal(std::int64_t{count} * std::int64_t{sizeof(cmath_vect)}, &scratch);
    }
    if (result >= 0) {
        cleanup[0] = {0, csysCleanupKindMemoryBlock, &scratch, &csys_memory_free_internal};
        cleanupCount = 1;
        staged.vectorList3 = static_cast<cmath_vect*>(scratch);
        result = visitItems<initList, initList + 1>(io, stagedItems);
    }
    if (result >= 0) {
        result = cmath_xformDeform_init(&value, static_cast<const cmath_vect*>(scratch), count, staged.parameter);
    }
    if (result >= 0) result = visitItems<initList + 1, matrix>(io, items);
    if (result >= 0) result = cmath_xformDeform_deallocateMatrix_(&value.matrixRows);
    if (result >= 0) {
        result = cmath_xformDeform_allocateMatrix_(&value.matrixRows, count + CMATH_XFORMDEFORM_EXTRA_ROWS, count);
    }
    if (result >= 0) result = visitItems<matrix, itemCount>(io, items);
    csys_cleanupExecute_(cleanup, &cleanupCount, &result, -1);
    return result;
}

ZELARMT_EXPORT_FIELD_OPERATIONS(xformDeform)
ZELARMT_EXPORT_FRAMED_OPERATIONS(xformDeform)
