// Each type's members, named once: describe(walker, value) names every
// archived member of the value, in memory order, to a walker with these
// operations (a null name inside an array):
//
//   real(name, double), int32(name, c_Int32), flag(name, c_Bool)
//   count(name, c_Int32): the number of elements of the lists that follow
//   beginObject(name), endObject()
//   beginArray(name, elementCount), endArray()
//
// The value is const for the writers, which take the members by value, and
// not for the JSON reader, which takes them by reference and stores into
// them. Lists are as long as the value's count says; a count below zero
// counts as none.
#ifndef ZELARMT_TOOL_MEMBERS_HPP
#define ZELARMT_TOOL_MEMBERS_HPP

#include <concepts>
#include <iterator>
#include <cstddef>
#include <type_traits>

#include "zelarmt_types.h"

namespace zelarmt_tool {
template <class V, class T>
concept Is = std::same_as<std::remove_const_t<V>, T>;

template <class W, class V>
void member(W& w, const char* name, V& value) {
    w.beginObject(name);
    describe(w, value);
    w.endObject();
}

template <class W, class E, std::size_t Rows, std::size_t Columns>
void matrixMember(W& w, const char* name, E (&element)[Rows][Columns]) {
    w.beginArray(name, Rows);
    for (std::size_t r = 0; r < Rows; ++r) {
        w.beginArray(nullptr, Columns);
        for (std::size_t c = 0; c < Columns; ++c) w.real(nullptr, element[r][c]);
        w.endArray();
    }
    w.endArray();
}

inline std::size_t listLength(c_Int32 count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

template <class W, class V>
    requires Is<V, cmath_radian>
void describe(W& w, V& v) {
    w.real("angle", v.angle);
}

template <class W, class V>
    requires Is<V, cmath_vect>
void describe(W& w, V& v) {
    w.real("x", v.x);
    w.real("y", v.y);
}

template <class W, class V>
    requires Is<V, cmath_matrix> || Is<V, cmath_matrix3> || Is<V, cmath_matrix1>
void describe(W& w, V& v) {
    matrixMember(w, "element", v.element);
}

template <class W, class V>
    requires Is<V, cmath_xformLinear> || Is<V, cmath_xform3Linear> || Is<V, cmath_xformLinear1>
void describe(W& w, V& v) {
    member(w, "vector", v.vector);
    member(w, "matrix", v.matrix);
}

template <class W, class V>
    requires Is<V, cmath_vect3>
void describe(W& w, V& v) {
    w.real("x", v.x);
    w.real("y", v.y);
    w.real("z", v.z);
}

template <class W, class V>
    requires Is<V, cmath_vect1>
void describe(W& w, V& v) {
    w.real("x", v.x);
}

template <class W, class V>
    requires Is<V, cmath_xformPerspective>
void describe(W& w, V& v) {
    member(w, "linear", v.linear);
    member(w, "matrix3", v.matrix3);
}

template <class W, class V>
    requires Is<V, cmath_xformPoly>
void describe(W& w, V& v) {
    member(w, "linear", v.linear);
    w.int32("integer1", v.integer1);
    w.int32("integer2", v.integer2);
    w.count("count", v.count);
    const std::size_t n = listLength(v.count);
    w.beginArray("numberList", n);
    for (std::size_t i = 0; i < n; ++i) w.real(nullptr, v.numberList[i]);
    w.endArray();
    w.int32("integer3", v.integer3);
    w.int32("integer4", v.integer4);
    w.int32("integer5", v.integer5);
    w.flag("flag1", v.flag1);
    member(w, "linear2", v.linear2);
    w.flag("flag2", v.flag2);
    member(w, "linear3", v.linear3);
}

template <class W, class V>
    requires Is<V, cmath_xformPolar>
void describe(W& w, V& v) {
    member(w, "linear", v.linear);
    w.real("number1", v.number1);
    w.real("number2", v.number2);
    w.real("number3", v.number3);
    w.real("number4", v.number4);
    w.real("number5", v.number5);
    w.real("number6", v.number6);
    w.flag("flag1", v.flag1);
    w.flag("flag2", v.flag2);
    w.real("number7", v.number7);
    w.real("number8", v.number8);
    w.real("number9", v.number9);
    w.real("number10", v.number10);
    w.real("number11", v.number11);
    w.real("number12", v.number12);
    w.flag("flag3", v.flag3);
    w.flag("flag4", v.flag4);
}

template <class W, class L>
void vectorList(W& w, const char* name, L* list, std::size_t n) {
    w.beginArray(name, n);
    for (std::size_t i = 0; i < n; ++i) member(w, nullptr, list[i]);
    w.endArray();
}

template <class W, class V>
    requires Is<V, cmath_xformDeform>
void describe(W& w, V& v) {
    member(w, "linear", v.linear);
    w.real("parameter", v.parameter);
    w.count("count", v.count);
    const std::size_t n = listLength(v.count);
    vectorList(w, "vectorList1", v.vectorList1, n);
    vectorList(w, "vectorList2", v.vectorList2, n);
    vectorList(w, "vectorList3", v.vectorList3, n);
    vectorList(w, "vectorList4", v.vectorList4, n);
    w.beginArray("flagList", n);
    for (std::size_t i = 0; i < n; ++i) w.flag(nullptr, v.flagList[i]);
    w.endArray();
    w.beginArray("numberList1", n);
    for (std::size_t i = 0; i < n; ++i) w.real(nullptr, v.numberList1[i]);
    w.endArray();
    w.beginArray("numberList2", n);
    for (std::size_t i = 0; i < n; ++i) w.real(nullptr, v.numberList2[i]);
    w.endArray();
    w.beginArray("inlineNumbers", std::size(v.inlineNumbers));
    for (auto& number : v.inlineNumbers) w.real(nullptr, number);
    w.endArray();
    // Rows are counted even when there are no columns: a count of 0 has
    // the extra rows, empty.
    const std::size_t rows = v.count >= 0 ? n + CMATH_XFORMDEFORM_EXTRA_ROWS : 0;
    w.beginArray("matrixRows", rows);
    for (std::size_t r = 0; r < rows; ++r) {
        w.beginArray(nullptr, n);
        for (std::size_t c = 0; c < n; ++c) w.real(nullptr, v.matrixRows[r][c]);
        w.endArray();
    }
    w.endArray();
    w.flag("flag", v.flag);
}

}  // namespace zelarmt_tool

#endif
