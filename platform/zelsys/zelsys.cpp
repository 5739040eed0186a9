// zelsys: the system service. Byte vectors, memory blocks and the cleanup run.
//
// Memory blocks carry a 16-byte header in front of the caller's bytes that
// holds the block's size, so that realloc knows how many bytes to keep and
// where new bytes begin; 16 bytes keep the caller's address aligned as the C
// library's allocator aligns its own. Blocks come from calloc, so a large new
// block costs nothing until it is touched.
#include "zelsys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>


namespace {

constexpr std::size_t blockHeaderSize = 16;
static_assert(blockHeaderSize % alignof(std::max_align_t) == 0, "the header must keep the block aligned");

constexpr std::int64_t vectorLimit = std::numeric_limits<std::int32_t>::max();
// The first capacity holds a whole record of every fixed-size type (the
// largest, the polar transform's, is 173 bytes), so that a top-level save of
// one makes one allocation.
constexpr std::int64_t vectorMinimumCapacity = 256;

struct BlockHeader {
    std::uint64_t size;
    std::uint64_t reserved;
};
static_assert(sizeof(BlockHeader) == blockHeaderSize);

void* loadPointer(const void* pointerAddress) {
    void* pointer = nullptr;
    std::memcpy(&pointer, pointerAddress, sizeof pointer);
    return pointer;
}

void storePointer(void* pointerAddress, void* pointer) { std::memcpy(pointerAddress, &pointer, sizeof pointer); }

unsigned char* baseOf(void* pointer) { return static_cast<unsigned char*>(pointer) - blockHeaderSize; }

std::uint64_t blockSize(void* pointer) {
    BlockHeader header;
    std::memcpy(&header, baseOf(pointer), sizeof header);
    return header.size;
}

void setBlockSize(unsigned char* base, std::uint64_t size) {
    const BlockHeader header{size, 0};
    std::memcpy(base, &header, sizeof header);
}

// Checks a requested block size: negative sizes, sizes that do not fit this
// host's size_t, and sizes that no object can have (past PTRDIFF_MAX with the
// header; the C library refuses those too, but some allocators abort on them
// instead of returning null).
c_Int32 checkBlockSize(std::int64_t size) {
    if (size < 0) return csysResultNegativeSize;
    if (static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max() - blockHeaderSize)
        return csysResultTooLarge;
    if (static_cast<std::uint64_t>(size) >
        static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) - blockHeaderSize)
        return csysResultOutOfMemory;
    return 0;
}

// A new zeroed block with its header, or null.
unsigned char* newBlock(std::int64_t size) {
    void* base = std::calloc(1, static_cast<std::size_t>(size) + blockHeaderSize);
    if (base == nullptr) return nullptr;
    setBlockSize(static_cast<unsigned char*>(base), static_cast<std::uint64_t>(size));
    return static_cast<unsigned char*>(base);
}

}  // namespace

const char* csys_resultName(c_Int32 result) {
    switch (result) {
#define CSYS_RESULT_NAME(identifier, code, name, text) \
    case identifier: return name;
        ZELSYS_RESULTS(CSYS_RESULT_NAME)
#undef CSYS_RESULT_NAME
        default: return nullptr;
    }
}

// ---- byte vectors ---------------------------------------------------------

c_Int32 cstd_vector8_getSize(const cstd_vector8* vector, c_Int32* size) {
    if (vector == nullptr || size == nullptr) return csysResultNullArgument;
    *size = vector->size;
    return 0;
}

c_Int32 cstd_vector8_getBegin(cstd_vector8* vector, c_UInt8** begin) {
    if (vector == nullptr || begin == nullptr) return csysResultNullArgument;
    *begin = vector->begin;
    return 0;
}

c_Int32 cstd_vector8_reserve(cstd_vector8* vector, int64_t capacity) {
    if (vector == nullptr) return csysResultNullArgument;
    if (capacity < 0) return csysResultNegativeSize;
    if (capacity > vectorLimit) return csysResultTooLarge;
    const std::int64_t oldCapacity = vector->capacity > 0 ? vector->capacity : 0;
    if (capacity <= oldCapacity) return 0;
    std::int64_t newCapacity = oldCapacity * 2;
    if (newCapacity < vectorMinimumCapacity) newCapacity = vectorMinimumCapacity;
    if (newCapacity > vectorLimit) newCapacity = vectorLimit;
    if (newCapacity < capacity) newCapacity = capacity;
    void* grown = std::realloc(vector->begin, static_cast<std::size_t>(newCapacity));
    if (grown == nullptr) return csysResultOutOfMemory;
    vector->begin = static_cast<c_UInt8*>(grown);
    vector->capacity = static_cast<c_Int32>(newCapacity);
    return 0;
}

void cstd_vector8_release(cstd_vector8* vector) {
    if (vector == nullptr) return;
    std::free(vector->begin);
    vector->begin = nullptr;
    vector->size = 0;
    vector->capacity = 0;
}

// ---- memory blocks --------------------------------------------------------

c_Int32 csys_memory_alloc_internal(int64_t size, void* pointerAddress) {
    if (pointerAddress == nullptr) return csysResultNullArgument;
    storePointer(pointerAddress, nullptr);
    const c_Int32 check = checkBlockSize(size);
    if (check < 0) return check;
    unsigned char* base = newBlock(size);
    if (base == nullptr) return csysResultOutOfMemory;
    storePointer(pointerAddress, base + blockHeaderSize);
    return 0;
}

c_Int32 csys_memory_realloc_internal(int64_t size, void* pointerAddress) {
    if (pointerAddress == nullptr) return csysResultNullArgument;
    const c_Int32 check = checkBlockSize(size);
    if (check < 0) return check;
    void* pointer = loadPointer(pointerAddress);
    const std::uint64_t newSize = static_cast<std::uint64_t>(size);
    if (pointer == nullptr) {
        unsigned char* base = newBlock(size);
        if (base == nullptr) return csysResultOutOfMemory;
        storePointer(pointerAddress, base + blockHeaderSize);
        return 0;
    }
    const std::uint64_t oldSize = blockSize(pointer);
    if (newSize <= oldSize) {
        // Shrinking keeps the first bytes in place. The header keeps the
        // request above zero bytes, so this is never realloc(p, 0); should the
        // allocator fail to shrink, the old, larger block serves as well.
        unsigned char* base = baseOf(pointer);
        void* shrunk = std::realloc(base, static_cast<std::size_t>(newSize) + blockHeaderSize);
        if (shrunk != nullptr) base = static_cast<unsigned char*>(shrunk);
        setBlockSize(base, newSize);
        storePointer(pointerAddress, base + blockHeaderSize);
        return 0;
    }
    // Growing: a new zeroed block, so the new bytes are zero without being
    // touched here, then the old bytes copied over.
    unsigned char* base = newBlock(size);
    if (base == nullptr) return csysResultOutOfMemory;
    std::memcpy(base + blockHeaderSize, pointer, static_cast<std::size_t>(oldSize));
    std::free(baseOf(pointer));
    storePointer(pointerAddress, base + blockHeaderSize);
    return 0;
}

c_Int32 csys_memory_free_internal(void* pointerAddress) {
    if (pointerAddress == nullptr) return csysResultNullArgument;
    void* pointer = loadPointer(pointerAddress);
    if (pointer != nullptr) std::free(baseOf(pointer));
    storePointer(pointerAddress, nullptr);
    return 0;
}

// ---- the cleanup run --------------------------------------------------------

c_Int32 csys_cleanupExecute_(csys_cleanupEntry* entries, c_Int32* count, c_Int32* result, c_Int32 keep) {
    if (count == nullptr) return csysResultNullArgument;
    const c_Int32 floor = keep < 0 ? 0 : keep;
    if (*count > floor && entries == nullptr) return csysResultNullArgument;
    while (*count > floor) {
        const c_Int32 index = *count - 1;
        // The count goes down before the call, so that an entry is never run
        // twice, even by a release function that runs the list itself.
        *count = index;
        const csys_cleanupEntry entry = entries[index];
        if (entry.function == nullptr) continue;
        const c_Int32 released = entry.function(entry.target);
        if (released < 0 && result != nullptr && *result >= 0) *result = released;
    }
    if (keep < 0 && *count < 0) *count = 0;
    return 0;
}
