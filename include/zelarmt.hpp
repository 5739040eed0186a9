/*
 * zelarmt.hpp: the C++ interface of zelarmt, header-only, over the C functions
 * of zelarmt.h and nothing more (C++17 and later).
 *
 *   zelarmt::ArchiveSave archive;                  // carca_archiveSave_create
 *   zelarmt::save(archive, vector);                // carca_archiveSave_byValue_cmath_vect
 *   archive.writeFile("shapes.zar");
 *   auto load = zelarmt::ArchiveLoad::openFile("shapes.zar");
 *   zelarmt::load(load, vectorBack);               // carca_archiveLoad_byValue_cmath_vect
 *
 * For each of the fourteen types, on an archive (ArchiveSave / ArchiveLoad,
 * or the C handle) save and load are the top-level operations; on an archive
 * object (ObjectSave / ObjectLoad, or the C struct) they are the nested ones,
 * and pushBack / popFront the field operations.
 *
 * Errors: the functions in namespace zelarmt throw zelarmt::Error, which
 * carries the result code, its name and its text, for every negative result,
 * and where the failure has them the path, the system's reason, the archive
 * object and the byte offset;
 * on success they return the C function's result. The same operations in
 * namespace zelarmt::nothrow return the C function's result code unchanged
 * and never throw. What a value holds after a failed load is what the C
 * function leaves (zelarmt.h).
 *
 * Owners: ArchiveSave, ArchiveLoad, ObjectSave and ObjectLoad release their
 * C object when they go; XformPoly and XformDeform hold a polynomial or
 * deformable transform made and released by the non-linear transform service.
 * Owners of archives and values can be moved, not copied; a moved-from owner
 * holds nothing. Object owners can be neither.
 */
#ifndef ZELARMT_HPP
#define ZELARMT_HPP

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zelarmt.h"
#include "zelarmt_members.hpp"
#include "zelarmt_record.hpp"

namespace zelarmt {

/*
 * A failed call: the negative result code, with its name and text, and where the failure has them the file's
 * path, the system's reason (the errno value the failing call left, taken right after it), the index of the
 * archive object and the byte offset in the file. Accessors:
 *
 *   code()        the result code, always negative
 *   name()        zelarmt_resultName of the code ("carcaResultIo"), or null
 *   text()        zelarmt_resultText of the code, or null
 *   path()        the file's path, or "" when the failure is not about a named file
 *   systemError() the errno value, or 0 when the code is not carcaResultIo or none was set
 *   reason()      the system's words for systemError() ("No such file or directory"), or ""
 *   hasObject()   whether object() is known; object() the archive object's index (0 when unknown)
 *   hasOffset()   whether offset() is known; offset() the byte offset in the file (0 when unknown)
 *
 * what() reads as the tool's messages do: the path, the place, then the system's reason or the code in words,
 * and the code's name in parentheses:
 *
 *   missing.zar: No such file or directory (carcaResultIo)
 *   d.zar: object 3, byte 2351: the archive header or an object's bytes do not match their checksum
 *       (carcaResultChecksumMismatch)
 *   a record of another type (resultWrongTag)
 */
class Error : public std::runtime_error {
public:
    /* Where a failure happened; every part is optional. */
    struct Context {
        std::string path;
        int systemError = 0;
        bool hasObject = false;
        std::uint32_t object = 0;
        bool hasOffset = false;
        std::uint64_t offset = 0;
    };

    explicit Error(c_Int32 code) : Error(code, Context{}) {}
    Error(c_Int32 code, Context context)
        : std::runtime_error(message(code, context)), code_(code), context_(std::move(context)) {}

    c_Int32 code() const noexcept { return code_; }
    const char* name() const noexcept { return zelarmt_resultName(code_); }
    const char* text() const noexcept { return zelarmt_resultText(code_); }
    const std::string& path() const noexcept { return context_.path; }
    int systemError() const noexcept { return context_.systemError; }
    std::string reason() const { return systemReason(context_.systemError); }
    bool hasObject() const noexcept { return context_.hasObject; }
    std::uint32_t object() const noexcept { return context_.object; }
    bool hasOffset() const noexcept { return context_.hasOffset; }
    std::uint64_t offset() const noexcept { return context_.offset; }
    const Context& context() const noexcept { return context_; }

    /* The code in words, then its name: "a record of another type (resultWrongTag)"; "result -5" for a
     * code that none of the lists holds. */
    static std::string describe(c_Int32 code) {
        const char* name = zelarmt_resultName(code);
        const char* text = zelarmt_resultText(code);
        if (name == nullptr || text == nullptr) return "result " + std::to_string(code);
        return std::string(text) + " (" + name + ")";
    }
    /* The system's words for an errno value, or "" for 0. */
    static std::string systemReason(int error) { return error == 0 ? std::string() : std::strerror(error); }
    /* "PATH: object I, byte O: " as far as the context has them (nothing when it has none): what goes
     * before every message about a place in a file. */
    static std::string place(const Context& context) {
        std::string where;
        if (context.hasObject) where = "object " + std::to_string(context.object);
        if (context.hasOffset) where += (where.empty() ? "byte " : ", byte ") + std::to_string(context.offset);
        return (context.path.empty() ? "" : context.path + ": ") + (where.empty() ? "" : where + ": ");
    }
    /* what() of Error(code, context). */
    static std::string message(c_Int32 code, const Context& context) {
        std::string words = describe(code);
        if (context.systemError != 0) {
            const char* name = zelarmt_resultName(code);
            words = systemReason(context.systemError) + (name != nullptr ? std::string(" (") + name + ")" : "");
        }
        return place(context) + words;
    }

private:
    c_Int32 code_;
    Context context_;
};

/* The result when it is zero or positive; throws Error when it is negative. */
inline c_Int32 check(c_Int32 result) {
    if (result < 0) throw Error(result);
    return result;
}

/* The same for a call about the file at `path`; call it right after the failing call, so that for
 * carcaResultIo the errno value it left is the one kept. */
inline c_Int32 check(c_Int32 result, const std::string& path) {
    if (result >= 0) return result;
    Error::Context context;
    context.systemError = result == carcaResultIo ? errno : 0;
    context.path = path;
    throw Error(result, std::move(context));
}

/* ---- the types: one row each, from ZELARMT_TYPES ---------------------------- */

/*
 * Traits<T> for each value type T: its tag, its C name ("cmath_vect"), and its
 * six C functions as function pointers (topSave, topLoad, nestedSave,
 * nestedLoad, fieldSave, fieldLoad). Undefined for any other type.
 */
template <class T>
struct Traits;

#define ZELARMT_HPP_TRAITS(typeName, typeTag)                                         \
    template <>                                                                       \
    struct Traits<cmath_##typeName> {                                                 \
        static constexpr c_Int32 tag = (typeTag);                                     \
        static constexpr const char* name = "cmath_" #typeName;                       \
        static constexpr auto topSave = &carca_archiveSave_byValue_cmath_##typeName;      \
        static constexpr auto topLoad = &carca_archiveLoad_byValue_cmath_##typeName;      \
        static constexpr auto nestedSave = &carca_archiveObjectSave_byValue_cmath_##typeName; \
        static constexpr auto nestedLoad = &carca_archiveObjectLoad_byValue_cmath_##typeName; \
        static constexpr auto fieldSave = &carca_archiveObjectSave_pushBack_cmath_##typeName; \
        static constexpr auto fieldLoad = &carca_archiveObjectLoad_popFront_cmath_##typeName; \
    };
ZELARMT_TYPES(ZELARMT_HPP_TRAITS)
#undef ZELARMT_HPP_TRAITS

/* A type as a value, handed to the callbacks of forEachType, withTag and withName. */
template <class T>
struct TypeTag {
    using type = T;
};

/* A list of types; AllTypes is every value type in the order of ZELARMT_TYPES. */
template <class... T>
struct TypeList {
    static constexpr std::size_t size = sizeof...(T);
};
namespace detail {
template <class First, class... Rest>
struct WithoutFirst {
    using type = TypeList<Rest...>;
};
}  // namespace detail
#define ZELARMT_HPP_LISTED(typeName, typeTag) , cmath_##typeName
using AllTypes = detail::WithoutFirst<void ZELARMT_TYPES(ZELARMT_HPP_LISTED)>::type;
#undef ZELARMT_HPP_LISTED

namespace detail {
template <class F, class... T>
void forEach(TypeList<T...>, F& f) {
    (f(TypeTag<T>{}), ...);
}
template <class F, class... T>
bool withTagIn(TypeList<T...>, c_Int32 tag, F& f) {
    return ((Traits<T>::tag == tag ? (f(TypeTag<T>{}), true) : false) || ...);
}
template <class F, class... T>
bool withNameIn(TypeList<T...>, std::string_view name, F& f) {
    return ((name == Traits<T>::name ? (f(TypeTag<T>{}), true) : false) || ...);
}
template <class... T>
constexpr bool tagsAreUnique(TypeList<T...>) {
    const c_Int32 tags[] = {Traits<T>::tag...};
    for (std::size_t i = 0; i < sizeof...(T); ++i) {
        for (std::size_t j = i + 1; j < sizeof...(T); ++j) {
            if (tags[i] == tags[j]) return false;
        }
    }
    return true;
}
static_assert(tagsAreUnique(AllTypes{}), "every type has a tag of its own");
static_assert(AllTypes::size == ZELARMT_TYPE_COUNT, "one row per type");
}  // namespace detail

/* Calls f(TypeTag<T>{}) for every value type T, in the order of ZELARMT_TYPES. */
template <class F>
void forEachType(F&& f) {
    detail::forEach(AllTypes{}, f);
}

/* Calls f(TypeTag<T>{}) for the type whose records carry `tag`; false when no type has it. */
template <class F>
bool withTag(c_Int32 tag, F&& f) {
    return detail::withTagIn(AllTypes{}, tag, f);
}

/* The same from the type's C name ("cmath_vect"). */
template <class F>
bool withName(std::string_view name, F&& f) {
    return detail::withNameIn(AllTypes{}, name, f);
}

namespace detail {
template <class... T>
constexpr auto tagsAscending(TypeList<T...>) {
    struct Tags {
        c_Int32 tag[sizeof...(T)];
    } tags{{Traits<T>::tag...}};
    for (std::size_t i = 1; i < sizeof...(T); ++i) {
        for (std::size_t j = i; j > 0 && tags.tag[j - 1] > tags.tag[j]; --j) {
            const c_Int32 swapped = tags.tag[j];
            tags.tag[j] = tags.tag[j - 1];
            tags.tag[j - 1] = swapped;
        }
    }
    return tags;
}
}  // namespace detail

/* Calls f(TypeTag<T>{}) for every value type T, in ascending order of its tag. */
template <class F>
void forEachTypeInTagOrder(F&& f) {
    constexpr auto tags = detail::tagsAscending(AllTypes{});
    for (const c_Int32 tag : tags.tag) withTag(tag, f);
}

/* ---- owners of archives and archive objects ------------------------------- */

/* An archive save: a new, empty archive in memory, or one bound to a file. */
class ArchiveSave {
public:
    ArchiveSave() { check(carca_archiveSave_create(&archive_)); }
    /* Takes over an archive save made through the C functions (null: none). */
    explicit ArchiveSave(carca_archiveSave* archive) noexcept : archive_(archive) {}
    ArchiveSave(ArchiveSave&& other) noexcept
        : archive_(std::exchange(other.archive_, nullptr)), path_(std::move(other.path_)) {}
    ArchiveSave& operator=(ArchiveSave&& other) noexcept {
        if (this != &other) {
            carca_archiveSave_destroy(archive_);
            archive_ = std::exchange(other.archive_, nullptr);
            path_ = std::move(other.path_);
        }
        return *this;
    }
    ArchiveSave(const ArchiveSave&) = delete;
    ArchiveSave& operator=(const ArchiveSave&) = delete;
    ~ArchiveSave() { carca_archiveSave_destroy(archive_); }

    /* A save bound to `path` (carca_archiveSave_createFile): objects go to the file as they come; commitFile. */
    static ArchiveSave createFile(const std::string& path) {
        carca_archiveSave* archive = nullptr;
        check(carca_archiveSave_createFile(path.c_str(), &archive), path);
        ArchiveSave save(archive);
        save.path_ = path;
        return save;
    }

    carca_archiveSave* get() const noexcept { return archive_; }
    /* Appends the object's bytes as the archive's last object, leaving the object empty. */
    void append(carca_archiveObjectSave& object) { check(carca_archiveSave_appendObject(archive_, &object)); }
    std::uint32_t objectCount() const {
        std::uint32_t count = 0;
        check(carca_archiveSave_objectCount(archive_, &count));
        return count;
    }
    /* Writes the whole archive to `path` atomically (carca_archiveSave_writeFile). */
    void writeFile(const std::string& path) const { check(carca_archiveSave_writeFile(archive_, path.c_str()), path); }
    /* Puts a bound save's archive at its path (carca_archiveSave_commitFile). */
    void commitFile() { check(carca_archiveSave_commitFile(archive_), path_); }
    /* The archive file's bytes. */
    std::vector<unsigned char> toBuffer() const {
        unsigned char* bytes = nullptr;
        std::uint64_t size = 0;
        check(carca_archiveSave_toBuffer(archive_, &bytes, &size));
        std::vector<unsigned char> copy;
        try {
            copy.assign(bytes, bytes + size);
        } catch (...) {
            csys_memory_free_internal(&bytes);
            throw;
        }
        csys_memory_free_internal(&bytes);
        return copy;
    }

private:
    carca_archiveSave* archive_ = nullptr;
    std::string path_;  // of a bound save
};

/* An archive load: an archive file read and checked whole, handed out object by object. */
class ArchiveLoad {
public:
    /* Takes over an archive load made through the C functions (null: none). */
    explicit ArchiveLoad(carca_archiveLoad* archive) noexcept : archive_(archive) {}
    ArchiveLoad(ArchiveLoad&& other) noexcept
        : archive_(std::exchange(other.archive_, nullptr)), path_(std::move(other.path_)),
          taken_(std::exchange(other.taken_, 0)) {}
    ArchiveLoad& operator=(ArchiveLoad&& other) noexcept {
        if (this != &other) {
            carca_archiveLoad_destroy(archive_);
            archive_ = std::exchange(other.archive_, nullptr);
            path_ = std::move(other.path_);
            taken_ = std::exchange(other.taken_, 0);
        }
        return *this;
    }
    ArchiveLoad(const ArchiveLoad&) = delete;
    ArchiveLoad& operator=(const ArchiveLoad&) = delete;
    ~ArchiveLoad() { carca_archiveLoad_destroy(archive_); }

    /* Opens and checks the file whole (carca_archiveLoad_openFile). When it is refused as damaged, the
     * bounded diagnosis of the file (carca_archive_diagnoseFile) gives the Error its object and byte. */
    static ArchiveLoad openFile(const std::string& path) {
        carca_archiveLoad* archive = nullptr;
        const c_Int32 result = carca_archiveLoad_openFile(path.c_str(), &archive);
        Error::Context context;
        context.systemError = result == carcaResultIo ? errno : 0;
        context.path = path;
        if (result >= 0) {
            ArchiveLoad load(archive);
            load.path_ = path;
            return load;
        }
        c_Int32 code = result;
        if (result != carcaResultIo && result != carcaResultOutOfMemory && result != carcaResultNotRegularFile) {
            std::uint32_t object = 0;
            std::uint64_t offset = 0;
            const c_Int32 diagnosed = carca_archive_diagnoseFile(path.c_str(), &object, &offset);
            if (diagnosed < 0 && diagnosed != carcaResultIo && diagnosed != carcaResultOutOfMemory) {
                code = diagnosed;
                context.hasObject = context.hasOffset = true;
                context.object = object;
                context.offset = offset;
            }
        }
        throw Error(code, std::move(context));
    }
    static ArchiveLoad openBuffer(const void* bytes, std::uint64_t size) {
        carca_archiveLoad* archive = nullptr;
        check(carca_archiveLoad_openBuffer(bytes, size, &archive));
        return ArchiveLoad(archive);
    }

    carca_archiveLoad* get() const noexcept { return archive_; }
    /* The path it was opened from (openFile), or "". */
    const std::string& path() const noexcept { return path_; }
    /* Moves the next archive object into `object`, replacing what it held; an Error names the object. */
    void next(carca_archiveObjectLoad& object) {
        taking([&] { return carca_archiveLoad_popFrontArchiveObjectLoad(archive_, &object); });
    }
    std::uint32_t remainingObjects() const {
        std::uint32_t count = 0;
        check(carca_archiveLoad_remainingObjects(archive_, &count));
        return count;
    }
    /* Runs `take`, a call that takes the next archive object; when it fails, throws an Error that names
     * the path, the object's index and its byte offset. */
    template <class Take>
    c_Int32 taking(Take&& take) {
        Error::Context context;
        context.path = path_;
        context.hasObject = true;
        context.object = taken_;
        context.hasOffset = carca_archiveLoad_nextObjectOffset(archive_, &context.offset) >= 0;
        const c_Int32 result = take();
        if (result >= 0) {
            ++taken_;
            return result;
        }
        context.systemError = result == carcaResultIo ? errno : 0;
        throw Error(result, std::move(context));
    }

private:
    carca_archiveLoad* archive_ = nullptr;
    std::string path_;
    std::uint32_t taken_ = 0;
};

/* An object save of its own: records and fields appended, then ArchiveSave::append. */
class ObjectSave {
public:
    ObjectSave() { check(carca_archiveObjectSave_construct(&object_)); }
    ObjectSave(const ObjectSave&) = delete;
    ObjectSave& operator=(const ObjectSave&) = delete;
    ~ObjectSave() { carca_archiveObjectSave_destruct(&object_); }
    carca_archiveObjectSave& get() noexcept { return object_; }

private:
    carca_archiveObjectSave object_;
};

/* An object load of its own, filled by ArchiveLoad::next. */
class ObjectLoad {
public:
    ObjectLoad() { check(carca_archiveObjectLoad_construct(&object_)); }
    ObjectLoad(const ObjectLoad&) = delete;
    ObjectLoad& operator=(const ObjectLoad&) = delete;
    ~ObjectLoad() { carca_archiveObjectLoad_destruct(&object_); }
    carca_archiveObjectLoad& get() noexcept { return object_; }

private:
    carca_archiveObjectLoad object_;
};

/* ---- owners of the values the non-linear transform service makes ---------- */

namespace detail {
struct PolyRelease {
    void operator()(cmath_xformPoly* value) const noexcept {
        cmath_xformPoly_destroy(value);
        delete value;
    }
};
struct DeformRelease {
    void operator()(cmath_xformDeform* value) const noexcept {
        cmath_xformDeform_destroy(value);
        delete value;
    }
};
}  // namespace detail

/* A polynomial transform with `count` zeroed numbers (cmath_xformPoly_construct), ready to be loaded into.
 * A failed construction is not handed to the release function: the value is only freed. */
class XformPoly {
public:
    explicit XformPoly(c_Int32 count = 0) : value_(new cmath_xformPoly()) {
        c_Int32 result = cmath_xformPoly_construct(value_.get(), count);
        if (result < 0) {
            delete value_.release();
            throw Error(result);
        }
    }
    cmath_xformPoly& operator*() const noexcept { return *value_; }
    cmath_xformPoly* operator->() const noexcept { return value_.get(); }
    cmath_xformPoly* get() const noexcept { return value_.get(); }

private:
    std::unique_ptr<cmath_xformPoly, detail::PolyRelease> value_;
};

/* An empty deformable transform (cmath_xformDeform_construct); cmath_xformDeform_init or a load fills it. */
class XformDeform {
public:
    XformDeform() : value_(new cmath_xformDeform()) {
        c_Int32 result = cmath_xformDeform_construct(value_.get());
        if (result < 0) {
            delete value_.release();
            throw Error(result);
        }
    }
    /* Initialises it for the given control vectors (cmath_xformDeform_init). */
    void init(const std::vector<cmath_vect>& vectors, double parameter) {
        check(cmath_xformDeform_init(value_.get(), vectors.data(), static_cast<c_Int32>(vectors.size()), parameter));
    }
    cmath_xformDeform& operator*() const noexcept { return *value_; }
    cmath_xformDeform* operator->() const noexcept { return value_.get(); }
    cmath_xformDeform* get() const noexcept { return value_.get(); }

private:
    std::unique_ptr<cmath_xformDeform, detail::DeformRelease> value_;
};

/* ---- the operations, fourteen types each ----------------------------------- */

namespace detail {
inline carca_archiveSave* handle(const ArchiveSave& archive) noexcept { return archive.get(); }
inline carca_archiveSave* handle(carca_archiveSave* archive) noexcept { return archive; }
inline carca_archiveLoad* handle(const ArchiveLoad& archive) noexcept { return archive.get(); }
inline carca_archiveLoad* handle(carca_archiveLoad* archive) noexcept { return archive; }
inline carca_archiveObjectSave* handle(ObjectSave& object) noexcept { return &object.get(); }
inline carca_archiveObjectSave* handle(carca_archiveObjectSave& object) noexcept { return &object; }
inline carca_archiveObjectLoad* handle(ObjectLoad& object) noexcept { return &object.get(); }
inline carca_archiveObjectLoad* handle(carca_archiveObjectLoad& object) noexcept { return &object; }

template <class T, class = decltype(Traits<T>::tag)>
inline c_Int32 save(carca_archiveSave* archive, const T& value) noexcept {
    return Traits<T>::topSave(archive, &value);
}
template <class T, class = decltype(Traits<T>::tag)>
inline c_Int32 load(carca_archiveLoad* archive, T& value) noexcept {
    return Traits<T>::topLoad(archive, &value);
}
template <class T, class = decltype(Traits<T>::tag)>
inline c_Int32 save(carca_archiveObjectSave* object, const T& value) noexcept {
    return Traits<T>::nestedSave(object, &value);
}
template <class T, class = decltype(Traits<T>::tag)>
inline c_Int32 load(carca_archiveObjectLoad* object, T& value) noexcept {
    return Traits<T>::nestedLoad(object, &value);
}
template <class T, class = decltype(Traits<T>::tag)>
inline c_Int32 pushBack(carca_archiveObjectSave* object, const T& value) noexcept {
    return Traits<T>::fieldSave(object, &value);
}
template <class T, class = decltype(Traits<T>::tag)>
inline c_Int32 popFront(carca_archiveObjectLoad* object, T& value) noexcept {
    return Traits<T>::fieldLoad(object, &value);
}
}  // namespace detail

/* The operations returning the C result code; they never throw. */
namespace nothrow {
template <class Target, class Value>
auto save(Target&& target, const Value& value) noexcept -> decltype(detail::save(detail::handle(target), value)) {
    return detail::save(detail::handle(target), value);
}
template <class Target, class Value>
auto load(Target&& target, Value& value) noexcept -> decltype(detail::load(detail::handle(target), value)) {
    return detail::load(detail::handle(target), value);
}
template <class Target, class Value>
auto pushBack(Target&& target, const Value& value) noexcept
    -> decltype(detail::pushBack(detail::handle(target), value)) {
    return detail::pushBack(detail::handle(target), value);
}
template <class Target, class Value>
auto popFront(Target&& target, Value& value) noexcept -> decltype(detail::popFront(detail::handle(target), value)) {
    return detail::popFront(detail::handle(target), value);
}
/* Appends a record of `value` as the nested save writes one, but of the record version `version` and with
 * `extraSize` bytes from `extra` after the payload, which the record's length covers: the preamble, the type's
 * field save, carca_archiveObjectSave_pushBack_bytes, then the length. After a failure the object may hold a
 * part of the record: discard it. */
template <class Target, class T, class = decltype(Traits<T>::tag)>
c_Int32 saveRecord(Target&& target, const T& value, c_Int32 version, const unsigned char* extra = nullptr,
                   std::uint64_t extraSize = 0) noexcept {
    return appendRecord(detail::handle(target), version, Traits<T>::tag,
                        [&](carca_archiveObjectSave* object) {
                            c_Int32 result = Traits<T>::fieldSave(object, &value);
                            if (result >= 0 && extraSize > 0) {
                                result = carca_archiveObjectSave_pushBack_bytes(object, extra, extraSize);
                            }
                            return result;
                        });
}
}  // namespace nothrow

/* The operations throwing Error on failure. */
template <class Target, class Value>
auto save(Target&& target, const Value& value) -> decltype(nothrow::save(target, value)) {
    return check(nothrow::save(target, value));
}
template <class Target, class Value>
auto load(Target&& target, Value& value) -> decltype(nothrow::load(target, value)) {
    return check(nothrow::load(target, value));
}
/* A top-level load from an ArchiveLoad: an Error names the path, the object it took and its offset. */
template <class Value>
auto load(ArchiveLoad& archive, Value& value) -> decltype(nothrow::load(archive, value)) {
    return archive.taking([&] { return nothrow::load(archive, value); });
}
template <class Target, class Value>
auto pushBack(Target&& target, const Value& value) -> decltype(nothrow::pushBack(target, value)) {
    return check(nothrow::pushBack(target, value));
}
template <class Target, class Value>
auto popFront(Target&& target, Value& value) -> decltype(nothrow::popFront(target, value)) {
    return check(nothrow::popFront(target, value));
}

/* The same, throwing Error on failure. */
template <class Target, class T, class = decltype(Traits<T>::tag)>
c_Int32 saveRecord(Target&& target, const T& value, c_Int32 version, const unsigned char* extra = nullptr,
                   std::uint64_t extraSize = 0) {
    return check(nothrow::saveRecord(target, value, version, extra, extraSize));
}

/* ---- reading records whose types are not known in advance ------------------- */

/* A record's preamble: its record version, type tag and length in bytes, and the number of
 * bytes the preamble itself takes (where the record's payload starts, from the record's start). */
struct Preamble {
    c_Int32 version = 0;
    c_Int32 tag = 0;
    c_Int32 length = 0;
    std::uint64_t size = 0;
};

/* Reads the preamble at the object's read position without moving it; the result of
 * carca_archiveObjectLoad_readPreamble (negative: no preamble could be read there, and
 * `size` is then what the failed read went past). */
inline c_Int32 peekPreamble(carca_archiveObjectLoad& object, Preamble& preamble) noexcept {
    const std::uint64_t start = object.readPosition;
    // Read into scalars of their own and stored one by one: a caller that copies the preamble
    // whole then reads what the service stored field by field, which the processor cannot forward.
    c_Int32 version = 0;
    c_Int32 tag = 0;
    c_Int32 length = 0;
    const c_Int32 result = carca_archiveObjectLoad_readPreamble(&object, &version, &tag, &length);
    preamble.version = version;
    preamble.tag = tag;
    preamble.length = length;
    preamble.size = object.readPosition >= start ? object.readPosition - start : 0;
    object.readPosition = start;
    return result;
}
inline c_Int32 peekPreamble(ObjectLoad& object, Preamble& preamble) noexcept {
    return peekPreamble(object.get(), preamble);
}

/* Owner<T>: what makes and releases a T that owns lists (ownsLists<T>, from its description). */
template <class T>
struct Owner;
template <>
struct Owner<cmath_xformPoly> {
    using type = XformPoly;
};
template <>
struct Owner<cmath_xformDeform> {
    using type = XformDeform;
};

/* Value<T>: a T to load into, released when it goes: the value itself for the plain types, its owner
 * (XformPoly, XformDeform) for a type that owns lists. */
template <class T, bool = ownsLists<T>>
class Value {
public:
    T& get() noexcept { return value_; }

private:
    T value_{};
};
template <class T>
class Value<T, true> {
public:
    T& get() noexcept { return *owner_; }

private:
    typename Owner<T>::type owner_;
};

/*
 * Loads the record at the object's read position, whatever its type, and hands it to
 * visitor(const T&) with T the type its tag names; the read position then stands after the
 * record, as after the type's nested load. Returns the nested load's result; throws Error
 * when no preamble can be read, when no type has the record's tag (resultWrongTag) or when
 * the load fails; the read position is then where the failed step left it.
 */
template <class Target, class Visitor>
c_Int32 loadNext(Target&& target, Visitor&& visitor) {
    carca_archiveObjectLoad* object = detail::handle(target);
    Preamble preamble;
    check(peekPreamble(*object, preamble));
    c_Int32 result = resultWrongTag;
    withTag(preamble.tag, [&](auto type) {
        using T = typename decltype(type)::type;
        Value<T> value;
        result = check(Traits<T>::nestedLoad(object, &value.get()));
        visitor(static_cast<const T&>(value.get()));
    });
    return check(result);
}

/*
 * The verdict on the record at an object's read position: the one rule by which an object of
 * records is told from an object of bare fields (written by the field operations) and from a
 * damaged one. An object's first record that cannot be a record at all (fewer bytes than a
 * preamble, a tag that names no type, or a length its type refuses as not fitting:
 * resultBadRecordLength) makes the object one of bare fields; any later record that fails in
 * the same ways, and any record whose load fails otherwise, makes it damaged. load(TypeTag<T>,
 * preamble) loads the record of the type its tag names and returns the nested load's result.
 * A damage for want of memory or of a resource says nothing of the bytes: the caller tells it
 * apart by its code.
 */
struct Verdict {
    enum Kind { record, bareFields, damaged } kind = record;
    c_Int32 code = 0;       // the library's result: the load's, or the peek's (resultWrongTag for an unknown tag)
    bool knownTag = true;   // false when the damage is a tag that names no type
    Preamble preamble{};    // as peeked (unset when no preamble could be read)
};
template <class Load>
Verdict judgeRecord(carca_archiveObjectLoad& object, bool first, Load&& load) {
    Verdict verdict;
    const c_Int32 peeked = peekPreamble(object, verdict.preamble);
    if (peeked < 0) {
        verdict.kind = first ? Verdict::bareFields : Verdict::damaged;
        verdict.code = peeked;
        return verdict;
    }
    c_Int32 loaded = resultWrongTag;
    verdict.knownTag = withTag(verdict.preamble.tag, [&](auto type) { loaded = load(type, verdict.preamble); });
    verdict.code = loaded;
    if (loaded >= 0) return verdict;
    const bool notARecord = !verdict.knownTag || loaded == resultBadRecordLength;
    verdict.kind = first && notARecord ? Verdict::bareFields : Verdict::damaged;
    return verdict;
}

}  // namespace zelarmt

#endif
