// The archive file format (format.hpp, docs/encoding.md).
#include "format.hpp"

// The hash functions are compiled in here, so that hashing an object of a
// hundred bytes costs no call into the shared library.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdlib>
#include <cstring>

#include "files.hpp"

namespace zelarca {

namespace {

std::uint64_t headerChecksum(const c_UInt8* header) { return XXH3_64bits(header, archiveHeaderChecksumOffset); }

}  // namespace

// The seed binds the checksum to the object's length and its place in the
// archive, so that a corrupt length, or objects swapped or repeated, fail the
// check as surely as corrupt bytes do.
std::uint64_t objectChecksumSeed(std::uint32_t length, std::uint32_t objectIndex) {
    return (static_cast<std::uint64_t>(objectIndex) << 32) | length;
}

std::uint64_t objectChecksum(const c_UInt8* bytes, std::uint32_t length, std::uint32_t objectIndex) {
    return XXH3_64bits_withSeed(length == 0 ? nullptr : bytes, length, objectChecksumSeed(length, objectIndex));
}

void encodeHeader(std::uint32_t count, c_UInt8 (&header)[archiveHeaderSize]) {
    std::memcpy(header, archiveMagic, sizeof archiveMagic);
    store32(header + archiveVersionOffset, archiveFormatVersion);
    store32(header + archiveCountOffset, count);
    store64(header + archiveHeaderChecksumOffset, headerChecksum(header));
}

void encodeFrameHeader(const c_UInt8* bytes, std::uint32_t length, std::uint32_t index,
                       c_UInt8 (&frame)[objectFrameHeaderSize]) {
    store32(frame, length);
    store64(frame + 4, objectChecksum(bytes, length, index));
}

// ---- ArchiveBytes -----------------------------------------------------------

ArchiveBytes::~ArchiveBytes() {
    if (ownsMemory_) std::free(const_cast<c_UInt8*>(memory_));
    std::free(window_);
    if (fd_ >= 0) {
        ErrnoKeeper keep;
        fileOperations.close(fd_);
    }
}

void ArchiveBytes::useMemory(const c_UInt8* bytes, std::uint64_t size, bool owned) {
    memory_ = bytes;
    ownsMemory_ = owned;
    size_ = size;
}

c_Int32 ArchiveBytes::useFile(int fd, std::uint64_t size) {
    fd_ = fd;
    size_ = size;
    window_ = static_cast<c_UInt8*>(std::malloc(fileBufferSize));
    return window_ == nullptr ? carcaResultOutOfMemory : 0;
}

const c_UInt8* ArchiveBytes::refill(std::uint64_t offset, c_Int32* result) {
    const std::uint64_t rest = size_ - offset;
    const std::uint64_t wanted = rest < fileBufferSize ? rest : fileBufferSize;
    windowFilled_ = 0;
    *result = readAt(fd_, window_, offset, wanted);
    if (*result < 0) return nullptr;
    windowStart_ = offset;
    windowFilled_ = wanted;
    return window_;
}

c_Int32 ArchiveBytes::copy(c_UInt8* out, std::uint64_t offset, std::uint64_t count) {
    if (count == 0) return 0;
    if (fd_ < 0) {
        std::memcpy(out, memory_ + offset, static_cast<std::size_t>(count));
        return 0;
    }
    std::uint64_t inWindow = 0;
    if (offset >= windowStart_ && offset - windowStart_ < windowFilled_) {
        inWindow = windowFilled_ - (offset - windowStart_);
        if (inWindow > count) inWindow = count;
        std::memcpy(out, window_ + (offset - windowStart_), static_cast<std::size_t>(inWindow));
    }
    return inWindow == count ? 0 : readAt(fd_, out + inWindow, offset + inWindow, count - inWindow);
}

c_Int32 ArchiveBytes::checksum(std::uint64_t offset, std::uint32_t length, std::uint32_t index,
                               std::uint64_t* sum) {
    c_Int32 result = 0;
    if (fd_ < 0 || length <= fileBufferSize) {
        const c_UInt8* bytes = length == 0 ? nullptr : view(offset, length, &result);
        if (result < 0) return result;
        *sum = objectChecksum(bytes, length, index);
        return 0;
    }
    XXH3_state_t* state = XXH3_createState();
    if (state == nullptr) return carcaResultOutOfMemory;
    (void)XXH3_64bits_reset_withSeed(state, objectChecksumSeed(length, index));
    for (std::uint64_t done = 0; done < length && result >= 0;) {
        const std::uint64_t left = length - done;
        const std::uint64_t piece = left < fileBufferSize ? left : fileBufferSize;
        const c_UInt8* bytes = view(offset + done, piece, &result);
        if (bytes != nullptr) (void)XXH3_64bits_update(state, bytes, static_cast<std::size_t>(piece));
        done += piece;
    }
    if (result >= 0) *sum = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return result;
}

// ---- the checks -------------------------------------------------------------

Diagnosis examine(ArchiveBytes& bytes) {
    const std::uint64_t size = bytes.size();
    c_UInt8 header[archiveHeaderSize] = {};
    const std::uint64_t headerPresent = size < archiveHeaderSize ? size : archiveHeaderSize;
    c_Int32 result = bytes.copy(header, 0, headerPresent);
    if (result < 0) return {result, 0, 0, 0};
    const std::uint64_t magicPresent = size < sizeof archiveMagic ? size : sizeof archiveMagic;
    if (std::memcmp(header, archiveMagic, static_cast<std::size_t>(magicPresent)) != 0)
        return {carcaResultNotAnArchive, 0, 0, 0};
    if (size < archiveCountOffset) return {carcaResultTruncated, 0, 0, 0};
    if (load32(header + archiveVersionOffset) != archiveFormatVersion)
        return {carcaResultUnsupportedVersion, 0, archiveVersionOffset, 0};
    if (size < archiveHeaderSize) return {carcaResultTruncated, 0, 0, 0};
    if (headerChecksum(header) != load64(header + archiveHeaderChecksumOffset))
        return {carcaResultChecksumMismatch, 0, 0, 0};
    const std::uint32_t count = load32(header + archiveCountOffset);
    std::uint64_t frame = archiveHeaderSize;
    for (std::uint32_t index = 0; index < count; ++index) {
        if (size - frame < objectFrameHeaderSize) return {carcaResultTruncated, index, frame, count};
        const c_UInt8* frameHeader = bytes.view(frame, objectFrameHeaderSize, &result);
        if (frameHeader == nullptr) return {result, index, frame, count};
        const std::uint32_t length = load32(frameHeader);
        const std::uint64_t expected = load64(frameHeader + 4);
        if (length > objectSizeLimit) return {carcaResultObjectTooLarge, index, frame, count};
        if (size - frame - objectFrameHeaderSize < length) return {carcaResultTruncated, index, frame, count};
        std::uint64_t sum = 0;
        result = bytes.checksum(frame + objectFrameHeaderSize, length, index, &sum);
        if (result < 0) return {result, index, frame, count};
        if (sum != expected) return {carcaResultChecksumMismatch, index, frame, count};
        frame += objectFrameHeaderSize + length;
    }
    if (frame != size) return {carcaResultTrailingBytes, count, frame, count};
    return {0, count, size, count};
}

}  // namespace zelarca
