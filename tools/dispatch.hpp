// From a record's tag or a type's name to the type, and every type in turn.
#ifndef ZELARMT_TOOL_DISPATCH_HPP
#define ZELARMT_TOOL_DISPATCH_HPP

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>

#include "type_table.hpp"

namespace zelarmt_tool {

// Calls f(std::type_identity<T>{}) for the type with this tag; false when no
// type has it.
template <class F>
bool withTag(c_Int32 tag, F&& f) {
    switch (tag) {
#define ZELARMT_TOOL_CASE(T, listedTag)                \
    case cmath_##T##_tag:                   \
        f(std::type_identity<cmath_##T>{}); \
        return true;
        ZELARMT_TYPES(ZELARMT_TOOL_CASE)
#undef ZELARMT_TOOL_CASE
        default:
            return false;
    }
}

// The same from the type's name ("cmath_vect").
template <class F>
bool withName(std::string_view name, F&& f) {
#define ZELARMT_TOOL_NAME(T, listedTag)                \
    if (name == Traits<cmath_##T>::name) {  \
        f(std::type_identity<cmath_##T>{}); \
        return true;                        \
    }
    ZELARMT_TYPES(ZELARMT_TOOL_NAME)
#undef ZELARMT_TOOL_NAME
    return false;
}

// Every type's tag, in ascending order.
inline constexpr auto tagsInOrder = [] {
#define ZELARMT_TOOL_TAG(T, listedTag) cmath_##T##_tag,
    std::array<c_Int32, ZELARMT_TYPE_COUNT> tags{ZELARMT_TYPES(ZELARMT_TOOL_TAG)};
#undef ZELARMT_TOOL_TAG
    std::sort(tags.begin(), tags.end());
    return tags;
}();

// Calls f for every type, in tag order.
template <class F>
void forEachTypeInTagOrder(F&& f) {
    for (const c_Int32 tag : tagsInOrder) withTag(tag, f);
}

}  // namespace zelarmt_tool

#endif
