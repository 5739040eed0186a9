// The one table of the library's value types. Each row names a type; its tag
// comes from the public header, its field operations from its own source file.
#ifndef ZELARMT_FRAME_TYPES_HPP
#define ZELARMT_FRAME_TYPES_HPP

#include <cstddef>
#include <iterator>

#include "zelarmt.h"

namespace zelarmt {

// Type<T>: the tag and the exported field operations of value type T.
template <class T>
struct Type;

#define ZELARMT_TYPE_ROW(name)                                                                     \
    template <>                                                                                    \
    struct Type<cmath_##name> {                                                                    \
        static constexpr c_Int32 tag = cmath_##name##_tag;                                         \
        static c_Int32 write(carca_archiveObjectSave* object, const cmath_##name* value) {         \
            return carca_archiveObjectSave_pushBack_cmath_##name(object, value);                   \
        }                                                                                          \
        static c_Int32 read(carca_archiveObjectLoad* object, cmath_##name* value) {                \
            return carca_archiveObjectLoad_popFront_cmath_##name(object, value);                   \
        }                                                                                          \
    };
ZELARMT_TYPES(ZELARMT_TYPE_ROW)
#undef ZELARMT_TYPE_ROW

#define ZELARMT_TYPE_TAG(name) Type<cmath_##name>::tag,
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
