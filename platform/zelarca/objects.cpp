// Archive objects and the encodings of primitive values (docs/encoding.md).
//
// Appending is the hot path of every save: when the object save has room, a
// value is encoded straight into the end of its bytes and the size bumped,
// with no call into the system service and no allocation.
//
// A top-level save or load makes an object, fills it and destroys it, once
// per value. So that this costs no allocation in steady state, each thread
// keeps the block of the last object save and of the last object load it
// was done with (a spare), and the next empty object of its kind that needs
// a block on that thread takes it. The spares are the thread's own: no lock,
// and nothing is shared between threads.
// Reading checks every access against the object's size in a form that
// cannot overflow, whatever the read position holds, since callers may set
// the position directly.
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "internal.hpp"

namespace zelarca {
namespace {

// The framed double's marker byte, in front of its eight bytes.
constexpr c_UInt8 framedDoubleMarker = 0x44;  // 'D'
constexpr std::uint32_t preambleSize = CARCA_PREAMBLE_SIZE;
constexpr std::uint32_t preambleLengthOffset = CARCA_PREAMBLE_LENGTH_OFFSET;

// ---- the thread's spare blocks ------------------------------------------------

// A block larger than this is released rather than kept, so that a thread
// holds at most this much per kind once it is done with its objects.
constexpr std::size_t spareBlockLimit = std::size_t{64} << 10;

struct SpareBlock {
    c_UInt8* bytes = nullptr;
    std::size_t capacity = 0;

    SpareBlock() = default;
    SpareBlock(const SpareBlock&) = delete;
    SpareBlock& operator=(const SpareBlock&) = delete;
    ~SpareBlock() { std::free(bytes); }

    // Takes the spare when it holds at least `size` bytes: null otherwise.
    c_UInt8* take(std::size_t size, std::size_t* taken) {
        if (bytes == nullptr || capacity < size) return nullptr;
        c_UInt8* block = bytes;
        *taken = capacity;
        bytes = nullptr;
        capacity = 0;
        return block;
    }
    // Keeps `block` (`blockCapacity` bytes of the C heap) in place of a
    // smaller spare, so that a spare too small for the objects at hand does
    // not stay in their way; releases whichever block is not kept, and a
    // block past the limit.
    void keep(c_UInt8* block, std::size_t blockCapacity) {
        if (blockCapacity > capacity && blockCapacity <= spareBlockLimit) {
            if (bytes != nullptr) std::free(bytes);
            bytes = block;
            capacity = blockCapacity;
        } else {
            std::free(block);
        }
    }
};

// The initial-exec model reaches them without a call into the dynamic
// loader (two calls per top-level save or load otherwise); the library's
// few bytes of them fit the static TLS that the loader keeps for libraries
// opened later.
[[gnu::tls_model("initial-exec")]] thread_local SpareBlock spareSaveBlock;
[[gnu::tls_model("initial-exec")]] thread_local SpareBlock spareLoadBlock;

// Makes room for `count` more bytes. Kept out of line so that the fast path
// of every append stays a capacity check and a few stores. An object save
// that has no block yet takes the thread's spare when it is large enough.
[[gnu::noinline]] c_Int32 growFor(cstd_vector8* vector, std::uint32_t count) {
    const std::int64_t size = vector->size;
    if (size < 0 || size + count > static_cast<std::int64_t>(objectSizeLimit)) return carcaResultObjectTooLarge;
    if (vector->begin == nullptr) {
        std::size_t capacity = 0;
        c_UInt8* spare = spareSaveBlock.take(static_cast<std::size_t>(size + count), &capacity);
        if (spare != nullptr) {
            vector->begin = spare;
            vector->capacity = static_cast<c_Int32>(capacity);
            return 0;
        }
    }
    const c_Int32 reserved = cstd_vector8_reserve(vector, size + count);
    if (reserved == csysResultOutOfMemory) return carcaResultOutOfMemory;
    if (reserved == csysResultTooLarge) return carcaResultObjectTooLarge;
    if (reserved < 0) return reserved;
    return 0;
}

// Grows the object, then appends: the slow path of append, out of line and
// reached by a tail call, so that the fast path needs no saved registers.
template <std::uint32_t Count, class Encode>
[[gnu::noinline]] c_Int32 growAndAppend(carca_archiveObjectSave* object, Encode encode) {
    cstd_vector8* vector = &object->vector;
    const c_Int32 grown = growFor(vector, Count);
    if (grown < 0) return grown;
    encode(vector->begin + vector->size);
    vector->size += static_cast<c_Int32>(Count);
    return 0;
}

// Appends `Count` bytes that `encode` writes straight into the object's end:
// never through a buffer on the stack, whose narrower stores a wider reload
// would have to wait for.
template <std::uint32_t Count, class Encode>
inline c_Int32 append(carca_archiveObjectSave* object, Encode encode) {
    cstd_vector8* vector = &object->vector;
    const c_Int32 size = vector->size;
    if (size >= 0 && static_cast<std::int64_t>(vector->capacity) - size >= Count) [[likely]] {
        encode(vector->begin + size);
        vector->size = size + static_cast<c_Int32>(Count);
        return 0;
    }
    return growAndAppend<Count>(object, encode);
}

// Whether the next `count` bytes lie within the object; if so, *end is the
// read position past them. A position so large that adding `count` wraps is
// refused like any other past the end. One addition serves the check and the
// new position, so a read on the good path is one compare and one branch
// beyond the overflow's.
inline bool holds(const carca_archiveObjectLoad* object, std::uint64_t count, std::uint64_t* end) {
    return !__builtin_add_overflow(object->readPosition, count, end) && *end <= object->size;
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
    const std::uint32_t word = static_cast<std::uint32_t>(*value);
    return append<4>(object, [word](c_UInt8* out) { store32(out, word); });
}

template <class Word>
    requires(sizeof(Word) == 4)
inline c_Int32 popFrontWord(carca_archiveObjectLoad* object, Word* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    std::uint64_t end = 0;
    if (!holds(object, 4, &end)) [[unlikely]] return carcaResultReadPastEnd;
    const c_UInt8* in = object->bytes + object->readPosition;
    *value = static_cast<Word>(load32(in));
    object->readPosition = end;
    return 0;
}

}  // namespace

void keepObjectSaveBlock(cstd_vector8* vector) {
    if (vector->begin != nullptr) {
        spareSaveBlock.keep(vector->begin, vector->capacity > 0 ? static_cast<std::size_t>(vector->capacity) : 0);
    }
    *vector = cstd_vector8{nullptr, 0, 0};
}

c_UInt8* objectLoadBlock(const carca_archiveObjectLoad* object, std::uint32_t length) {
    if (object->bytes != nullptr) {
        const std::size_t capacity = malloc_usable_size(object->bytes);
        if (capacity >= length && capacity - length <= fileBufferSize) return object->bytes;
    }
    std::size_t capacity = 0;
    c_UInt8* spare = spareLoadBlock.take(length, &capacity);
    if (spare != nullptr) return spare;
    return static_cast<c_UInt8*>(std::malloc(length));
}

c_Int32 objectLoadConstruct(carca_archiveObjectLoad* object) {
    if (object == nullptr) return carcaResultNullArgument;
    object->size = 0;
    object->readPosition = 0;
    object->bytes = nullptr;
    return 0;
}

c_Int32 objectLoadDestruct(carca_archiveObjectLoad* object) {
    if (object == nullptr) return carcaResultNullArgument;
    if (object->bytes != nullptr) spareLoadBlock.keep(object->bytes, malloc_usable_size(object->bytes));
    object->bytes = nullptr;
    object->size = 0;
    object->readPosition = 0;
    return 0;
}

c_Int32 readPreamble(carca_archiveObjectLoad* object, c_Int32* version, c_Int32* tag, c_Int32* length) {
    if (object == nullptr || version == nullptr || tag == nullptr || length == nullptr)
        return carcaResultNullArgument;
    std::uint64_t end = 0;
    if (!holds(object, preambleSize, &end)) [[unlikely]] return carcaResultReadPastEnd;
    const c_UInt8* in = object->bytes + object->readPosition;
    *tag = static_cast<c_Int32>(load32(in));
    *length = static_cast<c_Int32>(load32(in + preambleLengthOffset));
    *version = static_cast<c_Int32>(load32(in + 8));
    object->readPosition = end;
    return 0;
}

}  // namespace zelarca

using namespace zelarca;

// ---- archive objects --------------------------------------------------------

c_Int32 carca_archiveObjectSave_construct(carca_archiveObjectSave* object) {
    if (object == nullptr) return carcaResultNullArgument;
    object->vector.begin = nullptr;
    object->vector.size = 0;
    object->vector.capacity = 0;
    return 0;
}

c_Int32 carca_archiveObjectLoad_construct(carca_archiveObjectLoad* object) {
    return objectLoadConstruct(object);
}

// Both destructors accept an object that was constructed and never filled,
// one whose bytes were moved out, and one already destroyed. The block goes
// to the thread's spare, or back to the heap.
c_Int32 carca_archiveObjectSave_destruct(void* object) {
    if (object == nullptr) return carcaResultNullArgument;
    keepObjectSaveBlock(&static_cast<carca_archiveObjectSave*>(object)->vector);
    return 0;
}

c_Int32 carca_archiveObjectLoad_destruct(void* object) {
    return objectLoadDestruct(static_cast<carca_archiveObjectLoad*>(object));
}

// ---- records and primitive values -------------------------------------------

c_Int32 carca_archiveObjectSave_writePreamble(carca_archiveObjectSave* object, c_Int32 version,
                                                             c_Int32 tag) {
    if (object == nullptr) return carcaResultNullArgument;
    return append<preambleSize>(object, [version, tag](c_UInt8* out) {
        store32(out, static_cast<std::uint32_t>(tag));
        store32(out + preambleLengthOffset, 0);
        store32(out + 8, static_cast<std::uint32_t>(version));
    });
}

c_Int32 carca_archiveObjectLoad_readPreamble(carca_archiveObjectLoad* object, c_Int32* version,
                                                            c_Int32* tag, c_Int32* length) {
    return readPreamble(object, version, tag, length);
}

c_Int32 carca_archiveObjectSave_pushBack_double(carca_archiveObjectSave* object, const double* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    const std::uint64_t bits = doubleBits(value);
    return append<8>(object, [bits](c_UInt8* out) { store64(out, bits); });
}

c_Int32 carca_archiveObjectSave_pushBack_c_Int32(carca_archiveObjectSave* object,
                                                                const c_Int32* value) {
    return pushBackWord(object, value);
}

c_Int32 carca_archiveObjectSave_pushBack_c_Bool(carca_archiveObjectSave* object, const c_Bool* value) {
    return pushBackWord(object, value);
}

c_Int32 carca_archiveObjectSave_pushBack_c_UInt8(carca_archiveObjectSave* object,
                                                                const c_UInt8* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    const c_UInt8 byte = *value;
    return append<1>(object, [byte](c_UInt8* out) { out[0] = byte; });
}

c_Int32 carca_archiveObjectSave_pushBack_bytes(carca_archiveObjectSave* object, const c_UInt8* bytes,
                                                              uint64_t count) {
    if (object == nullptr || (bytes == nullptr && count > 0)) return carcaResultNullArgument;
    if (count == 0) return 0;
    if (count > objectSizeLimit) return carcaResultObjectTooLarge;
    cstd_vector8* vector = &object->vector;
    const c_Int32 grown = growFor(vector, static_cast<std::uint32_t>(count));
    if (grown < 0) return grown;
    std::memcpy(vector->begin + vector->size, bytes, static_cast<std::size_t>(count));
    vector->size += static_cast<c_Int32>(count);
    return 0;
}

c_Int32 carca_archiveObjectSave_byValue_double(carca_archiveObjectSave* object, const double* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    const std::uint64_t bits = doubleBits(value);
    return append<9>(object, [bits](c_UInt8* out) {
        out[0] = framedDoubleMarker;
        store64(out + 1, bits);
    });
}

c_Int32 carca_archiveObjectLoad_popFront_double(carca_archiveObjectLoad* object, double* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    std::uint64_t end = 0;
    if (!holds(object, 8, &end)) [[unlikely]] return carcaResultReadPastEnd;
    const c_UInt8* in = object->bytes + object->readPosition;
    storeDoubleBits(value, load64(in));
    object->readPosition = end;
    return 0;
}

c_Int32 carca_archiveObjectLoad_popFront_c_Int32(carca_archiveObjectLoad* object, c_Int32* value) {
    return popFrontWord(object, value);
}

c_Int32 carca_archiveObjectLoad_popFront_c_Bool(carca_archiveObjectLoad* object, c_Bool* value) {
    return popFrontWord(object, value);
}

c_Int32 carca_archiveObjectLoad_popFront_c_UInt8(carca_archiveObjectLoad* object, c_UInt8* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    std::uint64_t end = 0;
    if (!holds(object, 1, &end)) [[unlikely]] return carcaResultReadPastEnd;
    const c_UInt8* in = object->bytes + object->readPosition;
    *value = in[0];
    object->readPosition = end;
    return 0;
}

c_Int32 carca_archiveObjectLoad_byValue_double(carca_archiveObjectLoad* object, double* value) {
    if (object == nullptr || value == nullptr) return carcaResultNullArgument;
    std::uint64_t end = 0;
    if (!holds(object, 9, &end)) [[unlikely]] return carcaResultReadPastEnd;
    const c_UInt8* in = object->bytes + object->readPosition;
    if (in[0] != framedDoubleMarker) [[unlikely]] return carcaResultBadFramedDouble;
    storeDoubleBits(value, load64(in + 1));
    object->readPosition = end;
    return 0;
}
