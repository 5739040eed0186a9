// Polynomial transform: fixed members around a counted list of doubles held
// in a block of the system service. The load resizes that block to the
// archived count before it reads the numbers.
#include <cstdint>

#include "frame/frame.hpp"
#include "frame/payload.hpp"

namespace {
using namespace zelarmt;

// The count and the numbers it counts.
template <class Count, class Numbers>
struct CountedNumbers {
    Count& count;
    Numbers& numbers;
};
template <class Count, class Numbers>
CountedNumbers<Count, Numbers> countedNumbers(Count& count, Numbers& numbers) {
    return {count, numbers};
}

c_Int32 visitItem(Writer& io, const CountedNumbers<const c_Int32, double* const>& item) {
    return io(int32(item.count), listOf<Bare>(item.count, item.numbers));
}

// The count is stored at once; then the block is resized to exactly that many
// doubles. A failed resize leaves the old block, so the count goes back to the
// value that describes it and a later save reads only what the block holds.
c_Int32 visitItem(Reader& io, const CountedNumbers<c_Int32, double*>& item) {
    const c_Int32 previousCount = item.count;
    c_Int32 result = io(int32(item.count));
    if (result < 0) return result;
    result = csys_memory_realloc_internal(static_cast<std::int64_t>(item.count) * std::int64_t{sizeof(double)},
                                          &item.numbers);
    if (result < 0) {
        item.count = previousCount;
        return result;
    }
    return io(listOf<Bare>(item.count, item.numbers));
}

constexpr auto polyPayload = [](auto& io, auto& p) {
    return io(formatByte, p.linear, int32(p.integer1), int32(p.integer2), countedNumbers(p.count, p.numberList),
              int32(p.integer3), int32(p.integer4), int32(p.integer5), boolean(p.flag1), p.linear2, boolean(p.flag2),
              p.linear3);
};
}  // namespace

ZELARMT_EXPORT_OPERATIONS(xformPoly, polyPayload)
