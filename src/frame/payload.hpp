// The payload visitors. A type's payload is its description in
// zelarmt_members.hpp, which lists its items in archive order; the Writer
// appends them to an object save, the Reader reads them from an object load
// into the value. Both stop
// at the first failure and return its code unchanged; otherwise they return
// the result of the last item.
#ifndef ZELARMT_FRAME_PAYLOAD_HPP
#define ZELARMT_FRAME_PAYLOAD_HPP

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "types.hpp"
#include "zelarmt_members.hpp"

namespace zelarmt {

// Visits the items of a payload on an object save (writing) or an object load
// (reading), in order, stopping at the first failure.
template <class Object>
class Io {
public:
    explicit Io(Object* object) : object_(object) {}
    Object* object() const { return object_; }

    template <class... Items>
    c_Int32 operator()(Items&&... items) {
        c_Int32 result = 0;
        (void)(((result = visitItem(*this, std::forward<Items>(items))) >= 0) && ...);
        return result;
    }

private:
    Object* object_;
};
using Writer = Io<carca_archiveObjectSave>;
using Reader = Io<carca_archiveObjectLoad>;

// ---- items ----------------------------------------------------------------
// The items are those of the public descriptions (zelarmt_members.hpp): each
// carries its member's name and a reference to it, const for the Writer.

// The archive service's functions that write and read each primitive item.
template <auto Write, auto Read>
struct PrimitiveCalls {
    static constexpr auto write = Write;
    static constexpr auto read = Read;
};
template <template <class> class Item>
struct Primitive {};
template <>
struct Primitive<item::Bare>
    : PrimitiveCalls<&carca_archiveObjectSave_pushBack_double, &carca_archiveObjectLoad_popFront_double> {};
template <>
struct Primitive<item::Framed>
    : PrimitiveCalls<&carca_archiveObjectSave_byValue_double, &carca_archiveObjectLoad_byValue_double> {};
template <>
struct Primitive<item::Int32>
    : PrimitiveCalls<&carca_archiveObjectSave_pushBack_c_Int32, &carca_archiveObjectLoad_popFront_c_Int32> {};
template <>
struct Primitive<item::Count>
    : PrimitiveCalls<&carca_archiveObjectSave_pushBack_c_Int32, &carca_archiveObjectLoad_popFront_c_Int32> {};
template <>
struct Primitive<item::Boolean>
    : PrimitiveCalls<&carca_archiveObjectSave_pushBack_c_Bool, &carca_archiveObjectLoad_popFront_c_Bool> {};

template <template <class> class Item, class V>
    requires requires { Primitive<Item>::write; }
c_Int32 visitItem(Writer& io, const Item<V>& item) {
    return Primitive<Item>::write(io.object(), &item.value);
}
template <template <class> class Item, class V>
    requires requires { Primitive<Item>::read; }
c_Int32 visitItem(Reader& io, const Item<V>& item) {
    return Primitive<Item>::read(io.object(), &item.value);
}

inline c_Int32 visitItem(Writer& io, item::FormatByte) {
    const c_UInt8 format = 0;
    return carca_archiveObjectSave_pushBack_c_UInt8(io.object(), &format);
}
// Any format but 0 is refused before a member of the value is touched.
inline c_Int32 visitItem(Reader& io, item::FormatByte) {
    c_UInt8 format = 0;
    const c_Int32 result = carca_archiveObjectLoad_popFront_c_UInt8(io.object(), &format);
    if (result < 0) return result;
    return format == 0 ? result : resultUnsupportedFormat;
}

// A member of another archived type, by that type's payload.
template <class V>
c_Int32 visitItem(Writer& io, const item::Nested<V>& item) {
    return writePayload(io.object(), item.value);
}
template <class V>
c_Int32 visitItem(Reader& io, const item::Nested<V>& item) {
    return readPayload(io.object(), item.value);
}

// A fixed array, element by element, row by row, each as a Bare or Framed
// item: written out in full at compile time, as a list of its elements, so
// that the compiler sees the same sequence of calls a hand-written payload
// would make.
template <template <class> class Element, class Io, class A>
c_Int32 visitElements(Io& io, A& array) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        c_Int32 result = 0;
        if constexpr (std::rank_v<A> > 1) {
            (void)(((result = visitElements<Element>(io, array[I])) >= 0) && ...);
        } else {
            (void)(((result = visitItem(io, Element<std::remove_extent_t<A>>{nullptr, array[I]})) >= 0) && ...);
        }
        return result;
    }(std::make_index_sequence<std::extent_v<A>>{});
}
template <class Io, class A>
c_Int32 visitItem(Io& io, const item::BareArray<A>& item) {
    return visitElements<item::Bare>(io, item.value);
}
template <class Io, class A>
c_Int32 visitItem(Io& io, const item::FramedArray<A>& item) {
    return visitElements<item::Framed>(io, item.value);
}

// A list's element: a planar vector by its payload, a boolean, or a bare double.
template <class Io, class E>
c_Int32 visitElement(Io& io, E& element) {
    if constexpr (std::is_same_v<std::remove_const_t<E>, cmath_vect>) {
        return visitItem(io, item::Nested<E>{nullptr, element});
    } else if constexpr (std::is_same_v<std::remove_const_t<E>, c_Bool>) {
        return visitItem(io, item::Boolean<E>{nullptr, element});
    } else {
        static_assert(std::is_same_v<std::remove_const_t<E>, double>, "a list holds vectors, booleans or doubles");
        return visitItem(io, item::Bare<E>{nullptr, element});
    }
}

// `count` elements, element 0 first. Nothing is visited when count is zero or
// negative; the loop stops at the first failure.
template <class Io, class I, class P, bool R>
c_Int32 visitItem(Io& io, const item::List<I, P, R>& list) {
    c_Int32 result = 0;
    for (c_Int32 i = 0; i < list.count && result >= 0; ++i) result = visitElement(io, list.value[i]);
    return result;
}

// count + CMATH_XFORMDEFORM_EXTRA_ROWS rows of count doubles, row by row. Rows
// are counted in 64 bits; no element is touched when count is zero or
// negative.
template <class Io, class I, class P>
c_Int32 visitItem(Io& io, const item::Rows<I, P>& rows) {
    c_Int32 result = 0;
    const std::int64_t rowCount = std::int64_t{rows.count} + CMATH_XFORMDEFORM_EXTRA_ROWS;
    for (std::int64_t r = 0; r < rowCount && result >= 0; ++r) {
        for (c_Int32 c = 0; c < rows.count && result >= 0; ++c) {
            result = visitItem(io, item::Bare<std::remove_reference_t<decltype(rows.value[r][c])>>{nullptr,
                                                                                                  rows.value[r][c]});
        }
    }
    return result;
}

// ---- counts against the bytes present -------------------------------------

// The fewest bytes each primitive takes in an archive object: facts of the
// archive service's encoding, which writes every one of them at a fixed width.
namespace encodedSize {
inline constexpr std::uint64_t bareDouble = 8;
inline constexpr std::uint64_t framedDouble = 9;
inline constexpr std::uint64_t int32 = 4;
inline constexpr std::uint64_t boolean = 4;
inline constexpr std::uint64_t vect = 2 * bareDouble;
}  // namespace encodedSize

// The bytes of an object load after its read position, which a caller may
// have set anywhere.
inline std::uint64_t bytesLeft(const carca_archiveObjectLoad& object) {
    return object.readPosition < object.size ? object.size - object.readPosition : 0;
}

// What a payload still has to read, counted against the bytes left in the
// object before a count taken from the input sizes any block. No sum or
// product here can overflow.
class ByteBudget {
public:
    explicit ByteBudget(const carca_archiveObjectLoad& object) : left_(bytesLeft(object)) {}
    // Takes `count` elements of `size` bytes; false when they are not all there.
    bool take(std::uint64_t count, std::uint64_t size) {
        if (count > left_ / size) return false;
        left_ -= count * size;
        return true;
    }

private:
    std::uint64_t left_;
};

// A counted list: its count, then its doubles.
template <class I, class P>
c_Int32 visitItem(Writer& io, const item::CountedList<I, P>& item) {
    c_Int32 result = visitItem(io, item::Int32<I>{item.countName, item.count});
    if (result >= 0) result = visitItem(io, item::List<I, P>{item.name, item.count, item.value});
    return result;
}

// The count is refused when the object cannot hold its numbers, before any
// block is asked for; otherwise the block is resized to exactly that many
// doubles. The count is stored once the block holds it: after a refused count
// or a failed resize the count still describes the block, so a later save
// reads only what the block holds.
template <class I, class P>
c_Int32 visitItem(Reader& io, const item::CountedList<I, P>& item) {
    c_Int32 count = 0;
    c_Int32 result = visitItem(io, item::Int32<c_Int32>{item.countName, count});
    if (result < 0) return result;
    if (count > 0 && !ByteBudget(*io.object()).take(static_cast<std::uint64_t>(count), encodedSize::bareDouble)) {
        return resultCountPastEnd;
    }
    result = csys_memory_realloc_internal(static_cast<std::int64_t>(count) * std::int64_t{sizeof(double)},
                                          &item.value);
    if (result < 0) return result;
    item.count = count;
    return visitItem(io, item::List<I, P>{item.name, item.count, item.value});
}

// The items of a payload from index Begin to End (not included), in order.
template <std::size_t Begin, std::size_t End, class Io, class Items>
c_Int32 visitItems(Io& io, const Items& items) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return io(std::get<Begin + I>(items)...);
    }(std::make_index_sequence<End - Begin>{});
}

// A type's whole payload, from its description.
template <class Io, class V>
c_Int32 visitPayload(Io& io, V& value) {
    return Description<std::remove_const_t<V>>::items(io, value);
}

}  // namespace zelarmt

#endif
