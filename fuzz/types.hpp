// What the fuzz targets know of the value types, made from ZELARMT_TYPES:
// each type's functions, a value that owns what the non-linear transform
// service gives it, and a dispatch from an index (0 to ZELARMT_TYPE_COUNT - 1,
// in list order) or from a type tag to a callable templated on the type.
#ifndef ZELARMT_FUZZ_TYPES_HPP
#define ZELARMT_FUZZ_TYPES_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "operations.hpp"
#include "zelarmt.h"

namespace zelarmt_fuzz {

// Each type's six functions under one name per family: Type<T>::nestedLoad,
// fieldLoad, nestedSave, fieldSave, topLoad, topSave (tests/operations.hpp).
template <class T>
using Type = testing_operations::Operations<T>;

// The polynomial and deformable transforms: a count and storage that the
// value owns, so their bytes alone are not a value.
template <class T>
inline constexpr bool ownsStorage = requires(T value) { value.count; };

// A value of type T as a caller holds it: zeroed, then constructed by the
// non-linear transform service where the type has lists, and destroyed by it.
template <class T>
struct Value {
    T value;
    Value() { std::memset(static_cast<void*>(&value), 0, sizeof value); }
};
template <>
struct Value<cmath_xformPoly> {
    cmath_xformPoly value;
    Value() {
        std::memset(static_cast<void*>(&value), 0, sizeof value);
        cmath_xformPoly_construct(&value, 0);
    }
    ~Value() { cmath_xformPoly_destroy(&value); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
};
template <>
struct Value<cmath_xformDeform> {
    cmath_xformDeform value;
    Value() {
        std::memset(static_cast<void*>(&value), 0, sizeof value);
        cmath_xformDeform_construct(&value);
    }
    ~Value() { cmath_xformDeform_destroy(&value); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
};

// An object save that releases its bytes.
struct ObjectSave {
    carca_archiveObjectSave object;
    ObjectSave() { carca_archiveObjectSave_construct(&object); }
    ~ObjectSave() { carca_archiveObjectSave_destruct(&object); }
    ObjectSave(const ObjectSave&) = delete;
    ObjectSave& operator=(const ObjectSave&) = delete;
    const c_UInt8* bytes() const { return object.vector.begin; }
    std::size_t size() const { return static_cast<std::size_t>(object.vector.size); }
};

// An object load that releases its bytes.
struct ObjectLoad {
    carca_archiveObjectLoad object;
    ObjectLoad() { carca_archiveObjectLoad_construct(&object); }
    ~ObjectLoad() { carca_archiveObjectLoad_destruct(&object); }
    ObjectLoad(const ObjectLoad&) = delete;
    ObjectLoad& operator=(const ObjectLoad&) = delete;
};

// An archive load, destroyed with its holder.
struct ArchiveLoad {
    carca_archiveLoad* archive = nullptr;
    ArchiveLoad() = default;
    ~ArchiveLoad() { carca_archiveLoad_destroy(archive); }
    ArchiveLoad(const ArchiveLoad&) = delete;
    ArchiveLoad& operator=(const ArchiveLoad&) = delete;
};

template <class T>
struct Tag {
    using type = T;
};

// Calls visit(Tag<T>{}) for the type at `index` in list order; false when
// the index names no type.
template <class Visit>
bool visitTypeAt(std::size_t index, Visit&& visit) {
    std::size_t position = 0;
    bool found = false;
#define ZELARMT_FUZZ_VISIT_AT(name, listedTag)                          \
    if (!found && position++ == index) {                     \
        found = true;                                        \
        std::forward<Visit>(visit)(Tag<cmath_##name>{});     \
    }
    ZELARMT_TYPES(ZELARMT_FUZZ_VISIT_AT)
#undef ZELARMT_FUZZ_VISIT_AT
    return found;
}

// Calls visit(Tag<T>{}) for the type whose tag is `tag`; false when no type
// has it.
template <class Visit>
bool visitTypeWithTag(c_Int32 tag, Visit&& visit) {
#define ZELARMT_FUZZ_VISIT_TAG(name, listedTag)                         \
    if (tag == cmath_##name##_tag) {                         \
        std::forward<Visit>(visit)(Tag<cmath_##name>{});     \
        return true;                                         \
    }
    ZELARMT_TYPES(ZELARMT_FUZZ_VISIT_TAG)
#undef ZELARMT_FUZZ_VISIT_TAG
    return false;
}

// The type tag of the record at the object's read position, which is left
// where it was; false when no preamble can be read there.
inline bool peekTag(carca_archiveObjectLoad& object, c_Int32& tag) {
    const std::uint64_t start = object.readPosition;
    c_Int32 version = 0;
    c_Int32 length = 0;
    const bool read = carca_archiveObjectLoad_readPreamble(&object, &version, &tag, &length) >= 0;
    object.readPosition = start;
    return read;
}

}  // namespace zelarmt_fuzz

#endif
