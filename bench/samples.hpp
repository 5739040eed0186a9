// Values to save and load, one per type of ZELARMT_TYPES, and the size
// arguments each type is measured at: the element count of the polynomial's
// numbers and of the deformable transform's vectors; 0 for the fixed-size types.
#ifndef ZELARMT_BENCH_SAMPLES_HPP
#define ZELARMT_BENCH_SAMPLES_HPP

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zelarmt.h"
#include "zelnlxf.h"

namespace bench {

template <class T>
struct TypeName;
#define ZELARMT_BENCH_TYPE_NAME(name, listedTag) \
    template <>                       \
    struct TypeName<cmath_##name> {   \
        static constexpr const char* text = #name; \
        static constexpr c_Int32 tag = cmath_##name##_tag; \
    };
ZELARMT_TYPES(ZELARMT_BENCH_TYPE_NAME)
#undef ZELARMT_BENCH_TYPE_NAME

// Calls visit.template operator()<T>() for each value type, in list order.
template <class Visit>
void forEachType(Visit&& visit) {
#define ZELARMT_BENCH_VISIT(name, listedTag) visit.template operator()<cmath_##name>();
    ZELARMT_TYPES(ZELARMT_BENCH_VISIT)
#undef ZELARMT_BENCH_VISIT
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
    T value{};
    explicit Sample(c_Int32) {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&value);
        for (std::size_t offset = 0; offset + sizeof(double) <= sizeof value; offset += sizeof(double)) {
            const double number = 0.25 + static_cast<double>(offset);
            std::memcpy(bytes + offset, &number, sizeof number);
        }
        if constexpr (requires { value.flag1; }) value.flag1 = 1;
    }
    c_Int32 count() const { return 0; }
};

template <>
struct Sample<cmath_xformPoly> {
    cmath_xformPoly value{};
    explicit Sample(c_Int32 count) {
        cmath_xformPoly_construct(&value, count);
        for (c_Int32 i = 0; i < count; ++i) value.numberList[i] = 0.5 + i;
        value.integer1 = 3;
        value.flag2 = 1;
    }
    ~Sample() { cmath_xformPoly_destroy(&value); }
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;
    c_Int32 count() const { return value.count; }
};

template <>
struct Sample<cmath_xformDeform> {
    cmath_xformDeform value{};
    explicit Sample(c_Int32 count) {
        cmath_xformDeform_construct(&value);
        std::vector<cmath_vect> vectors(static_cast<std::size_t>(count));
        for (c_Int32 i = 0; i < count; ++i) vectors[static_cast<std::size_t>(i)] = {1.0 + i, 2.0 - i};
        cmath_xformDeform_init(&value, vectors.data(), count, 0.25);
        cmath_xformDeform_deallocateMatrix_(&value.matrixRows);
        cmath_xformDeform_allocateMatrix_(&value.matrixRows, count + CMATH_XFORMDEFORM_EXTRA_ROWS, count);
        for (c_Int32 r = 0; r < count + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            for (c_Int32 c = 0; c < count; ++c) value.matrixRows[r][c] = r * 0.5 + c;
        }
    }
    ~Sample() { cmath_xformDeform_destroy(&value); }
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;
    c_Int32 count() const { return value.count; }
};

}  // namespace bench

#endif
