// The fourteen value types as the tool sees them: name, tag and the
// library's operations for each; values that own memory, made and released
// through the non-linear transform service; dispatch from a tag or a name to
// the type; and one description of each type's members, which both the
// writers of text (dump, JSON) and the reader of JSON walk.
#ifndef ZELARMT_TOOL_TYPES_HPP
#define ZELARMT_TOOL_TYPES_HPP

#include <concepts>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "support.hpp"
#include "zelarmt.h"
#include "zelnlxf.h"

namespace zelarmt_tool {

// Every type, in tag order.
#define ZELARMT_TOOL_TYPES(X) \
    X(vect)                   \
    X(matrix)                 \
    X(vect3)                  \
    X(matrix3)                \
    X(radian)                 \
    X(xform3Linear)           \
    X(vect1)                  \
    X(matrix1)                \
    X(xformLinear1)           \
    X(xformLinear)            \
    X(xformPerspective)       \
    X(xformDeform)            \
    X(xformPoly)              \
    X(xformPolar)

template <class T>
struct Traits;

#define ZELARMT_TOOL_TRAITS(T)                                                                  \
    template <>                                                                                 \
    struct Traits<cmath_##T> {                                                                  \
        static constexpr c_Int32 tag = cmath_##T##_tag;                                         \
        static constexpr std::string_view name = "cmath_" #T;                                   \
        static c_Int32 nestedLoad(carca_archiveObjectLoad* object, cmath_##T* value) {          \
            return carca_archiveObjectLoad_byValue_cmath_##T(object, value);                    \
        }                                                                                       \
        static c_Int32 fieldRead(carca_archiveObjectLoad* object, cmath_##T* value) {           \
            return carca_archiveObjectLoad_popFront_cmath_##T(object, value);                   \
        }                                                                                       \
        static c_Int32 nestedSave(carca_archiveObjectSave* object, const cmath_##T* value) {    \
            return carca_archiveObjectSave_byValue_cmath_##T(object, value);                    \
        }                                                                                       \
        static c_Int32 fieldWrite(carca_archiveObjectSave* object, const cmath_##T* value) {    \
            return carca_archiveObjectSave_pushBack_cmath_##T(object, value);                   \
        }                                                                                       \
        static c_Int32 topLevelSave(carca_archiveSave* archive, const cmath_##T* value) {       \
            return carca_archiveSave_byValue_cmath_##T(archive, value);                         \
        }                                                                                       \
    };
ZELARMT_TOOL_TYPES(ZELARMT_TOOL_TRAITS)
#undef ZELARMT_TOOL_TRAITS

// Calls f(std::type_identity<T>{}) for the type with this tag; false when no
// type has it.
template <class F>
bool withTag(c_Int32 tag, F&& f) {
    switch (tag) {
#define ZELARMT_TOOL_CASE(T)                     \
    case cmath_##T##_tag:                        \
        f(std::type_identity<cmath_##T>{});      \
        return true;
        ZELARMT_TOOL_TYPES(ZELARMT_TOOL_CASE)
#undef ZELARMT_TOOL_CASE
        default:
            return false;
    }
}

// The same from the type's name ("cmath_vect").
template <class F>
bool withName(std::string_view name, F&& f) {
#define ZELARMT_TOOL_NAME(T)                          \
    if (name == Traits<cmath_##T>::name) {            \
        f(std::type_identity<cmath_##T>{});           \
        return true;                                  \
    }
    ZELARMT_TOOL_TYPES(ZELARMT_TOOL_NAME)
#undef ZELARMT_TOOL_NAME
    return false;
}

// Calls f for every type, in tag order.
template <class F>
void forEachType(F&& f) {
#define ZELARMT_TOOL_EACH(T) f(std::type_identity<cmath_##T>{});
    ZELARMT_TOOL_TYPES(ZELARMT_TOOL_EACH)
#undef ZELARMT_TOOL_EACH
}

// Throws Failure(exitUsage) naming the step when a service call failed.
void require(c_Int32 result, const char* what);

// A value of type T with whatever its members own. Plain aggregates start
// zeroed; the non-linear transforms are made by the non-linear transform
// service and the polynomial and deformable ones released by it.
template <class T>
class Holder {
public:
    T value{};
};

template <>
class Holder<cmath_xformPerspective> {
public:
    Holder() { require(cmath_xformPerspective_construct(&value), "cmath_xformPerspective_construct"); }
    cmath_xformPerspective value{};
};

template <>
class Holder<cmath_xformPoly> {
public:
    explicit Holder(c_Int32 count = 0) { require(cmath_xformPoly_construct(&value, count), "cmath_xformPoly_construct"); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { cmath_xformPoly_destroy(&value); }
    cmath_xformPoly value{};
};

template <>
class Holder<cmath_xformDeform> {
public:
    Holder() { require(cmath_xformDeform_construct(&value), "cmath_xformDeform_construct"); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { cmath_xformDeform_destroy(&value); }
    // Initialises the value for n vectors (a copy of `vectors`) and makes its
    // matrix storage of n + 3 rows by n columns.
    void prepare(const cmath_vect* vectors, c_Int32 n, double parameter);
    cmath_xformDeform value{};
};

// One value of every type, reused record after record.
class Values {
public:
    template <class T>
    T& get() {
        return std::get<Holder<T>>(holders_).value;
    }

private:
#define ZELARMT_TOOL_HOLDER(T) Holder<cmath_##T>,
    std::tuple<ZELARMT_TOOL_TYPES(ZELARMT_TOOL_HOLDER) int> holders_;
#undef ZELARMT_TOOL_HOLDER
};

// ---- the members of each type ----------------------------------------------
//
// describe(walker, value) names every archived member of the value, in memory
// order, to a walker with these operations (a null name inside an array):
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
    w.beginArray("inlineNumbers", 12);
    for (auto& number : v.inlineNumbers) w.real(nullptr, number);
    w.endArray();
    // Rows are counted even when there are no columns: a count of 0 has
    // three empty rows.
    const std::size_t rows = v.count >= 0 ? n + 3 : 0;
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
