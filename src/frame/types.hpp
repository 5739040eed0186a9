// The one table of the library's value types, made from ZELARMT_TYPES. Each
// row names a type; its tag comes from the public header, its payload from the
// type's own source file.
#ifndef ZELARMT_FRAME_TYPES_HPP
#define ZELARMT_FRAME_TYPES_HPP

#include <cstddef>
#include <iterator>

#include "zelarmt.h"

namespace zelarmt {

// Type<T>: the tag of value type T.
template <class T>
struct Type;

// Each type's payload, written or read with no check of the arguments: the
// callers (the exported functions, and the payloads of the types built from
// it) hand them a valid object and value. Defined in the type's own source.
#define ZELARMT_TYPE_ROW(name, listedTag)                                                              \
    c_Int32 writePayload(carca_archiveObjectSave* object, const cmath_##name& value);       \
    c_Int32 readPayload(carca_archiveObjectLoad* object, cmath_##name& value);              \
    template <>                                                                             \
    struct Type<cmath_##name> {                                                             \
        static constexpr c_Int32 tag = cmath_##name##_tag;                                  \
    };
ZELARMT_TYPES(ZELARMT_TYPE_ROW)
#undef ZELARMT_TYPE_ROW

#define ZELARMT_TYPE_TAG(name, listedTag) Type<cmath_##name>::tag,
inline constexpr c_Int32 allTags[] = {ZELARMT_TYPES(ZELARMT_TYPE_TAG)};
#undef ZELARMT_TYPE_TAG

constexpr bool tagsAreUnique() {
    for (std::size_t i = 0; i < std::size(allTags); ++i) {
        for (std::size_t j = i + 1; j < std::size(allTags); ++j) {
            if (allTags[i] == allTags[j]) return false;
        }
    }
    return true;
}
static_assert(std::size(allTags) == ZELARMT_TYPE_COUNT, "one tag per listed type");
static_assert(tagsAreUnique(), "every type has a tag of its own");

template <class T>
concept ArchivedType = requires { Type<T>::tag; };

}  // namespace zelarmt

#endif
