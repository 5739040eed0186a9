// Archive objects and the encodings of primitive values (docs/encoding.md).
//
// Appending is the hot path of every save: when the object save has room, a
// value is encoded into a few bytes on the stack, copied to the end and the
// size bumped, with no call into the system service and no allocation.
// Reading checks every access against the object's size in a form that
// cannot overflow, whatever the read position holds, since callers may set
// the position directly.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "internal.hpp"

namespace zelarca {
namespace {

// The framed double's marker byte, in front of its eight bytes.
constexpr c_UInt8 framedDoubleMarker = 0x44;  // 'D'
constexpr std::uint64_t preambleSize = 12;

// Grows the object save, then appends. Kept out of line so that the fast
// path stays small enough to inline into every push.
[[gnu::noinline]] c_Int32 appendSlow(cstd_vector8* vector, const c_UInt8* bytes, std::uint32_t count) {
    const std::int64_t size = vector->size;
    if (size < 0 || size + count > static_cast<std::int64_t>(objectSizeLimit)) return carcaResultObjectTooLarge;
    const c_Int32 reserved = cstd_vector8_reserve(vector, size + count);
    if (reserved == csysResultOutOfMemory) return carcaResultOutOfMemory;
    if (reserved == csysResultTooLarge) return carcaResultObjectTooLarge;
    if (reserved < 0) return reserved;
    std::memcpy(vector->begin + size, bytes, count);
    vector->size = static_cast<c_Int32>(size + count);
    return 0;
}

template <std::uint32_t Count>
inline c_Int32 append(carca_archiveObjectSave* object, const c_UInt8 (&bytes)[Count]) {
    cstd_vector8* vector = &object->vector;
    const c_Int32 size = vector->size;
    if (size >= 0 && static_cast<std::int64_t>(vector->capacity) - size >= Count) [[likely]] {
        std::memcpy(vector->begin + size, bytes, Count);
        vector->size = size + static_cast<c_Int32>(Count);
        return 0;
    }
    return appendSlow(vector, bytes, Count);
}

// The address of the next `count` bytes, or null when they would pass the
// object's end. Written so that no position, however large, can wrap.
inline const c_UInt8* peek(const carca_archiveObjectLoad* object, std::uint64_t count) {
    const std::uint64_t position = object->readPosition;
    if (position > object->size || object->size - position < count) return nullptr;
    return object->bytes + position;
}

inline std::uint64_t doubleBits(const double* value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, value, sizeof bits);
    return bits;
}

inline void storeDoubleBits(double* value, std::uint64_t bits) { std::memcpy(value, &bits, sizeof bits); }

// The 4-byte encodings (c_Int32 and c_Bool): the value's 32 bits,
// little-endian.
template <class Word>
    requires(sizeof(Word) == 4)
inline c_Int32 pushBackWord(carca_archiveObjectSave* object, const Word* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    c_UInt8 bytes[4];
    store32(bytes, static_cast<std::uint32_t>(*value));
    return append(object, bytes);
}

template <class Word>
    requires(sizeof(Word) == 4)
inline c_Int32 popFrontWord(carca_archiveObjectLoad* object, Word* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    const c_UInt8* in = peek(object, 4);
    if (in == nullptr) return carcaResultReadPastEnd;
    *value = static_cast<Word>(load32(in));
    object->readPosition += 4;
    return 0;
}

}  // namespace

c_Int32 objectLoadConstruct(carca_archiveObjectLoad* object) {
    if (object == nullptr) return carcaResultNullArgument;
    object->size = 0;
    object->readPosition = 0;
    object->bytes = nullptr;
    return 0;
}

c_Int32 objectLoadDestruct(carca_archiveObjectLoad* object) {
    if (object == nullptr) return carcaResultNullArgument;
    std::free(object->bytes);
    object->bytes = nullptr;
    object->size = 0;
    object->readPosition = 0;
    return 0;
}

c_Int32 readPreamble(carca_archiveObjectLoad* object, c_Int32* version, c_Int32* tag, c_Int32* length) {
    if (object == nullptr || version == nullptr || tag == nullptr || length == nullptr)
        return carcaResultNullArgument;
    const c_UInt8* in = peek(object, preambleSize);
    if (in == nullptr) return carcaResultReadPastEnd;
    *tag = static_cast<c_Int32>(load32(in));
    *length = static_cast<c_Int32>(load32(in + 4));
    *version = static_cast<c_Int32>(load32(in + 8));
    object->readPosition += preambleSize;
    return 0;
}

}  // namespace zelarca

using namespace zelarca;

ZELARCA_EXPORT const char* carca_resultName(c_Int32 result) {
    switch (result) {
        case carcaResultReadPastEnd: return "readPastEnd";
        case carcaResultBadFramedDouble: return "badFramedDouble";
        case carcaResultObjectTooLarge: return "objectTooLarge";
        case carcaResultNoMoreObjects: return "noMoreObjects";
        case carcaResultIo: return "io";
        case carcaResultNotAnArchive: return "notAnArchive";
        case carcaResultUnsupportedVersion: return "unsupportedVersion";
        case carcaResultTruncated: return "truncated";
        case carcaResultChecksumMismatch: return "checksumMismatch";
        case carcaResultTrailingBytes: return "trailingBytes";
        case carcaResultOutOfMemory: return "outOfMemory";
        case carcaResultNotRegistered: return "notRegistered";
        case carcaResultRecordMismatch: return "recordMismatch";
        case carcaResultTooManyObjects: return "tooManyObjects";
        case carcaResultNullArgument: return "nullArgument";
        case carcaResultBadRegistration: return "badRegistration";
        default: return nullptr;
    }
}

// ---- archive objects --------------------------------------------------------

ZELARCA_EXPORT c_Int32 carca_archiveObjectSave_construct(carca_archiveObjectSave* object) {
    if (object == nullptr) return carcaResultNullArgument;
    object->vector.begin = nullptr;
    object->vector.size = 0;
    object->vector.capacity = 0;
    return 0;
}

ZELARCA_EXPORT c_Int32 carca_archiveObjectLoad_construct(carca_archiveObjectLoad* object) {
    return objectLoadConstruct(object);
}

// Both destructors accept an object that was constructed and never filled,
// one whose bytes were moved out, and one already destroyed.
ZELARCA_EXPORT c_Int32 carca_archiveObjectSave_destruct(void* object) {
    if (object == nullptr) return carcaResultNullArgument;
    cstd_vector8_release(&static_cast<carca_archiveObjectSave*>(object)->vector);
    return 0;
}

ZELARCA_EXPORT c_Int32 carca_archiveObjectLoad_destruct(void* object) {
    return objectLoadDestruct(static_cast<carca_archiveObjectLoad*>(object));
}

// ---- records and primitive values -------------------------------------------

ZELARCA_EXPORT c_Int32 carca_archiveObjectSave_writePreamble(carca_archiveObjectSave* object, c_Int32 version,
                                                             c_Int32 tag) {
    if (object == nullptr) return carcaResultNullArgument;
    c_UInt8 bytes[preambleSize];
    store32(bytes, static_cast<std::uint32_t>(tag));
    store32(bytes + 4, 0);
    store32(bytes + 8, static_cast<std::uint32_t>(version));
    return append(object, bytes);
}

ZELARCA_EXPORT c_Int32 carca_archiveObjectLoad_readPreamble(carca_archiveObjectLoad* object, c_Int32* version,
                                                            c_Int32* tag, c_Int32* length) {
    return readPreamble(object, version, tag, length);
}

ZELARCA_EXPORT c_Int32 carca_archiveObjectSave_pushBack_double(carca_archiveObjectSave* object, const double* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    c_UInt8 bytes[8];
    store64(bytes, doubleBits(value));
    return append(object, bytes);
}

ZELARCA_EXPORT c_Int32 carca_archiveObjectSave_pushBack_c_Int32(carca_archiveObjectSave* object,
                                                                const c_Int32* value) {
    return pushBackWord(object, value);
}

ZELARCA_EXPORT c_Int32 carca_archiveObjectSave_pushBack_c_Bool(carca_archiveObjectSave* object, const c_Bool* value) {
    return pushBackWord(object, value);
}

ZELARCA_EXPORT c_Int32 carca_archiveObjectSave_pushBack_c_UInt8(carca_archiveObjectSave* object,
                                                                const c_UInt8* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    const c_UInt8 bytes[1] = {*value};
    return append(object, bytes);
}

ZELARCA_EXPORT c_Int32 carca_archiveObjectSave_byValue_double(carca_archiveObjectSave* object, const double* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    c_UInt8 bytes[9];
    bytes[0] = framedDoubleMarker;
    store64(bytes + 1, doubleBits(value));
    return append(object, bytes);
}

ZELARCA_EXPORT c_Int32 carca_archiveObjectLoad_popFront_double(carca_archiveObjectLoad* object, double* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    const c_UInt8* in = peek(object, 8);
    if (in == nullptr) return carcaResultReadPastEnd;
    storeDoubleBits(value, load64(in));
    object->readPosition += 8;
    return 0;
}

ZELARCA_EXPORT c_Int32 carca_archiveObjectLoad_popFront_c_Int32(carca_archiveObjectLoad* object, c_Int32* value) {
    return popFrontWord(object, value);
}

ZELARCA_EXPORT c_Int32 carca_archiveObjectLoad_popFront_c_Bool(carca_archiveObjectLoad* object, c_Bool* value) {
    return popFrontWord(object, value);
}

ZELARCA_EXPORT c_Int32 carca_archiveObjectLoad_popFront_c_UInt8(carca_archiveObjectLoad* object, c_UInt8* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    const c_UInt8* in = peek(object, 1);
    if (in == nullptr) return carcaResultReadPastEnd;
    *value = in[0];
    object->readPosition += 1;
    return 0;
}

ZELARCA_EXPORT c_Int32 carca_archiveObjectLoad_byValue_double(carca_archiveObjectLoad* object, double* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    const c_UInt8* in = peek(object, 9);
    if (in == nullptr) return carcaResultReadPastEnd;
    if (in[0] != framedDoubleMarker) return carcaResultBadFramedDouble;
    storeDoubleBits(value, load64(in + 1));
    object->readPosition += 9;
    return 0;
}
