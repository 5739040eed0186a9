// The fourteen value types as the tool sees them: each type's name, tag and
// the library's operations on it, made from the one list ZELARMT_TYPES.
#ifndef ZELARMT_TOOL_TYPE_TABLE_HPP
#define ZELARMT_TOOL_TYPE_TABLE_HPP

#include <string_view>

#include "zelarmt.h"

namespace zelarmt_tool {

// Declared but not defined, so using Traits with a type outside the list fails to compile.
template <class T>
struct Traits;

// Everything is derived from the short name: for vect3 it specialises Traits<cmath_vect3> with the
// tag cmath_vect3_tag and the name "cmath_vect3". The list's own tag argument is not used. The
// functions are static and forward the result code unchanged, so generic code picks the right
// library call from the type alone, and its callers must check the result.
#define ZELARMT_TOOL_TRAITS(T, listedTag)                                                                  \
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
        static c_Int32 topLevelSave(carca_archiveSave* archive, const cmath_##T* value) {       \
            return carca_archiveSave_byValue_cmath_##T(archive, value);                         \
        }                                                                                       \
    };
// The list applies the macro to each of its entries. A type added there needs a tag constant and
// all four library functions under the pasted names, or this line does not compile.
ZELARMT_TYPES(ZELARMT_TOOL_TRAITS)
#undef ZELARMT_TOOL_TRAITS

}  // namespace zelarmt_tool

#endif
