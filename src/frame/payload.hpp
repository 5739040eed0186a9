// Payload descriptions. A type's payload is one function of (io, value) that
// lists its items in archive order; the Writer appends them to an object
// save, the Reader reads them from an object load into the value. Both stop
// at the first failure and return its code unchanged; otherwise they return
// the result of the last item.
#ifndef ZELARMT_FRAME_PAYLOAD_HPP
#define ZELARMT_FRAME_PAYLOAD_HPP

#include <cstdint>
#include <type_traits>
#include <utility>

#include "types.hpp"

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

// ---- items ---------------------------------------------------------------
// Each wraps a reference to a member of the value; D is const for the Writer.

template <class D>
struct Bare {  // a bare double
    D& value;
};
template <class D>
struct Framed {  // a framed double
    D& value;
};
template <class I>
struct Int32 {
    I& value;
};
template <class B>
struct Boolean {  // a 32-bit boolean
    B& value;
};
struct FormatByte {  // the format byte of a non-linear transform: 0
};
template <class T>
struct Field {  // a member of another value type, through its field operations
    T& value;
};

template <class D>
Bare<D> bare(D& value) {
    return {value};
}
template <class D>
Framed<D> framed(D& value) {
    return {value};
}
template <class I>
Int32<I> int32(I& value) {
    return {value};
}
template <class B>
Boolean<B> boolean(B& value) {
    return {value};
}
inline constexpr FormatByte formatByte{};

// `count` elements, element 0 first, each visited as Item<element>. Nothing is
// visited when count is zero or negative; the loop stops at the first failure.
template <template <class> class Item, class E>
struct List {
    c_Int32 count;
    E* elements;
};
template <template <class> class Item, class E>
List<Item, E> listOf(c_Int32 count, E* elements) {
    return {count, elements};
}
// A fixed array held inside the value.
template <template <class> class Item, class E, std::size_t N>
List<Item, E> listOf(E (&elements)[N]) {
    static_assert(N <= INT32_MAX);
    return {static_cast<c_Int32>(N), elements};
}

// ---- visiting items ------------------------------------------------------

// The archive service's functions that write and read each primitive item.
template <auto Write, auto Read>
struct PrimitiveCalls {
    static constexpr auto write = Write;
    static constexpr auto read = Read;
};
template <template <class> class Item>
struct Primitive {};
template <>
struct Primitive<Bare>
    : PrimitiveCalls<&carca_archiveObjectSave_pushBack_double, &carca_archiveObjectLoad_popFront_double> {};
template <>
struct Primitive<Framed>
    : PrimitiveCalls<&carca_archiveObjectSave_byValue_double, &carca_archiveObjectLoad_byValue_double> {};
template <>
struct Primitive<Int32>
    : PrimitiveCalls<&carca_archiveObjectSave_pushBack_c_Int32, &carca_archiveObjectLoad_popFront_c_Int32> {};
template <>
struct Primitive<Boolean>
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

inline c_Int32 visitItem(Writer& io, FormatByte) {
    const c_UInt8 format = 0;
    return carca_archiveObjectSave_pushBack_c_UInt8(io.object(), &format);
}
// Any format but 0 is refused before a member of the value is touched.
inline c_Int32 visitItem(Reader& io, FormatByte) {
    c_UInt8 format = 0;
    const c_Int32 result = carca_archiveObjectLoad_popFront_c_UInt8(io.object(), &format);
    if (result < 0) return result;
    return format == 0 ? result : resultUnsupportedFormat;
}

// A member of another archived type may be named directly: io(value.linear).
template <class T>
    requires ArchivedType<std::remove_const_t<T>>
c_Int32 visitItem(Writer& io, T& member) {
    return writePayload(io.object(), member);
}
template <class T>
    requires ArchivedType<T>
c_Int32 visitItem(Reader& io, T& member) {
    return readPayload(io.object(), member);
}

template <class Io, class T>
c_Int32 visitItem(Io& io, const Field<T>& item) {
    return io(item.value);
}

template <class Io, template <class> class Item, class E>
c_Int32 visitItem(Io& io, const List<Item, E>& list) {
    c_Int32 result = 0;
    for (c_Int32 i = 0; i < list.count && result >= 0; ++i) {
        result = visitItem(io, Item<E>{list.elements[i]});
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

}  // namespace zelarmt

#endif
