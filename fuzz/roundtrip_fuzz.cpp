// A save-load round trip compared bit for bit. The first byte picks a type
// (its tag - 128; a byte that names no type makes the input uninteresting);
// the rest makes a value: its bytes as they stand for the types without lists,
// read by the field reader for the polynomial and deformable transforms. The
// value is saved with the nested save, loaded back into a new value with the
// nested load, and saved again: the load must take exactly the saved record,
// the new value must hold the same bits in every archived member, and the
// second save must write the same bytes as the first.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "types.hpp"

namespace {

bool sameBytes(const void* a, const void* b, std::size_t count) { return count == 0 || std::memcmp(a, b, count) == 0; }

bool sameBytes(const carca_archiveObjectSave& a, const carca_archiveObjectSave& b) {
    return a.vector.size == b.vector.size &&
           sameBytes(a.vector.begin, b.vector.begin, static_cast<std::size_t>(a.vector.size));
}

template <class T>
std::size_t elements(c_Int32 count) {
    return count > 0 ? static_cast<std::size_t>(count) * sizeof(T) : 0;
}

// The loaded value with the members that the non-linear transform service
// owns (`leading`, `unarchived`) taken from the original, which the library
// neither saves nor loads.
template <class T>
T withServiceMembersOf(const T& original, const T& loaded) {
    T comparable = loaded;
    if constexpr (requires { original.unarchived; }) {
        comparable.leading = original.leading;
        std::memcpy(comparable.unarchived, original.unarchived, sizeof original.unarchived);
    }
    return comparable;
}

// Every archived member; pointers are compared through what they hold.
template <class T>
bool sameArchivedBits(const T& original, const T& loaded) {
    const T comparable = withServiceMembersOf(original, loaded);
    return sameBytes(&original, &comparable, sizeof(T));
}

template <>
bool sameArchivedBits(const cmath_xformPoly& original, const cmath_xformPoly& loaded) {
    cmath_xformPoly comparable = withServiceMembersOf(original, loaded);
    comparable.numberList = original.numberList;
    return sameBytes(&original, &comparable, sizeof comparable) &&
           sameBytes(original.numberList, loaded.numberList, elements<double>(original.count));
}

template <>
bool sameArchivedBits(const cmath_xformDeform& original, const cmath_xformDeform& loaded) {
    cmath_xformDeform comparable = withServiceMembersOf(original, loaded);
    comparable.vectorList1 = original.vectorList1;
    comparable.vectorList2 = original.vectorList2;
    comparable.vectorList3 = original.vectorList3;
    comparable.vectorList4 = original.vectorList4;
    comparable.flagList = original.flagList;
    comparable.numberList1 = original.numberList1;
    comparable.numberList2 = original.numberList2;
    comparable.matrixRows = original.matrixRows;
    if (!sameBytes(&original, &comparable, sizeof comparable)) return false;
    const c_Int32 count = original.count;
    bool same = sameBytes(original.vectorList1, loaded.vectorList1, elements<cmath_vect>(count)) &&
                sameBytes(original.vectorList2, loaded.vectorList2, elements<cmath_vect>(count)) &&
                sameBytes(original.vectorList3, loaded.vectorList3, elements<cmath_vect>(count)) &&
                sameBytes(original.vectorList4, loaded.vectorList4, elements<cmath_vect>(count)) &&
                sameBytes(original.flagList, loaded.flagList, elements<c_Bool>(count)) &&
                sameBytes(original.numberList1, loaded.numberList1, elements<double>(count)) &&
                sameBytes(original.numberList2, loaded.numberList2, elements<double>(count));
    const std::int64_t rows = count > 0 ? std::int64_t{count} + CMATH_XFORMDEFORM_EXTRA_ROWS : 0;
    for (std::int64_t row = 0; same && row < rows; ++row)
        same = sameBytes(original.matrixRows[row], loaded.matrixRows[row], elements<double>(count));
    return same;
}

// The value that the input describes; false when it describes none.
template <class T>
bool makeValue(const std::uint8_t* data, std::size_t size, T& made) {
    if constexpr (!zelarmt::ownsLists<T>) {
        if (size < sizeof(T)) return false;
        std::memcpy(static_cast<void*>(&made), data, sizeof(T));
        return true;
    } else {
        carca_archiveObjectLoad object{size, 0, const_cast<c_UInt8*>(data)};
        return zelarmt::Traits<T>::fieldLoad(&object, &made) >= 0;
    }
}

template <class T>
void roundTrip(const std::uint8_t* data, std::size_t size) {
    using Traits = zelarmt::Traits<T>;
    zelarmt::Value<T> original;
    if (!makeValue(data, size, original.get())) return;
    zelarmt::ObjectSave first;
    if (Traits::nestedSave(&first.get(), &original.get()) < 0) __builtin_trap();

    zelarmt::Value<T> loaded;
    carca_archiveObjectLoad object{static_cast<std::uint64_t>(first.get().vector.size), 0, first.get().vector.begin};
    if (Traits::nestedLoad(&object, &loaded.get()) < 0) __builtin_trap();
    if (object.readPosition != object.size) __builtin_trap();
    if (!sameArchivedBits(original.get(), loaded.get())) __builtin_trap();

    zelarmt::ObjectSave second;
    if (Traits::nestedSave(&second.get(), &loaded.get()) < 0) __builtin_trap();
    if (!sameBytes(first.get(), second.get())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    zelarmt_fuzz::withLeadByte(data[0], [&](auto type) { roundTrip<typename decltype(type)::type>(data + 1, size - 1); });
    return 0;
}
