// Archives read as a stream (stream.hpp, docs/encoding.md): nothing is known
// of the stream's size, so each frame is checked as it arrives, and no length
// read from the stream is allocated before the bytes it claims have come.
#include "stream.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "files.hpp"

namespace zelarca {
namespace {

// The first block of an object read from a stream; it doubles as the bytes
// arrive, so that a claimed length costs at most twice what was received.
constexpr std::uint64_t firstStreamBlock = std::uint64_t{64} << 10;
constexpr std::uint64_t largestStreamRead = std::uint64_t{1} << 30;

// Reads until `count` bytes have come or the stream ends: *got tells how
// many came. A read that was interrupted is made again, and a short read is
// followed by another; only a read of 0 bytes is the end.
c_Int32 readFromStream(int fd, c_UInt8* out, std::uint64_t count, std::uint64_t* got) {
    *got = 0;
    while (*got < count) {
        const std::uint64_t left = count - *got;
        const std::size_t chunk = static_cast<std::size_t>(left < largestStreamRead ? left : largestStreamRead);
        const ssize_t read = fileOperations.read(fd, out + *got, chunk);
        if (read < 0) {
            if (errno == EINTR) continue;
            return carcaResultIo;
        }
        if (read == 0) break;
        *got += static_cast<std::uint64_t>(read);
    }
    return 0;
}

// The object's `length` bytes into a block grown as they arrive; null in
// *block for an empty object.
c_Int32 readObject(int fd, std::uint32_t length, c_UInt8** block) {
    *block = nullptr;
    c_UInt8* bytes = nullptr;
    std::uint64_t capacity = 0;
    std::uint64_t filled = 0;
    c_Int32 result = 0;
    while (result >= 0 && filled < length) {
        if (filled == capacity) {
            capacity = capacity == 0 ? firstStreamBlock : capacity * 2;
            if (capacity > length) capacity = length;
            void* grown = std::realloc(bytes, static_cast<std::size_t>(capacity));
            if (grown == nullptr) {
                result = carcaResultOutOfMemory;
                break;
            }
            bytes = static_cast<c_UInt8*>(grown);
        }
        std::uint64_t got = 0;
        result = readFromStream(fd, bytes + filled, capacity - filled, &got);
        if (result >= 0 && got < capacity - filled) result = carcaResultTruncated;
        filled += got;
    }
    if (result < 0) {
        ErrnoKeeper keep;
        std::free(bytes);
        return result;
    }
    *block = bytes;
    return 0;
}

c_Int32 takeFromStream(carca_archiveLoad& archive, Stream& stream, carca_archiveObjectLoad* object) {
    if (archive.taken == archive.count) {
        c_UInt8 probe = 0;
        std::uint64_t got = 0;
        const c_Int32 result = readFromStream(stream.fd, &probe, 1, &got);
        if (result < 0) return result;
        return got == 0 ? carcaResultNoMoreObjects : carcaResultTrailingBytes;
    }
    c_UInt8 frameHeader[objectFrameHeaderSize];
    std::uint64_t got = 0;
    c_Int32 result = readFromStream(stream.fd, frameHeader, sizeof frameHeader, &got);
    if (result < 0) return result;
    if (got < sizeof frameHeader) return carcaResultTruncated;
    const Frame frame = decodeFrame(archive.nextFrame, frameHeader);
    const std::uint32_t length = frame.length;
    if (length > objectSizeLimit) return carcaResultObjectTooLarge;
    c_UInt8* block = nullptr;
    result = readObject(stream.fd, length, &block);
    if (result < 0) return result;
    if (!frameHolds(frame, archive.taken, block)) {
        std::free(block);
        return carcaResultChecksumMismatch;
    }
    std::free(object->bytes);
    object->bytes = block;
    object->size = length;
    object->readPosition = 0;
    archive.nextFrame += objectFrameHeaderSize + length;
    ++archive.taken;
    return 0;
}

}  // namespace

void StreamRelease::operator()(Stream* stream) const { delete stream; }

c_Int32 popFrontStream(carca_archiveLoad& archive, carca_archiveObjectLoad* object) {
    Stream& stream = *archive.stream;
    if (stream.failure < 0) {
        errno = stream.failureErrno;
        return stream.failure;
    }
    const c_Int32 result = takeFromStream(archive, stream, object);
    // The end of the objects can be asked again; anything else leaves the
    // stream somewhere inside a frame, where nothing can follow.
    if (result < 0 && result != carcaResultNoMoreObjects) {
        stream.failure = result;
        stream.failureErrno = errno;
    }
    return result;
}

std::uint64_t streamNextObjectOffset(const carca_archiveLoad& archive) {
    const bool atFault = archive.stream->failure < 0;
    return atFault || archive.taken == archive.count ? archive.nextFrame : archive.nextFrame + objectFrameHeaderSize;
}

}  // namespace zelarca

using namespace zelarca;

c_Int32 carca_archiveLoad_openStream(int fd, carca_archiveLoad** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (fd < 0) {
        errno = EBADF;
        return carcaResultIo;
    }
    c_UInt8 header[archiveHeaderSize];
    std::uint64_t got = 0;
    c_Int32 result = readFromStream(fd, header, sizeof header, &got);
    if (result < 0) return result;
    const Diagnosis diagnosis = examineHeader(header, got);
    if (diagnosis.result < 0) return diagnosis.result;
    auto* load = new (std::nothrow) carca_archiveLoad;
    auto* stream = new (std::nothrow) Stream;
    if (load == nullptr || stream == nullptr) {
        delete load;
        delete stream;
        return carcaResultOutOfMemory;
    }
    stream->fd = fd;
    load->stream.reset(stream);
    load->count = diagnosis.count;
    *archive = load;
    return 0;
}
