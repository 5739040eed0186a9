// The minimal service stand-in (standin.h). No argument checks beyond what
// memory safety needs: it is the floor that the platform is measured against.
#include "standin.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Objects are flat byte buffers: the push calls append raw fields through one growing routine, and
// the pop calls read them back through one bounds-checked cursor. A filled object save hands its
// buffer to an archive save, which passes its whole array to an archive load, which gives the
// buffers out one by one. Each step moves the malloc'd pointer and never copies the bytes, so
// exactly one holder may free it. Failures come back as negative codes, and 0 means success.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

// Owns the array and the buffer inside each of its first count entries; entries from count up to
// capacity are uninitialized.
struct standin_archiveSave {
    cstd_vector8* objects;
    std::uint32_t count;
    std::uint32_t capacity;
};

// Entries below next have been handed out and belong to their receivers; those from next up to
// count are still owned here.
struct standin_archiveLoad {
    cstd_vector8* objects;
    std::uint32_t count;
    std::uint32_t next;
};

namespace {

// Bytes given to the first allocation. Doubling from here gives 512, 1024 and so on, so
// reallocations stay rare in long runs of small appends.
constexpr c_Int32 initialCapacity = 256;
constexpr std::uint64_t preambleSize = 12;
constexpr c_UInt8 framedMarker = 0x44;

// Makes room for count more bytes by doubling. With size 250, capacity 256 and count 12 it picks
// 512, as only 6 bytes were free. Kept out of line so that the usual append stays short. It may
// move the buffer, so pointers taken earlier from begin become stale.
[[gnu::noinline]] c_Int32 grow(cstd_vector8* vector, c_Int32 count) {
    std::int64_t capacity = vector->capacity < initialCapacity ? initialCapacity : std::int64_t{vector->capacity} * 2;
    while (capacity - vector->size < count) capacity *= 2;
    // The sum is done in 64 bits so that doubling cannot overflow before this test. Doubling
    // 1073741824 gives 2147483648, one above INT32_MAX, and is refused.
    if (capacity > INT32_MAX) return carcaResultObjectTooLarge;
    void* grown = std::realloc(vector->begin, static_cast<std::size_t>(capacity));
    // A failed realloc leaves the old block alive, and the vector still points to it, so the
    // contents survive the error.
    if (grown == nullptr) return carcaResultOutOfMemory;
    vector->begin = static_cast<c_UInt8*>(grown);
    vector->capacity = static_cast<c_Int32>(capacity);
    return 0;
}

// Writes the bytes straight into the object: the plainest append that does
// not make the next load of them wait on narrower stores.
template <c_Int32 Count, class Encode>
c_Int32 append(carca_archiveObjectSave* object, Encode encode) {
    cstd_vector8* vector = &object->vector;
    if (vector->capacity - vector->size < Count) [[unlikely]] {
        const c_Int32 grown = grow(vector, Count);
        if (grown < 0) return grown;
    }
    // Runs only once Count bytes are free, and must fill all of them, since size then advances by
    // the full Count. After a failed grow neither the bytes nor the size change.
    encode(vector->begin + vector->size);
    vector->size += Count;
    return 0;
}

template <c_Int32 Count>
c_Int32 appendCopy(carca_archiveObjectSave* object, const void* bytes) {
    return append<Count>(object, [bytes](c_UInt8* out) { std::memcpy(out, bytes, Count); });
}

// Returns a pointer into the object's own buffer and advances past Count bytes, or returns null
// and leaves the position alone. The pointer is valid only while the object keeps that buffer.
template <std::uint64_t Count>
const c_UInt8* take(carca_archiveObjectLoad* object) {
    // The position is compared first because the subtraction is unsigned and would wrap to a huge
    // number. With size 20 and position 12, 8 bytes remain, so a take of 12 fails.
    if (object->readPosition > object->size || object->size - object->readPosition < Count) return nullptr;
    const c_UInt8* at = object->bytes + object->readPosition;
    object->readPosition += Count;
    return at;
}

// The width comes from the type, so it must equal the count that the matching push writes. memcpy
// is used because the position need not be aligned for Value.
template <class Value>
c_Int32 popFront(carca_archiveObjectLoad* object, Value* value) {
    const c_UInt8* at = take<sizeof(Value)>(object);
    if (at == nullptr) return carcaResultReadPastEnd;
    std::memcpy(value, at, sizeof(Value));
    return 0;
}

}  // namespace

STANDIN_EXPORT c_Int32 standin_vector8_getSize(const cstd_vector8* vector, c_Int32* size) {
    *size = vector->size;
    return 0;
}

STANDIN_EXPORT c_Int32 standin_vector8_getBegin(cstd_vector8* vector, c_UInt8** begin) {
    *begin = vector->begin;
    return 0;
}

// Overwrites the fields without freeing, so call it only on an object that owns no buffer.
STANDIN_EXPORT c_Int32 standin_objectSave_construct(carca_archiveObjectSave* object) {
    object->vector = {nullptr, 0, 0};
    return 0;
}

STANDIN_EXPORT c_Int32 standin_objectLoad_construct(carca_archiveObjectLoad* object) {
    *object = {0, 0, nullptr};
    return 0;
}

// Resetting the fields after the free makes a second destruct harmless, because free accepts null.
STANDIN_EXPORT c_Int32 standin_objectSave_destruct(void* object) {
    cstd_vector8* vector = &static_cast<carca_archiveObjectSave*>(object)->vector;
    std::free(vector->begin);
    *vector = {nullptr, 0, 0};
    return 0;
}

STANDIN_EXPORT c_Int32 standin_objectLoad_destruct(void* object) {
    carca_archiveObjectLoad* load = static_cast<carca_archiveObjectLoad*>(object);
    std::free(load->bytes);
    *load = {0, 0, nullptr};
    return 0;
}

// The host is little-endian, as the benchmark checks at start.
STANDIN_EXPORT c_Int32 standin_writePreamble(carca_archiveObjectSave* object, c_Int32 version, c_Int32 tag) {
    // The bytes run tag, zero, version, unlike the parameter order. standin_readPreamble returns
    // the middle four as the length, so it reads 0 for objects written here.
    return append<preambleSize>(object, [version, tag](c_UInt8* out) {
        const c_Int32 zero = 0;
        std::memcpy(out, &tag, 4);
        std::memcpy(out + 4, &zero, 4);
        std::memcpy(out + 8, &version, 4);
    });
}

STANDIN_EXPORT c_Int32 standin_readPreamble(carca_archiveObjectLoad* object, c_Int32* version, c_Int32* tag,
                                            c_Int32* length) {
    const c_UInt8* at = take<preambleSize>(object);
    if (at == nullptr) return carcaResultReadPastEnd;
    std::memcpy(tag, at, 4);
    std::memcpy(length, at + 4, 4);
    std::memcpy(version, at + 8, 4);
    return 0;
}

STANDIN_EXPORT c_Int32 standin_pushBack_double(carca_archiveObjectSave* object, const double* value) {
    return appendCopy<8>(object, value);
}
STANDIN_EXPORT c_Int32 standin_pushBack_c_Int32(carca_archiveObjectSave* object, const c_Int32* value) {
    return appendCopy<4>(object, value);
}
STANDIN_EXPORT c_Int32 standin_pushBack_c_Bool(carca_archiveObjectSave* object, const c_Bool* value) {
    // Copies the four bytes as they are, without reducing them to 0 or 1.
    return appendCopy<4>(object, value);
}
STANDIN_EXPORT c_Int32 standin_pushBack_c_UInt8(carca_archiveObjectSave* object, const c_UInt8* value) {
    return appendCopy<1>(object, value);
}
// Takes nine bytes: the marker, then the double at offset 1.
STANDIN_EXPORT c_Int32 standin_pushBackFramed_double(carca_archiveObjectSave* object, const double* value) {
    const double number = *value;
    return append<9>(object, [number](c_UInt8* out) {
        out[0] = framedMarker;
        std::memcpy(out + 1, &number, 8);
    });
}

STANDIN_EXPORT c_Int32 standin_popFront_double(carca_archiveObjectLoad* object, double* value) {
    return popFront(object, value);
}
STANDIN_EXPORT c_Int32 standin_popFront_c_Int32(carca_archiveObjectLoad* object, c_Int32* value) {
    return popFront(object, value);
}
STANDIN_EXPORT c_Int32 standin_popFront_c_Bool(carca_archiveObjectLoad* object, c_Bool* value) {
    return popFront(object, value);
}
STANDIN_EXPORT c_Int32 standin_popFront_c_UInt8(carca_archiveObjectLoad* object, c_UInt8* value) {
    return popFront(object, value);
}
STANDIN_EXPORT c_Int32 standin_popFrontFramed_double(carca_archiveObjectLoad* object, double* value) {
    const std::uint64_t start = object->readPosition;
    const c_UInt8* at = take<9>(object);
    if (at == nullptr) return carcaResultReadPastEnd;
    if (at[0] != framedMarker) {
        // Puts the marker and the number back, so a caller can try another read from the same
        // place. The output value is untouched.
        object->readPosition = start;
        return carcaResultBadFramedDouble;
    }
    std::memcpy(value, at + 1, 8);
    return 0;
}

STANDIN_EXPORT c_Int32 standin_archiveSave_create(standin_archiveSave** archive) {
    *archive = static_cast<standin_archiveSave*>(std::calloc(1, sizeof(standin_archiveSave)));
    return *archive == nullptr ? carcaResultOutOfMemory : 0;
}

STANDIN_EXPORT void standin_archiveSave_destroy(standin_archiveSave* archive) {
    if (archive == nullptr) return;
    for (std::uint32_t i = 0; i < archive->count; ++i) std::free(archive->objects[i].begin);
    std::free(archive->objects);
    std::free(archive);
}

// Moves the buffer into the archive and leaves the object empty and ready for new pushes. If the
// array cannot grow, the object still owns its bytes.
STANDIN_EXPORT c_Int32 standin_archiveSave_appendObject(standin_archiveSave* archive, carca_archiveObjectSave* object) {
    if (archive->count == archive->capacity) {
        const std::uint32_t capacity = archive->capacity < 16 ? 16 : archive->capacity * 2;
        void* grown = std::realloc(archive->objects, capacity * sizeof(cstd_vector8));
        if (grown == nullptr) return carcaResultOutOfMemory;
        archive->objects = static_cast<cstd_vector8*>(grown);
        archive->capacity = capacity;
    }
    archive->objects[archive->count++] = object->vector;
    object->vector = {nullptr, 0, 0};
    return 0;
}

// Empties the save so that the two archives never free the same buffers; the save itself must
// still be destroyed. calloc leaves next at 0, so reading starts with the first object.
STANDIN_EXPORT c_Int32 standin_archiveLoad_fromSave(standin_archiveSave* archive, standin_archiveLoad** load) {
    *load = static_cast<standin_archiveLoad*>(std::calloc(1, sizeof(standin_archiveLoad)));
    if (*load == nullptr) return carcaResultOutOfMemory;
    (*load)->objects = archive->objects;
    (*load)->count = archive->count;
    *archive = {nullptr, 0, 0};
    return 0;
}

STANDIN_EXPORT void standin_archiveLoad_destroy(standin_archiveLoad* archive) {
    if (archive == nullptr) return;
    // Starts at next because buffers already popped are freed by the object loads that received
    // them.
    for (std::uint32_t i = archive->next; i < archive->count; ++i) std::free(archive->objects[i].begin);
    std::free(archive->objects);
    std::free(archive);
}

STANDIN_EXPORT c_Int32 standin_archiveLoad_popFrontObject(standin_archiveLoad* archive,
                                                         carca_archiveObjectLoad* object) {
    if (archive->next == archive->count) return carcaResultNoMoreObjects;
    cstd_vector8 taken = archive->objects[archive->next++];
    // Releases what the object held before, so one constructed object load can be reused for a
    // whole archive. When no objects remain, the function returns earlier and the old contents
    // stay.
    std::free(object->bytes);
    *object = {static_cast<std::uint64_t>(taken.size), 0, taken.begin};
    return 0;
}

STANDIN_EXPORT c_Int32 standin_cleanupExecute(csys_cleanupEntry* entries, c_Int32* count, c_Int32* result,
                                              c_Int32 keep) {
    const c_Int32 floor = keep < 0 ? 0 : keep;
    while (*count > floor) {
        // Entries run last to first, and the count drops before the call, so an entry is already
        // off the list while its function runs. With count 5 and keep 2, entries 4, 3 and 2 run.
        const csys_cleanupEntry entry = entries[--*count];
        if (entry.function == nullptr) continue;
        const c_Int32 released = entry.function(entry.target);
        // Only the first failure is kept: a result that is already negative is not overwritten,
        // and later entries still run.
        if (released < 0 && result != nullptr && *result >= 0) *result = released;
    }
    return 0;
}
