// The linear value types (and the angle, which has the same shape) as one
// table: a sample value, its archive form worked out by hand, and the six
// operations of the type behind one signature, with a value held as its
// doubles in memory order. Every one of these types is a plain aggregate of
// doubles, so that view is exact.
#ifndef ZELARMT_TESTS_UNIT_LINEAR_TYPES_HPP
#define ZELARMT_TESTS_UNIT_LINEAR_TYPES_HPP

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "double/recording_services.hpp"
#include "operations.hpp"

namespace linear {

using recording::Bytes;
using Lines = std::vector<std::string>;
using Memory = std::vector<double>;  // a value's doubles in memory order

// One double of a payload: the form it takes and its value.
struct Item {
    bool framed;
    double value;
};
inline Item bare(double value) { return {false, value}; }
inline Item framed(double value) { return {true, value}; }

struct Operations {
    c_Int32 (*fieldWrite)(carca_archiveObjectSave*, const Memory&);
    c_Int32 (*fieldRead)(carca_archiveObjectLoad*, Memory&);
    c_Int32 (*nestedSave)(carca_archiveObjectSave*, const Memory&);
    c_Int32 (*nestedLoad)(carca_archiveObjectLoad*, Memory&);
    c_Int32 (*topLevelSave)(carca_archiveSave*, const Memory&);
    c_Int32 (*topLevelLoad)(carca_archiveLoad*, Memory&);
};

template <class T, class Handle, c_Int32 (*Function)(Handle*, const T*)>
c_Int32 callSave(Handle* handle, const Memory& memory) {
    static_assert(sizeof(T) % sizeof(double) == 0);
    if (memory.size() != sizeof(T) / sizeof(double)) std::abort();
    T value;
    std::memcpy(&value, memory.data(), sizeof value);
    return Function(handle, &value);
}

template <class T, class Handle, c_Int32 (*Function)(Handle*, T*)>
c_Int32 callLoad(Handle* handle, Memory& memory) {
    if (memory.size() != sizeof(T) / sizeof(double)) std::abort();
    T value;
    std::memcpy(&value, memory.data(), sizeof value);
    const c_Int32 result = Function(handle, &value);
    std::memcpy(memory.data(), &value, sizeof value);
    return result;
}

#define LINEAR_OPERATIONS(name)                                                                                    \
    ::linear::Operations {                                                                                         \
        &::linear::callSave<cmath_##name, carca_archiveObjectSave, &carca_archiveObjectSave_pushBack_cmath_##name>, \
            &::linear::callLoad<cmath_##name, carca_archiveObjectLoad,                                             \
                                &carca_archiveObjectLoad_popFront_cmath_##name>,                                   \
            &::linear::callSave<cmath_##name, carca_archiveObjectSave,                                             \
                                &carca_archiveObjectSave_byValue_cmath_##name>,                                    \
            &::linear::callLoad<cmath_##name, carca_archiveObjectLoad,                                             \
                                &carca_archiveObjectLoad_byValue_cmath_##name>,                                    \
            &::linear::callSave<cmath_##name, carca_archiveSave, &carca_archiveSave_byValue_cmath_##name>,          \
            &::linear::callLoad<cmath_##name, carca_archiveLoad, &carca_archiveLoad_byValue_cmath_##name>,          \
    }

struct LinearType {
    std::string name;
    c_Int32 tag;
    std::size_t doubles;         // sizeof the type / 8
    Memory sample;               // memory order
    std::vector<Item> payload;   // archive order, worked out by hand
    std::uint32_t recordLength;  // 16 of preamble + 8 per bare double + 9 per framed double
    Operations operations;
};

inline void PrintTo(const LinearType& type, std::ostream* out) { *out << type.name; }

// The samples hold distinct values, so the value of a payload item tells the
// member it belongs to.
inline const std::vector<LinearType>& types() {
    static const std::vector<LinearType> table = {
        {"radian", 133, 1, {1.5}, {bare(1.5)}, 24, LINEAR_OPERATIONS(radian)},
        {"vect", 129, 2, {1.5, -2}, {bare(1.5), bare(-2)}, 32, LINEAR_OPERATIONS(vect)},
        {"matrix", 130, 4, {1, 2, 3, 4}, {bare(1), bare(2), bare(3), bare(4)}, 48, LINEAR_OPERATIONS(matrix)},
        // vector (5, 6), then the matrix 1 2 / 3 4: vector first in the archive too
        {"xformLinear", 161, 6, {5, 6, 1, 2, 3, 4},
         {bare(5), bare(6), bare(1), bare(2), bare(3), bare(4)}, 64, LINEAR_OPERATIONS(xformLinear)},
        {"vect3", 131, 3, {0.5, -0.25, 1e100}, {bare(0.5), bare(-0.25), bare(1e100)}, 40, LINEAR_OPERATIONS(vect3)},
        {"matrix3", 132, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9},
         {framed(1), framed(2), framed(3), framed(4), framed(5), framed(6), framed(7), framed(8), framed(9)}, 97,
         LINEAR_OPERATIONS(matrix3)},
        // vector (10, 11, 12), then the matrix 1 to 9: matrix first in the archive
        {"xform3Linear", 135, 12, {10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {framed(1), framed(2), framed(3), framed(4), framed(5), framed(6), framed(7), framed(8), framed(9), bare(10),
          bare(11), bare(12)},
         121, LINEAR_OPERATIONS(xform3Linear)},
        {"vect1", 138, 1, {-3.75}, {bare(-3.75)}, 24, LINEAR_OPERATIONS(vect1)},
        {"matrix1", 139, 1, {2.5}, {framed(2.5)}, 25, LINEAR_OPERATIONS(matrix1)},
        // vector 7, then the matrix 2.5: matrix first in the archive
        {"xformLinear1", 140, 2, {7, 2.5}, {framed(2.5), bare(7)}, 33, LINEAR_OPERATIONS(xformLinear1)},
    };
    return table;
}

// The names of the linear types of ZELARMT_TYPES (the angle among them), in
// its order: the table above must have a row for each.
inline std::vector<std::string> listedNames() {
    std::vector<std::string> names;
#define LINEAR_LISTED_NAME(name, listedTag) \
    if (testing_operations::LinearType<cmath_##name>) names.push_back(#name);
    ZELARMT_TYPES(LINEAR_LISTED_NAME)
#undef LINEAR_LISTED_NAME
    return names;
}

inline const LinearType& type(const std::string& name) {
    const auto& table = types();
    return *std::find_if(table.begin(), table.end(), [&](const LinearType& t) { return t.name == name; });
}

// The previous contents of a value that a load overwrites: unlike every sample value.
inline Memory previous(const LinearType& type) {
    Memory memory(type.doubles);
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = -1000.0 - static_cast<double>(i);
    return memory;
}

inline Bytes encoded(const Item& item) {
    return item.framed ? recording::encode::framed(item.value) : recording::encode::bare(item.value);
}
inline Bytes payloadBytes(const LinearType& type) {
    Bytes out;
    for (const Item& item : type.payload) {
        const Bytes bytes = encoded(item);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}
inline Bytes recordBytes(const LinearType& type) {
    return recording::encode::join({recording::encode::preamble(1, static_cast<std::uint32_t>(type.tag),
                                                                type.recordLength),
                                    payloadBytes(type)});
}

inline Lines writeLines(const LinearType& type, const std::string& object) {
    Lines lines;
    for (const Item& item : type.payload) {
        lines.push_back((item.framed ? "pushBackFramed_double " : "pushBack_double ") + object + " " +
                        recording::text(item.value));
    }
    return lines;
}
inline Lines readLines(const LinearType& type, const std::string& object) {
    Lines lines;
    for (const Item& item : type.payload) {
        lines.push_back((item.framed ? "popFrontFramed_double " : "popFront_double ") + object + " " +
                        recording::text(item.value));
    }
    return lines;
}

inline Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace linear

#endif
