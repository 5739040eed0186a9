// The archive file format (docs/encoding.md): the header, the object frames,
// their checksums, and the checks made before any object is handed out.
// Nothing here knows where the bytes come from beyond ArchiveBytes, which
// reads them from memory or, through a bounded window, from a file.
#ifndef ZELARCA_FORMAT_HPP
#define ZELARCA_FORMAT_HPP

#include <cstddef>
#include <cstdint>
#include <limits>

#include "internal.hpp"

namespace zelarca {

inline constexpr c_UInt8 archiveMagic[8] = {0x89, 'Z', 'A', 'R', 'C', '\r', '\n', 0x1A};
inline constexpr std::uint32_t archiveFormatVersion = 1;
inline constexpr std::uint64_t archiveVersionOffset = 8;
inline constexpr std::uint64_t archiveCountOffset = 12;
inline constexpr std::uint64_t archiveHeaderChecksumOffset = 16;
inline constexpr std::uint64_t archiveHeaderSize = 24;
// Each object: its length (4 bytes), its checksum (8 bytes), its bytes.
inline constexpr std::uint64_t objectFrameHeaderSize = 12;
inline constexpr std::uint32_t maximumObjectCount = std::numeric_limits<std::uint32_t>::max();

std::uint64_t objectChecksumSeed(std::uint32_t length, std::uint32_t objectIndex);
std::uint64_t objectChecksum(const c_UInt8* bytes, std::uint32_t length, std::uint32_t objectIndex);
void encodeHeader(std::uint32_t count, c_UInt8 (&header)[archiveHeaderSize]);
void encodeFrameHeader(const c_UInt8* bytes, std::uint32_t length, std::uint32_t index,
                       c_UInt8 (&frame)[objectFrameHeaderSize]);

// An archive's bytes: a block in memory (owned or not), or an open regular
// file of a known size read with pread through a window of fileBufferSize
// bytes. Every read of a file is checked: a file that has become shorter
// than its size at opening gives carcaResultFileChanged, never a fault.
class ArchiveBytes {
public:
    ArchiveBytes() = default;
    ArchiveBytes(const ArchiveBytes&) = delete;
    ArchiveBytes& operator=(const ArchiveBytes&) = delete;
    ~ArchiveBytes();

    void useMemory(const c_UInt8* bytes, std::uint64_t size, bool owned);
    // Takes over `fd`; carcaResultOutOfMemory when the window cannot be had
    // (the descriptor is closed all the same).
    c_Int32 useFile(int fd, std::uint64_t size);

    std::uint64_t size() const { return size_; }
    // Drops what the window holds, so that the next view reads the file
    // again: the objects are read as the file is when they are taken.
    void forgetWindow() { windowFilled_ = 0; }
    bool fromFile() const { return fd_ >= 0; }

    // The address of `count` contiguous bytes at `offset`, valid until the
    // next call; count is at most fileBufferSize and offset + count at most
    // size(). Null after a failed read, with *result holding its code.
    const c_UInt8* view(std::uint64_t offset, std::uint64_t count, c_Int32* result) {
        if (fd_ < 0) return memory_ + offset;
        if (offset >= windowStart_ && offset - windowStart_ <= windowFilled_ &&
            windowFilled_ - (offset - windowStart_) >= count)
            return window_ + (offset - windowStart_);
        return refill(offset, result);
    }
    // Exactly `count` bytes at `offset` into `out`, straight from the file
    // for what the window does not hold.
    c_Int32 copy(c_UInt8* out, std::uint64_t offset, std::uint64_t count);
    // The object checksum of `length` bytes at `offset`, streamed over the
    // window for objects larger than it.
    c_Int32 checksum(std::uint64_t offset, std::uint32_t length, std::uint32_t index, std::uint64_t* sum);

private:
    // Reads the window anew from `offset`: as much of the file as it holds.
    const c_UInt8* refill(std::uint64_t offset, c_Int32* result);

    const c_UInt8* memory_ = nullptr;
    bool ownsMemory_ = false;
    int fd_ = -1;
    c_UInt8* window_ = nullptr;
    std::uint64_t windowStart_ = 0;
    std::uint64_t windowFilled_ = 0;
    std::uint64_t size_ = 0;
};

struct Diagnosis {
    c_Int32 result;
    std::uint32_t objectIndex;
    std::uint64_t offset;
    std::uint32_t count;
};

// Checks an archive's bytes in file order (the header before anything after
// it is read) and stops at the first problem. Every size comparison is made
// on what remains, so that no length read from the bytes can overflow an
// offset.
Diagnosis examine(ArchiveBytes& bytes);

}  // namespace zelarca

#endif
