// The byte sources of an archive load: a block in memory, or an open regular
// file read through a bounded window.
#ifndef ZELARCA_SOURCES_HPP
#define ZELARCA_SOURCES_HPP

#include <cstdint>
#include <new>
#include <utility>

#include "files.hpp"
#include "internal.hpp"

namespace zelarca {

// An archive's bytes: a block in memory (owned or not), or an open regular
// file of a known size read with pread through a window of fileBufferSize
// bytes. Every read of a file is checked: a file that has become shorter
// than its size at opening gives carcaResultFileChanged, never a fault.
class ArchiveBytes final : public ByteSource {
public:
    ArchiveBytes() = default;
    ArchiveBytes(const ArchiveBytes&) = delete;
    ArchiveBytes& operator=(const ArchiveBytes&) = delete;
    ~ArchiveBytes() = default;

    // Bytes the caller keeps.
    void useMemory(const c_UInt8* bytes, std::uint64_t size);
    // A block of its own.
    void useMemory(Block<c_UInt8[]> bytes, std::uint64_t size);
    // Takes over `fd`; carcaResultOutOfMemory when the window cannot be had
    // (the descriptor is closed all the same).
    c_Int32 useFile(Descriptor fd, std::uint64_t size);

    bool fromFile() const { return fd_.isOpen(); }
    // The address of `count` bytes at `offset` when memory or the window
    // holds them already, else null; reads nothing.
    // (Defined here, inline: the recovery's search asks it for every frame
    // header it reads.)
    const c_UInt8* held(std::uint64_t offset, std::uint64_t count) const {
        if (!fromFile()) return memory_ + offset;
        if (offset >= windowStart_ && offset - windowStart_ <= windowFilled_ &&
            windowFilled_ - (offset - windowStart_) >= count)
            return window_.get() + (offset - windowStart_);
        return nullptr;
    }
    // How many bytes from `offset` on memory or the window holds (0 when it
    // does not hold `offset`).
    std::uint64_t heldFrom(std::uint64_t offset) const;
    // Reads exactly the `count` bytes at `offset` (at most largestView())
    // into the window and gives their address; null after a failed read,
    // with *result holding its code. From memory, their address.
    const c_UInt8* fill(std::uint64_t offset, std::uint64_t count, c_Int32* result);

    std::uint64_t size() const override { return size_; }
    std::uint64_t largestView() const override { return fromFile() ? fileBufferSize : size_; }
    // Straight from the file for what the window does not hold.
    c_Int32 copy(c_UInt8* out, std::uint64_t offset, std::uint64_t count) override;
    const c_UInt8* view(std::uint64_t offset, std::uint64_t count, c_Int32* result) override;

private:

    const c_UInt8* memory_ = nullptr;
    Block<c_UInt8[]> ownedMemory_;
    Descriptor fd_;
    Block<c_UInt8[]> window_;
    std::uint64_t windowStart_ = 0;
    std::uint64_t windowFilled_ = 0;
    std::uint64_t size_ = 0;
};

// Opens the regular file at `path`, then makes a T whose member `bytes` reads
// it. After a failure nothing is made and nothing stays open, and errno tells
// the file's failure.
template <class T>
c_Int32 makeOverFile(const char* path, T** made) {
    Descriptor fd;
    std::uint64_t size = 0;
    c_Int32 result = openRegularFile(path, &fd, &size);
    if (result < 0) return result;
    T* object = new (std::nothrow) T;
    if (object == nullptr) return carcaResultOutOfMemory;
    result = object->bytes.useFile(std::move(fd), size);
    if (result < 0) {
        ErrnoKeeper keep;
        delete object;
        return result;
    }
    *made = object;
    return 0;
}

}  // namespace zelarca

#endif
