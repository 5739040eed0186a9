// Values to save and load, one per value type (zelarmt::AllTypes), and the size
// arguments each type is measured at: the element count of the polynomial's
// numbers and of the deformable transform's vectors; 0 for the fixed-size types.
#ifndef ZELARMT_BENCH_SAMPLES_HPP
#define ZELARMT_BENCH_SAMPLES_HPP

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zelarmt.hpp"

namespace bench {

// The type's name in the cases' names: its C name without "cmath_" ("vect").
template <class T>
const char* typeName() {
    return zelarmt::Traits<T>::name + std::strlen("cmath_");
}

template <class T>
inline const std::vector<c_Int32> sizeArguments{0};
template <>
inline const std::vector<c_Int32> sizeArguments<cmath_xformPoly>{1000, 1000000};
template <>
inline const std::vector<c_Int32> sizeArguments<cmath_xformDeform>{16, 256, 1024};

// Distinct, non-zero doubles and small integers over the value's bytes, so
// that nothing the compiler or the encodings could shortcut is all zero.
template <class T>
struct Sample {
    static_assert(!zelarmt::ownsLists<T>, "a type that owns lists has a Sample of its own");
    T value{};
    explicit Sample(c_Int32) {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&value);
        for (std::size_t offset = 0; offset + sizeof(double) <= sizeof value; offset += sizeof(double)) {
            const double number = 0.25 + static_cast<double>(offset);
            std::memcpy(bytes + offset, &number, sizeof number);
        }
        if constexpr (requires { value.flag1; }) value.flag1 = 1;
    }
};

template <>
struct Sample<cmath_xformPoly> {
    zelarmt::XformPoly owner;
    cmath_xformPoly& value = *owner;
    explicit Sample(c_Int32 count) : owner(count) {
        for (c_Int32 i = 0; i < count; ++i) value.numberList[i] = 0.5 + i;
        value.integer1 = 3;
        value.flag2 = 1;
    }
};

template <>
struct Sample<cmath_xformDeform> {
    zelarmt::XformDeform owner;
    cmath_xformDeform& value = *owner;
    explicit Sample(c_Int32 count) {
        std::vector<cmath_vect> vectors(static_cast<std::size_t>(count));
        for (c_Int32 i = 0; i < count; ++i) vectors[static_cast<std::size_t>(i)] = {1.0 + i, 2.0 - i};
        owner.init(vectors, 0.25);
        cmath_xformDeform_deallocateMatrix_(&value.matrixRows);
        cmath_xformDeform_allocateMatrix_(&value.matrixRows, count + CMATH_XFORMDEFORM_EXTRA_ROWS, count);
        for (c_Int32 r = 0; r < count + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            for (c_Int32 c = 0; c < count; ++c) value.matrixRows[r][c] = r * 0.5 + c;
        }
    }
};

}  // namespace bench

#endif
