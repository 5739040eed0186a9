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

// The count is refused when the object cannot hold its numbers, before any
// block is asked for; otherwise the block is resized to exactly that many
// doubles. The count is stored once the block holds it: after a refused count
// or a failed resize the count still describes the block, so a later save
// reads only what the block holds.
c_Int32 visitItem(Reader& io, const CountedNumbers<c_Int32, double*>& item) {
    c_Int32 count = 0;
    c_Int32 result = io(int32(count));
    if (result < 0) return result;
    if (count > 0 && !ByteBudget(*io.object()).take(static_cast<std::uint64_t>(count), encodedSize::bareDouble)) {
        return resultCountPastEnd;
    }
    result = csys_memory_realloc_internal(static_cast<std::int64_t>(count) * std::int64_t{sizeof(double)},
                                          &item.numbers);
    if (result < 0) return result;
    item.count = count;
    return io(listOf<Bare>(item.count, item.numbers));
}

constexpr auto polyPayload = [](auto& io, auto& p) {
    return io(formatByte, p.linear, int32(p.integer1), int32(p.integer2), countedNumbers(p.count, p.numberList),
              int32(p.integer3), int32(p.integer4), int32(p.integer5), boolean(p.flag1), p.linear2, boolean(p.flag2),
              p.linear3);
};
}  // namespace

// A positive count with no block is refused before anything is written.
c_Int32 zelarmt::writePayload(carca_archiveObjectSave* object, const cmath_xformPoly& value) {
    if (value.count > 0 && value.numberList == nullptr) return resultIncompleteValue;
    Writer io(object);
    return polyPayload(io, value);
}
ZELARMT_PAYLOAD_READER(xformPoly, polyPayload)
ZELARMT_EXPORT_FIELD_OPERATIONS(xformPoly)
ZELARMT_EXPORT_FRAMED_OPERATIONS(xformPoly)
