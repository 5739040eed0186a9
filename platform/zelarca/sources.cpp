// The byte sources of an archive load (sources.hpp).
#include "sources.hpp"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace zelarca {

void ArchiveBytes::useMemory(const c_UInt8* bytes, std::uint64_t size) {
    memory_ = bytes;
    size_ = size;
}

void ArchiveBytes::useMemory(Block<c_UInt8[]> bytes, std::uint64_t size) {
    ownedMemory_ = std::move(bytes);
    // The address is taken from the member, since the move has left `bytes` empty.
    useMemory(ownedMemory_.get(), size);
}

c_Int32 ArchiveBytes::useFile(Descriptor fd, std::uint64_t size) {
    fd_ = std::move(fd);
    size_ = size;
    window_.reset(static_cast<c_UInt8*>(std::malloc(fileBufferSize)));
    return window_ == nullptr ? carcaResultOutOfMemory : 0;
}

std::uint64_t ArchiveBytes::heldFrom(std::uint64_t offset) const {
    if (!fromFile()) return offset <= size_ ? size_ - offset : 0;
    // The first test keeps the unsigned subtraction from wrapping. With 100 bytes held from 1000
    // on, offset 1040 gives 60 and offset 1100 gives 0.
    if (offset < windowStart_ || offset - windowStart_ > windowFilled_) return 0;
    return windowFilled_ - (offset - windowStart_);
}

// The range asked for must lie within the archive and be no longer than largestView(): neither is
// checked here, and an offset past size_ would wrap `rest`.
const c_UInt8* ArchiveBytes::view(std::uint64_t offset, std::uint64_t count, c_Int32* result) {
    if (const c_UInt8* bytes = held(offset, count)) return bytes;
    // As much of the file as the window holds, so that the next views are
    // found there.
    const std::uint64_t rest = size_ - offset;
    return fill(offset, rest < fileBufferSize ? rest : fileBufferSize, result);
}

const c_UInt8* ArchiveBytes::fill(std::uint64_t offset, std::uint64_t count, c_Int32* result) {
    if (!fromFile()) return memory_ + offset;
    // Emptied before the read, which may overwrite part of the window and then fail; stale bytes
    // would otherwise still be found by held() and copy().
    windowFilled_ = 0;
    *result = readAt(fd_.get(), window_.get(), offset, count);
    if (*result < 0) return nullptr;
    windowStart_ = offset;
    windowFilled_ = count;
    return window_.get();
}

c_Int32 ArchiveBytes::copy(c_UInt8* out, std::uint64_t offset, std::uint64_t count) {
    if (count == 0) return 0;
    if (!fromFile()) {
        std::memcpy(out, memory_ + offset, static_cast<std::size_t>(count));
        return 0;
    }
    // Only a range that starts inside the window gains from it: with 100 bytes held from 1000 on,
    // 50 bytes at 1080 take 20 from the window and read 30 at 1100. The window itself stays as it
    // was.
    std::uint64_t inWindow = 0;
    if (offset >= windowStart_ && offset - windowStart_ < windowFilled_) {
        inWindow = windowFilled_ - (offset - windowStart_);
        if (inWindow > count) inWindow = count;
        std::memcpy(out, window_.get() + (offset - windowStart_), static_cast<std::size_t>(inWindow));
    }
    return inWindow == count ? 0 : readAt(fd_.get(), out + inWindow, offset + inWindow, count - inWindow);
}

}  // namespace zelarca
