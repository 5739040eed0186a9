// Helpers shared by the sources of zelarca. Nothing here is exported: the
// library is built with hidden visibility and a version script that lists
// only the functions of services/zelarca.h, which marks them ZELARCA_API.
#ifndef ZELARCA_INTERNAL_HPP
#define ZELARCA_INTERNAL_HPP

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zelarca.h"

namespace zelarca {

// ---- little-endian byte order, whatever the host's --------------------------
// Written with shifts so that the encoding never depends on the host; the
// compiler turns each into one plain load or store on a little-endian host.

inline void store32(c_UInt8* out, std::uint32_t value) {
    out[0] = static_cast<c_UInt8>(value);
    out[1] = static_cast<c_UInt8>(value >> 8);
    out[2] = static_cast<c_UInt8>(value >> 16);
    out[3] = static_cast<c_UInt8>(value >> 24);
}

inline void store64(c_UInt8* out, std::uint64_t value) {
    store32(out, static_cast<std::uint32_t>(value));
    store32(out + 4, static_cast<std::uint32_t>(value >> 32));
}

inline std::uint32_t load32(const c_UInt8* in) {
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

inline std::uint64_t load64(const c_UInt8* in) {
    return static_cast<std::uint64_t>(load32(in)) | (static_cast<std::uint64_t>(load32(in + 4)) << 32);
}

// The largest archive object, in bytes: its length must fit a signed 32-bit
// size.
inline constexpr std::uint64_t objectSizeLimit = 2147483647;

// The size of the window through which a file is read, and of the buffer
// through which one is written: what reading or writing an archive of any
// size holds in memory beyond the object at hand.
inline constexpr std::size_t fileBufferSize = std::size_t{1} << 20;

// A block of the C heap, released with free: Block<c_UInt8[]>, Block<char[]>.
struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};
template <class T>
using Block = std::unique_ptr<T, FreeBlock>;

// ---- where an archive's bytes come from and go to ----------------------------
// The file format (format.hpp) reads and writes through these two, and knows
// nothing of memory or files; sources.hpp and files.hpp implement them.

// An archive's bytes, read at 64-bit offsets below size().
class ByteSource {
public:
    virtual std::uint64_t size() const = 0;
    // The most bytes one view can show.
    virtual std::uint64_t largestView() const = 0;
    // Exactly `count` bytes at `offset` into `out`; offset + count at most
    // size().
    virtual c_Int32 copy(c_UInt8* out, std::uint64_t offset, std::uint64_t count) = 0;
    // The address of `count` contiguous bytes at `offset`, valid until the
    // next call; count is at most largestView() and offset + count at most
    // size(). Null after a failed read, with *result holding its code.
    virtual const c_UInt8* view(std::uint64_t offset, std::uint64_t count, c_Int32* result) = 0;

protected:
    ~ByteSource() = default;
};

// Where an archive's bytes are written, in order.
class ByteSink {
public:
    virtual c_Int32 write(const c_UInt8* bytes, std::uint64_t count) = 0;

protected:
    ~ByteSink() = default;
};

// ---- operations shared between the sources ---------------------------------

c_Int32 objectLoadConstruct(carca_archiveObjectLoad* object);
// Leaves the object save's vector empty; its block becomes the thread's spare
// for the next object save that needs one, or goes back to the heap.
void keepObjectSaveBlock(cstd_vector8* vector);
// A block for `length` (above 0) bytes that an object is taken into: the
// object load's own when it is large enough and not far larger, else the
// thread's spare when that is large enough, else a new one (null when memory
// ran out). The caller owns a block that is not the object load's own.
c_UInt8* objectLoadBlock(const carca_archiveObjectLoad* object, std::uint32_t length);
c_Int32 objectLoadDestruct(carca_archiveObjectLoad* object);
c_Int32 popFrontObject(carca_archiveLoad* archive, carca_archiveObjectLoad* object);
c_Int32 popFrontRun(carca_archiveLoad* archive, carca_archiveRun* run);
c_Int32 readPreamble(carca_archiveObjectLoad* object, c_Int32* version, c_Int32* tag, c_Int32* length);

}  // namespace zelarca

#endif
