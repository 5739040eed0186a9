// The tool's walk over a value's members, made from the library's one
// description of each type (zelarmt_members.hpp): describe(walker, value)
// names every archived member of the value, in memory order, to a walker
// with these operations (a null name inside an array):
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

#include <cstddef>
#include <type_traits>

#include "zelarmt.hpp"

namespace zelarmt_tool {

template <class W, class V>
void describe(W& w, V& value);

template <class W, class V>
void member(W& w, const char* name, V& value) {
    w.beginObject(name);
    describe(w, value);
    w.endObject();
}

inline std::size_t listLength(c_Int32 count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

namespace detail {

// One element of a list or an array: a value type, a flag or a double.
template <class W, class E>
void element(W& w, E& value) {
    using Plain = std::remove_const_t<E>;
    if constexpr (std::is_same_v<Plain, double>) {
        w.real(nullptr, value);
    } else if constexpr (std::is_same_v<Plain, c_Bool>) {
        w.flag(nullptr, value);
    } else {
        member(w, nullptr, value);
    }
}

template <class W, class A>
void array(W& w, const char* name, A& elements) {
    w.beginArray(name, std::extent_v<A>);
    for (auto& each : elements) {
        if constexpr (std::is_array_v<std::remove_reference_t<decltype(each)>>) {
            array(w, nullptr, each);
        } else {
            element(w, each);
        }
    }
    w.endArray();
}

template <class W, class D>
void walk(W& w, const zelarmt::item::Bare<D>& m) {
    w.real(m.name, m.value);
}
template <class W, class D>
void walk(W& w, const zelarmt::item::Framed<D>& m) {
    w.real(m.name, m.value);
}
template <class W, class I>
void walk(W& w, const zelarmt::item::Int32<I>& m) {
    w.int32(m.name, m.value);
}
template <class W, class B>
void walk(W& w, const zelarmt::item::Boolean<B>& m) {
    w.flag(m.name, m.value);
}
template <class W, class I>
void walk(W& w, const zelarmt::item::Count<I>& m) {
    w.count(m.name, m.value);
}
template <class W, class V>
void walk(W& w, const zelarmt::item::Nested<V>& m) {
    member(w, m.name, m.value);
}
template <class W, class A>
void walk(W& w, const zelarmt::item::BareArray<A>& m) {
    array(w, m.name, m.value);
}
template <class W, class A>
void walk(W& w, const zelarmt::item::FramedArray<A>& m) {
    array(w, m.name, m.value);
}
template <class W, class I, class P, bool R>
void walk(W& w, const zelarmt::item::List<I, P, R>& m) {
    const std::size_t n = listLength(m.count);
    w.beginArray(m.name, n);
    for (std::size_t i = 0; i < n; ++i) element(w, m.value[i]);
    w.endArray();
}
// Rows are counted even when there are no columns: a count of 0 has the
// extra rows, empty.
template <class W, class I, class P>
void walk(W& w, const zelarmt::item::Rows<I, P>& m) {
    const std::size_t n = listLength(m.count);
    const std::size_t rows = m.count >= 0 ? n + CMATH_XFORMDEFORM_EXTRA_ROWS : 0;
    w.beginArray(m.name, rows);
    for (std::size_t r = 0; r < rows; ++r) {
        w.beginArray(nullptr, n);
        for (std::size_t c = 0; c < n; ++c) w.real(nullptr, m.value[r][c]);
        w.endArray();
    }
    w.endArray();
}

}  // namespace detail

template <class W, class V>
void describe(W& w, V& value) {
    zelarmt::forEachMember(value, [&w](const auto& m) { detail::walk(w, m); });
}

}  // namespace zelarmt_tool

#endif
