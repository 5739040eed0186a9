// What the fuzz targets add to the library's C++ table of the types
// (zelarmt.hpp: Traits, withTag, Value, the owners, and ownsLists, from which
// a value's bytes alone are a value only when it owns no lists): how an input's first byte
// names a type. It names it by the type's tag, never by a position in the list
// of types, so that adding a type leaves every kept seed and finding aimed at
// the type and reader it was made for.
#ifndef ZELARMT_FUZZ_TYPES_HPP
#define ZELARMT_FUZZ_TYPES_HPP

#include <cstdint>

#include "zelarmt.hpp"

namespace zelarmt_fuzz {

// The first byte of a records or round-trip input is the type's tag - 128;
// the records target adds 128 for the field reader. Every tag lies in
// 129..255, so tag - 128 takes the low seven bits.
inline constexpr c_Int32 leadTagOffset = 128;
inline constexpr std::uint8_t fieldReaderBit = 0x80;

namespace detail {
template <class... T>
constexpr bool tagsFitLead(zelarmt::TypeList<T...>) {
    return ((zelarmt::Traits<T>::tag > leadTagOffset && zelarmt::Traits<T>::tag - leadTagOffset < fieldReaderBit) &&
            ...);
}
static_assert(tagsFitLead(zelarmt::AllTypes{}), "every tag - 128 fits the seven low bits of an input's first byte");
}  // namespace detail

// The first byte that names type T (without the field reader's bit).
template <class T>
inline constexpr std::uint8_t leadByte = static_cast<std::uint8_t>(zelarmt::Traits<T>::tag - leadTagOffset);

// Calls f(zelarmt::TypeTag<T>{}) for the type whose tag is lead + 128; false,
// and nothing called, when no type has that tag (the input is uninteresting).
template <class F>
bool withLeadByte(std::uint8_t lead, F&& f) {
    return zelarmt::withTag(c_Int32{lead} + leadTagOffset, f);
}

}  // namespace zelarmt_fuzz

#endif
