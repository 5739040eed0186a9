/*
 * zelarmt_members.hpp: each value type's archived members, described once
 * (C++17 and later; included by zelarmt.hpp).
 *
 * Description<T>::items(io, v) hands io every item of a T's payload in archive
 * order, each carrying its member's name and a reference to it (const when v
 * is const):
 *
 *   io(item::formatByte, item::nested("linear", v.linear), item::bare("number5", v.number5), ...)
 *
 * The library's payload writer and reader are made from it, and so are the
 * tool's walkers and the Python classes. What follows from it:
 *
 *   membersOf(v)            the named members as a std::tuple, in archive order: every item but the format
 *                           byte, a counted list (countedList) shown as its count then its list
 *   Members<T>              that tuple's type; memberCount<T> its size; memberNames<T>() the names, constexpr
 *   memoryOrder<T>()        the indices into membersOf in the order of the members in memory
 *   forEachMember(v, f)     f(member) for every named member, in memory order (the dump's and Python's)
 *   forEachMemberInArchiveOrder(v, f)
 *   ownsLists<T>            whether a T holds lists as long as its count (it then needs an owner: zelarmt::Value)
 *
 * Every member view has `name` and `value` (the reference); a Count, List or
 * Rows also has `count`, the member that says how many elements there are.
 */
#ifndef ZELARMT_MEMBERS_HPP
#define ZELARMT_MEMBERS_HPP

#include <array>
#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "zelarmt.h"

namespace zelarmt {

/* ---- the items of a payload --------------------------------------------------- */
namespace item {

template <class D>
struct Bare { /* a bare double */
    const char* name;
    D& value;
};
template <class D>
struct Framed { /* a framed double */
    const char* name;
    D& value;
};
template <class I>
struct Int32 {
    const char* name;
    I& value;
};
template <class B>
struct Boolean { /* a 32-bit boolean */
    const char* name;
    B& value;
};
template <class V>
struct Nested { /* a member of another value type, written by that type's field operations */
    const char* name;
    V& value;
};
template <class A>
struct BareArray { /* a fixed array of doubles (one or two dimensions), element by element, row by row */
    const char* name;
    A& value;
};
template <class A>
struct FramedArray {
    const char* name;
    A& value;
};
struct FormatByte { /* the format byte of a non-linear transform, always 0: no member */
};
template <class I>
struct Count { /* the count of the lists that follow, a 32-bit integer */
    const char* name;
    I& value;
};
/* `count` elements at `value`, element 0 first: planar vectors by their field operations, booleans, or bare
 * doubles. Nothing when the count is zero or negative. A list that Resizes holds its own count: the load
 * resizes it to what the archive says. */
template <class I, class P, bool Resizes = false>
struct List {
    static constexpr bool resizes = Resizes;
    const char* name;
    I& count;
    P& value;
};
/* A count and the list of doubles it counts, as one item: the load reads the count, resizes the list's block
 * to it, and only then stores the count. membersOf shows it as its Count and its List. */
template <class I, class P>
struct CountedList {
    const char* countName;
    const char* name;
    I& count;
    P& value;
};
/* count + CMATH_XFORMDEFORM_EXTRA_ROWS rows of count bare doubles, row by row; nothing when the count is
 * negative, empty rows when it is zero. */
template <class I, class P>
struct Rows {
    const char* name;
    I& count;
    P& value;
};

template <class D>
constexpr Bare<D> bare(const char* name, D& value) {
    return {name, value};
}
template <class D>
constexpr Framed<D> framed(const char* name, D& value) {
    return {name, value};
}
template <class I>
constexpr Int32<I> int32(const char* name, I& value) {
    return {name, value};
}
template <class B>
constexpr Boolean<B> boolean(const char* name, B& value) {
    return {name, value};
}
template <class V>
constexpr Nested<V> nested(const char* name, V& value) {
    return {name, value};
}
template <class A>
constexpr BareArray<A> bareArray(const char* name, A& value) {
    return {name, value};
}
template <class A>
constexpr FramedArray<A> framedArray(const char* name, A& value) {
    return {name, value};
}
inline constexpr FormatByte formatByte{};
template <class I>
constexpr Count<I> count(const char* name, I& value) {
    return {name, value};
}
template <class I, class P>
constexpr List<I, P> list(const char* name, I& count, P& value) {
    return {name, count, value};
}
template <class I, class P>
constexpr CountedList<I, P> countedList(const char* countName, const char* name, I& count, P& value) {
    return {countName, name, count, value};
}
template <class I, class P>
constexpr Rows<I, P> rows(const char* name, I& count, P& value) {
    return {name, count, value};
}

}  // namespace item

/* ---- the descriptions: one per type, in archive order ------------------------------ */

template <class T>
struct Description;

#define ZELARMT_DESCRIBE(type, ...)                             \
    template <>                                                 \
    struct Description<type> {                                  \
        template <class Io, class V>                            \
        static constexpr auto items(Io&& io, V& v) {            \
            using namespace ::zelarmt::item;                    \
            return io(__VA_ARGS__);                             \
        }                                                       \
    }

ZELARMT_DESCRIBE(cmath_radian, bare("angle", v.angle));
ZELARMT_DESCRIBE(cmath_vect, bare("x", v.x), bare("y", v.y));
ZELARMT_DESCRIBE(cmath_matrix, bareArray("element", v.element));
/* The planar transform writes its vector first; the spatial and one-dimensional ones their matrix. */
ZELARMT_DESCRIBE(cmath_xformLinear, nested("vector", v.vector), nested("matrix", v.matrix));
ZELARMT_DESCRIBE(cmath_vect3, bare("x", v.x), bare("y", v.y), bare("z", v.z));
ZELARMT_DESCRIBE(cmath_matrix3, framedArray("element", v.element));
ZELARMT_DESCRIBE(cmath_xform3Linear, nested("matrix", v.matrix), nested("vector", v.vector));
ZELARMT_DESCRIBE(cmath_vect1, bare("x", v.x));
ZELARMT_DESCRIBE(cmath_matrix1, framedArray("element", v.element));
ZELARMT_DESCRIBE(cmath_xformLinear1, nested("matrix", v.matrix), nested("vector", v.vector));
ZELARMT_DESCRIBE(cmath_xformPerspective, formatByte, nested("linear", v.linear), nested("matrix3", v.matrix3));
ZELARMT_DESCRIBE(cmath_xformPoly, formatByte, nested("linear", v.linear), int32("integer1", v.integer1),
                 int32("integer2", v.integer2), countedList("count", "numberList", v.count, v.numberList),
                 int32("integer3", v.integer3), int32("integer4", v.integer4), int32("integer5", v.integer5),
                 boolean("flag1", v.flag1), nested("linear2", v.linear2), boolean("flag2", v.flag2),
                 nested("linear3", v.linear3));
/* The fifth and sixth numbers come before the first four, the second flag before the first. */
ZELARMT_DESCRIBE(cmath_xformPolar, formatByte, nested("linear", v.linear), bare("number5", v.number5),
                 bare("number6", v.number6), bare("number1", v.number1), bare("number2", v.number2),
                 bare("number3", v.number3), bare("number4", v.number4), boolean("flag2", v.flag2),
                 boolean("flag1", v.flag1), bare("number7", v.number7), bare("number8", v.number8),
                 bare("number9", v.number9), bare("number10", v.number10), bare("number11", v.number11),
                 bare("number12", v.number12), boolean("flag3", v.flag3), boolean("flag4", v.flag4));
/* The third vector list comes first: it is the one the value is initialised from when it is loaded. */
ZELARMT_DESCRIBE(cmath_xformDeform, formatByte, nested("linear", v.linear), bare("parameter", v.parameter),
                 count("count", v.count), list("vectorList3", v.count, v.vectorList3),
                 list("vectorList1", v.count, v.vectorList1), list("vectorList2", v.count, v.vectorList2),
                 list("vectorList4", v.count, v.vectorList4), list("flagList", v.count, v.flagList),
                 list("numberList1", v.count, v.numberList1), list("numberList2", v.count, v.numberList2),
                 bareArray("inlineNumbers", v.inlineNumbers), rows("matrixRows", v.count, v.matrixRows),
                 boolean("flag", v.flag));
#undef ZELARMT_DESCRIBE

/* ---- what follows from the descriptions -------------------------------------------- */

namespace detail {
struct CollectItems {
    template <class... Items>
    constexpr std::tuple<Items...> operator()(Items... items) const {
        return std::tuple<Items...>{items...};
    }
};

template <class Item>
constexpr std::tuple<Item> namedMembers(Item item) {
    return std::tuple<Item>{item};
}
constexpr std::tuple<> namedMembers(item::FormatByte) { return {}; }
template <class I, class P>
constexpr auto namedMembers(item::CountedList<I, P> counted) {
    return std::tuple<item::Count<I>, item::List<I, P, true>>{item::Count<I>{counted.countName, counted.count},
                                                              item::List<I, P, true>{counted.name, counted.count,
                                                                                     counted.value}};
}
template <class... Items>
constexpr auto flatten(const std::tuple<Items...>& items) {
    return std::apply([](auto... each) { return std::tuple_cat(namedMembers(each)...); }, items);
}

template <class M>
struct IsCounted : std::false_type {};
template <class I, class P, bool R>
struct IsCounted<item::List<I, P, R>> : std::true_type {};
template <class I, class P>
struct IsCounted<item::Rows<I, P>> : std::true_type {};
template <class Tuple>
struct AnyCounted;
template <class... M>
struct AnyCounted<std::tuple<M...>> : std::bool_constant<(IsCounted<M>::value || ...)> {};
}  // namespace detail

/* The payload's items as a std::tuple, in archive order, the format byte included. */
template <class V>
constexpr auto itemsOf(V& value) {
    return Description<std::remove_const_t<V>>::items(detail::CollectItems{}, value);
}

/* The named members in archive order. */
template <class V>
constexpr auto membersOf(V& value) {
    return detail::flatten(itemsOf(value));
}

template <class T>
using Members = decltype(membersOf(std::declval<T&>()));

template <class T>
inline constexpr std::size_t memberCount = std::tuple_size<Members<T>>::value;

/* Whether a T holds lists as long as its count. */
template <class T>
inline constexpr bool ownsLists = detail::AnyCounted<Members<T>>::value;

/* The members' names, in archive order. */
template <class T>
constexpr std::array<const char*, memberCount<T>> memberNames() {
    T value{};
    const auto members = membersOf(value);
    std::array<const char*, memberCount<T>> names{};
    std::apply(
        [&names](const auto&... member) {
            std::size_t i = 0;
            ((names[i++] = member.name), ...);
        },
        members);
    return names;
}

/* The index in membersOf of the member named `name`, memberCount<T> when none has that name. */
template <class T>
constexpr std::size_t memberIndex(const char* name) {
    const auto names = memberNames<T>();
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::size_t c = 0;
        while (names[i][c] != '\0' && names[i][c] == name[c]) ++c;
        if (names[i][c] == name[c]) return i;
    }
    return memberCount<T>;
}

namespace detail {
template <class Tuple, class F, std::size_t... I>
void visitAt(Tuple& members, std::size_t index, F& f, std::index_sequence<I...>) {
    (void)((index == I ? (f(std::get<I>(members)), true) : false) || ...);
}
}  // namespace detail

/* The indices into membersOf in the order the members lie in memory, worked out once per type. */
template <class T>
const std::array<std::size_t, memberCount<T>>& memoryOrder() {
    static const std::array<std::size_t, memberCount<T>> order = [] {
        static const T value{};
        const auto members = membersOf(value);
        std::array<const void*, memberCount<T>> at{};
        std::apply(
            [&at](const auto&... member) {
                std::size_t i = 0;
                ((at[i++] = &member.value), ...);
            },
            members);
        std::array<std::size_t, memberCount<T>> sorted{};
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            std::size_t j = i;
            for (; j > 0 && std::less<const void*>{}(at[i], at[sorted[j - 1]]); --j) sorted[j] = sorted[j - 1];
            sorted[j] = i;
        }
        return sorted;
    }();
    return order;
}

/* f(member) for every named member of `value`, in memory order. */
template <class V, class F>
void forEachMember(V& value, F&& f) {
    using T = std::remove_const_t<V>;
    auto members = membersOf(value);
    for (const std::size_t index : memoryOrder<T>()) {
        detail::visitAt(members, index, f, std::make_index_sequence<memberCount<T>>{});
    }
}

/* f(member) for every named member of `value`, in archive order. */
template <class V, class F>
void forEachMemberInArchiveOrder(V& value, F&& f) {
    std::apply([&f](const auto&... member) { (f(member), ...); }, membersOf(value));
}

}  // namespace zelarmt

#endif
