// Arbitrary bytes as the content of one archive object: the first byte picks a
// type, the rest is read as records of that type, one after another, with the
// nested load, until a load fails or the object ends. Every type's reader must
// refuse what it cannot read without crashing, hanging, leaking or reading
// outside the object.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zelnlxf.h"

namespace {

template <class T>
struct Value {
    T value{};
};
template <>
struct Value<cmath_xformPoly> {
    cmath_xformPoly value{};
    Value() { cmath_xformPoly_construct(&value, 2); }
    ~Value() { cmath_xformPoly_destroy(&value); }
};
template <>
struct Value<cmath_xformDeform> {
    cmath_xformDeform value{};
    Value() { cmath_xformDeform_construct(&value); }
    ~Value() { cmath_xformDeform_destroy(&value); }
};

template <class T, c_Int32 (*nestedLoad)(carca_archiveObjectLoad*, T*)>
void readRecords(std::vector<c_UInt8>& bytes) {
    Value<T> target;
    carca_archiveObjectLoad object{bytes.size(), 0, bytes.data()};
    while (object.readPosition < object.size) {
        const std::uint64_t before = object.readPosition;
        if (nestedLoad(&object, &target.value) < 0) break;
        // A successful load always moves forward: a reader walking records cannot loop.
        if (object.readPosition <= before) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<c_UInt8> bytes(data + 1, data + size);
    switch (data[0] % 14) {
        case 0: readRecords<cmath_radian, carca_archiveObjectLoad_byValue_cmath_radian>(bytes); break;
        case 1: readRecords<cmath_vect, carca_archiveObjectLoad_byValue_cmath_vect>(bytes); break;
        case 2: readRecords<cmath_matrix, carca_archiveObjectLoad_byValue_cmath_matrix>(bytes); break;
        case 3: readRecords<cmath_xformLinear, carca_archiveObjectLoad_byValue_cmath_xformLinear>(bytes); break;
        case 4: readRecords<cmath_vect3, carca_archiveObjectLoad_byValue_cmath_vect3>(bytes); break;
        case 5: readRecords<cmath_matrix3, carca_archiveObjectLoad_byValue_cmath_matrix3>(bytes); break;
        case 6: readRecords<cmath_xform3Linear, carca_archiveObjectLoad_byValue_cmath_xform3Linear>(bytes); break;
        case 7: readRecords<cmath_vect1, carca_archiveObjectLoad_byValue_cmath_vect1>(bytes); break;
        case 8: readRecords<cmath_matrix1, carca_archiveObjectLoad_byValue_cmath_matrix1>(bytes); break;
        case 9: readRecords<cmath_xformLinear1, carca_archiveObjectLoad_byValue_cmath_xformLinear1>(bytes); break;
        case 10: readRecords<cmath_xformPerspective, carca_archiveObjectLoad_byValue_cmath_xformPerspective>(bytes); break;
        case 11: readRecords<cmath_xformPoly, carca_archiveObjectLoad_byValue_cmath_xformPoly>(bytes); break;
        case 12: readRecords<cmath_xformPolar, carca_archiveObjectLoad_byValue_cmath_xformPolar>(bytes); break;
        default: readRecords<cmath_xformDeform, carca_archiveObjectLoad_byValue_cmath_xformDeform>(bytes); break;
    }
    return 0;
}
