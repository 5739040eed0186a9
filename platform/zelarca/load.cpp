// The archive load (load.hpp): opening, taking an object out, and its three
// sources, in the order a take goes through them.
//
// A buffer or a regular file is checked whole before any object is handed
// out (examine, format.hpp), so that a truncated, corrupt or foreign archive
// is refused up front rather than half way through a load. A buffer is
// copied once and its objects handed out from the copy. A file is checked
// streamed through a bounded window and read again, a run of frames at a
// time, as its objects are taken; each run is found to be the one checked
// at opening (runHolds, the same scan that cut it) before any of its objects
// is handed out, so that a file changed meanwhile gives a clear code. A
// stream (docs/encoding.md) is read through a buffer of its own, each frame
// checked as it arrives; nothing is known of its size, and no length read
// from it is allocated before the bytes it claims have come.
#include "load.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "files.hpp"
#include "sources.hpp"

namespace zelarca {

c_Int32 handOutObject(carca_archiveObjectLoad* object, TakenObject taken) {
    c_UInt8* bytes = taken.block.release();
    if (bytes == nullptr && taken.length > 0) {
        bytes = objectLoadBlock(object, taken.length);
        if (bytes == nullptr) return carcaResultOutOfMemory;
        std::memcpy(bytes, taken.bytes, taken.length);
    }
    if (bytes != object->bytes) std::free(object->bytes);
    object->bytes = bytes;
    object->size = taken.length;
    object->readPosition = 0;
    return 0;
}

c_Int32 LoadSource::takeRun(std::uint64_t start, std::uint32_t index, std::uint32_t, carca_archiveRun* run,
                            std::uint32_t* objects) {
    TakenObject taken;
    const c_Int32 result = take(start, index, &taken);
    if (result < 0) return result;
    const std::uint32_t length = taken.length;
    const c_Int32 handed = handOutObject(&run->owned, std::move(taken));
    if (handed < 0) return handed;
    run->single = true;
    run->start = start;
    run->size = objectFrameHeaderSize + length;
    run->nextIndex = index;
    *objects = 1;
    return 0;
}

namespace {

// ---- taking an object -----------------------------------------------------------

c_Int32 takeNext(carca_archiveLoad* archive, carca_archiveObjectLoad* object) {
    if (archive->taken == archive->count) return archive->source->finish(archive->nextFrame);
    TakenObject taken;
    const c_Int32 result = archive->source->take(archive->nextFrame, archive->taken, &taken);
    if (result < 0) return result;
    const std::uint32_t length = taken.length;
    const c_Int32 handed = handOutObject(object, std::move(taken));
    if (handed < 0) return handed;
    archive->nextFrame += objectFrameHeaderSize + length;
    ++archive->taken;
    return 0;
}

// ---- a buffer: its own copy, checked whole at opening -----------------------------

class MemorySource final : public LoadSource {
public:
    ArchiveBytes bytes;

    c_Int32 take(std::uint64_t start, std::uint32_t, TakenObject* taken) override {
        const c_UInt8* frame = bytes.held(start, objectFrameHeaderSize);
        taken->length = load32(frame);
        taken->bytes = frame + objectFrameHeaderSize;
        return 0;
    }
    c_Int32 finish(std::uint64_t) override { return carcaResultNoMoreObjects; }
    bool failureStays() const override { return false; }
};

// ---- a regular file: its runs read again through the window ---------------------

class FileSource final : public LoadSource {
public:
    ArchiveBytes bytes;
    RunList runs;  // as checked at opening

    // After the check: when the window still holds the first run whole, its
    // objects are handed out from there, as they were checked.
    void holdFirstRun() {
        if (runs.size() == 0) return;
        held_ = bytes.held(archiveHeaderSize, runs[0].end - archiveHeaderSize);
        if (held_ != nullptr) {
            heldEnd_ = runs[0].end;
            nextRun_ = 1;
        }
    }

    c_Int32 take(std::uint64_t start, std::uint32_t index, TakenObject* taken) override {
        if (start == heldEnd_) {
            const c_Int32 result = readRun(start, index, taken);
            if (result != 0) return result < 0 ? result : 0;
        }
        const c_UInt8* frame = held_ + (start - heldStart_);
        taken->length = load32(frame);
        taken->bytes = frame + objectFrameHeaderSize;
        return 0;
    }
    c_Int32 finish(std::uint64_t) override { return carcaResultNoMoreObjects; }
    bool failureStays() const override { return false; }

private:
    // The bytes [heldStart_, heldEnd_) of the file at held_, known to be
    // those checked at opening: the window holding a run.
    const c_UInt8* held_ = nullptr;
    std::uint64_t heldStart_ = archiveHeaderSize;
    std::uint64_t heldEnd_ = archiveHeaderSize;
    std::size_t nextRun_ = 0;  // the run that begins at heldEnd_

    // The run that begins at `start`, read again, each byte once, and found
    // to give the digest it had when the file was opened (else
    // carcaResultFileChanged; the window is then held no more, and the next
    // take reads the run again): 0 when the window now holds it, 1 when its
    // one large object was read into *taken.
    c_Int32 readRun(std::uint64_t start, std::uint32_t index, TakenObject* taken) {
        if (nextRun_ == runs.size()) return carcaResultFileChanged;
        const Run& run = runs[nextRun_];
        const std::uint64_t length = run.end - start;
        if (length > bytes.largestView()) return readLargeRun(run, start, index, taken);
        held_ = nullptr;
        c_Int32 result = 0;
        const c_UInt8* read = bytes.fill(start, length, &result);
        if (read == nullptr) return result;
        if (!runHolds(read, length, index, run.digest)) return carcaResultFileChanged;
        held_ = read;
        heldStart_ = start;
        heldEnd_ = run.end;
        ++nextRun_;
        return 0;
    }

    // A run of one object larger than the window, read straight into a new
    // block of its own.
    c_Int32 readLargeRun(const Run& run, std::uint64_t start, std::uint32_t index, TakenObject* taken) {
        c_UInt8 frameHeader[objectFrameHeaderSize];
        c_Int32 result = bytes.copy(frameHeader, start, sizeof frameHeader);
        if (result < 0) return result;
        const Frame frame = decodeFrame(start, frameHeader);
        if (frame.end() != run.end) return carcaResultFileChanged;
        Block<c_UInt8[]> block(static_cast<c_UInt8*>(std::malloc(frame.length)));
        if (block == nullptr) return carcaResultOutOfMemory;
        result = bytes.copy(block.get(), frame.bytesStart(), frame.length);
        if (result < 0) return result;
        if (!frameHolds(frame, index, block.get()) ||
            runDigest(runDigestSeed, frame.checksum) != run.digest)
            return carcaResultFileChanged;
        ++nextRun_;
        held_ = nullptr;
        heldStart_ = heldEnd_ = run.end;
        taken->block = std::move(block);
        taken->length = frame.length;
        return 1;
    }
};

// ---- a stream: read through a buffer of its own ----------------------------------

// A read that was interrupted is made again; a short read is followed by
// another where more is needed; only a read of 0 bytes is the end.
constexpr std::uint64_t largestStreamRead = std::uint64_t{1} << 30;

// Reads until at least `least` of at most `most` bytes have come, or the
// stream ends: *got tells how many came.
c_Int32 readFromStream(int fd, c_UInt8* out, std::uint64_t least, std::uint64_t most, std::uint64_t* got) {
    *got = 0;
    while (*got < least) {
        const std::uint64_t left = most - *got;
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

// The block an object larger than the buffer starts in; it doubles as the
// bytes arrive, so that a claimed length costs at most twice what was
// received.
constexpr std::uint64_t firstLargeBlock = std::uint64_t{64} << 10;

class StreamSource final : public LoadSource {
public:
    StreamSource(int fd, Block<c_UInt8[]> buffer) : fd_(fd), buffer_(std::move(buffer)) {}

    c_Int32 take(std::uint64_t start, std::uint32_t index, TakenObject* taken) override {
        passTo(start);
        c_Int32 result = need(objectFrameHeaderSize);
        if (result < 0) return result;
        const Frame frame = decodeFrame(start, buffer_.get() + begin_);
        if (frame.length > objectSizeLimit) return carcaResultObjectTooLarge;
        if (frame.length > fileBufferSize - objectFrameHeaderSize) return takeLarge(frame, index, taken);
        result = need(objectFrameHeaderSize + frame.length);
        if (result < 0) return result;
        const c_UInt8* objectBytes = buffer_.get() + begin_ + objectFrameHeaderSize;
        if (!frameHolds(frame, index, objectBytes)) return carcaResultChecksumMismatch;
        taken->bytes = objectBytes;
        taken->length = frame.length;
        return 0;
    }

    c_Int32 finish(std::uint64_t end) override {
        passTo(end);
        if (end_ > begin_) return carcaResultTrailingBytes;
        std::uint64_t got = 0;
        begin_ = end_ = 0;
        const c_Int32 result = readFromStream(fd_, buffer_.get(), 1, fileBufferSize, &got);
        if (result < 0) return result;
        end_ = got;
        return got == 0 ? carcaResultNoMoreObjects : carcaResultTrailingBytes;
    }

    bool failureStays() const override { return true; }

    // The stream's bytes are read straight into the run's block, after what
    // the buffer held; the frames that lie whole there make the run, and the
    // bytes after them go back to the buffer (less than one frame, unless the
    // buffer held more than the block).
    c_Int32 takeRun(std::uint64_t start, std::uint32_t index, std::uint32_t most, carca_archiveRun* run,
                    std::uint32_t* objects) override {
        passTo(start);
        c_UInt8* block = run->block.get();
        const std::uint64_t held = end_ - begin_;
        const bool fromBuffer = held >= run->capacity;
        std::uint64_t filled = fromBuffer ? run->capacity : held;
        std::memcpy(block, buffer_.get() + begin_, static_cast<std::size_t>(filled));
        bool ended = false;
        if (!fromBuffer) {
            begin_ = end_ = 0;
            std::uint64_t got = 0;
            const c_Int32 result =
                readFromStream(fd_, block + filled, run->capacity - filled, run->capacity - filled, &got);
            filled += got;
            if (result < 0) {
                keep(block, filled);
                return result;
            }
            ended = filled < run->capacity;
        }
        std::uint64_t at = 0;
        std::uint32_t count = 0;
        c_Int32 fault = 0;
        while (count < most && filled - at >= objectFrameHeaderSize) {
            const std::uint32_t length = load32(block + at);
            if (length > objectSizeLimit) {
                fault = carcaResultObjectTooLarge;
                break;
            }
            if (filled - at - objectFrameHeaderSize < length) break;
            at += objectFrameHeaderSize + length;
            ++count;
        }
        if (count == 0 && fault == 0 && !ended) {
            // One frame larger than the block, read on into it as it grows.
            const c_Int32 result = takeLargeRun(run, filled, fromBuffer);
            if (result < 0) return result;
            at = run->size;
            count = 1;
        } else if (fromBuffer) {
            begin_ += at;
        } else {
            keep(block + at, filled - at);
        }
        bufferStart_ = start + at;
        if (count == 0) return fault < 0 ? fault : carcaResultTruncated;
        run->size = at;
        run->start = start;
        run->nextIndex = index;
        *objects = count;
        return 0;
    }

private:
    int fd_;  // not owned
    Block<c_UInt8[]> buffer_;  // fileBufferSize bytes
    // The bytes of the stream from offset bufferStart_ are [begin_, end_) of
    // the buffer.
    std::uint64_t bufferStart_ = archiveHeaderSize;
    std::uint64_t begin_ = 0;
    std::uint64_t end_ = 0;

    // Drops what comes before `offset`: the objects handed out since.
    void passTo(std::uint64_t offset) {
        begin_ += offset - bufferStart_;
        bufferStart_ = offset;
    }

    // The buffer holds at least `count` (at most fileBufferSize) bytes from
    // begin_, else carcaResultTruncated (the stream ended first).
    c_Int32 need(std::uint64_t count) {
        if (end_ - begin_ >= count) return 0;
        if (begin_ > 0) {
            std::memmove(buffer_.get(), buffer_.get() + begin_, static_cast<std::size_t>(end_ - begin_));
            end_ -= begin_;
            begin_ = 0;
        }
        std::uint64_t got = 0;
        const c_Int32 result = readFromStream(fd_, buffer_.get() + end_, count - end_, fileBufferSize - end_, &got);
        end_ += got;
        if (result < 0) return result;
        return end_ >= count ? 0 : carcaResultTruncated;
    }

    // Puts `count` bytes read into a run's block back into the empty buffer.
    void keep(const c_UInt8* bytes, std::uint64_t count) {
        std::memcpy(buffer_.get(), bytes, static_cast<std::size_t>(count));
        begin_ = 0;
        end_ = count;
    }

    // A frame larger than the run's block, whose first `filled` bytes it
    // holds: the rest taken from the buffer (when the block's bytes came from
    // there) and then from the stream, into the block, which doubles as they
    // arrive, up to the frame's size. On success the run's size is the
    // frame's, and the buffer holds what follows it.
    c_Int32 takeLargeRun(carca_archiveRun* run, std::uint64_t filled, bool fromBuffer) {
        const std::uint64_t frameSize = objectFrameHeaderSize + load32(run->block.get());
        std::uint64_t buffered = fromBuffer ? begin_ + filled : end_;
        while (filled < frameSize) {
            if (filled == run->capacity) {
                const std::uint64_t capacity = run->capacity * 2 < frameSize ? run->capacity * 2 : frameSize;
                void* grown = std::realloc(run->block.get(), static_cast<std::size_t>(capacity));
                if (grown == nullptr) return carcaResultOutOfMemory;
                (void)run->block.release();
                run->block.reset(static_cast<c_UInt8*>(grown));
                run->capacity = capacity;
            }
            const std::uint64_t room = run->capacity - filled;
            if (buffered < end_) {
                const std::uint64_t piece = end_ - buffered < room ? end_ - buffered : room;
                std::memcpy(run->block.get() + filled, buffer_.get() + buffered, static_cast<std::size_t>(piece));
                buffered += piece;
                filled += piece;
                continue;
            }
            begin_ = end_ = buffered = 0;
            std::uint64_t got = 0;
            const c_Int32 result = readFromStream(fd_, run->block.get() + filled, room, room, &got);
            if (result < 0) return result;
            if (got < room) return carcaResultTruncated;
            filled += got;
        }
        begin_ = buffered;
        if (begin_ == end_) begin_ = end_ = 0;
        run->size = frameSize;
        return 0;
    }

    // An object larger than the buffer: what the buffer holds of it, then the
    // rest read straight into a block that grows as the bytes arrive.
    c_Int32 takeLarge(const Frame& frame, std::uint32_t index, TakenObject* taken) {
        const std::uint64_t length = frame.length;
        std::uint64_t filled = end_ - begin_ - objectFrameHeaderSize;  // below the length
        std::uint64_t capacity = filled > firstLargeBlock ? filled : firstLargeBlock;
        Block<c_UInt8[]> block(static_cast<c_UInt8*>(std::malloc(static_cast<std::size_t>(capacity))));
        if (block == nullptr) return carcaResultOutOfMemory;
        std::memcpy(block.get(), buffer_.get() + begin_ + objectFrameHeaderSize, static_cast<std::size_t>(filled));
        begin_ = end_ = 0;
        bufferStart_ = frame.end();
        while (filled < length) {
            if (filled == capacity) {
                capacity = capacity * 2 < length ? capacity * 2 : length;
                void* grown = std::realloc(block.get(), static_cast<std::size_t>(capacity));
                if (grown == nullptr) return carcaResultOutOfMemory;
                (void)block.release();
                block.reset(static_cast<c_UInt8*>(grown));
            }
            std::uint64_t got = 0;
            const c_Int32 result = readFromStream(fd_, block.get() + filled, capacity - filled, capacity - filled, &got);
            if (result < 0) return result;
            if (got < capacity - filled) return carcaResultTruncated;
            filled += got;
        }
        if (!frameHolds(frame, index, block.get())) return carcaResultChecksumMismatch;
        taken->block = std::move(block);
        taken->length = frame.length;
        return 0;
    }
};

// Checks the bytes of a buffer's or a file's source; on success *archive
// owns a load over it, else the source is gone.
template <class Source>
c_Int32 openChecked(Source* source, carca_archiveLoad** archive) {
    std::unique_ptr<Source> owned(source);
    RunList* runs = nullptr;
    if constexpr (std::is_same_v<Source, FileSource>) runs = &source->runs;
    const Diagnosis diagnosis = examine(source->bytes, runs);
    if (diagnosis.result < 0) return diagnosis.result;
    if constexpr (std::is_same_v<Source, FileSource>) source->holdFirstRun();
    auto* load = new (std::nothrow) carca_archiveLoad;
    if (load == nullptr) return carcaResultOutOfMemory;
    load->source = std::move(owned);
    load->count = diagnosis.count;
    *archive = load;
    return 0;
}

}  // namespace

c_Int32 popFrontObject(carca_archiveLoad* archive, carca_archiveObjectLoad* object) {
    if (archive == nullptr || object == nullptr) return carcaResultNullArgument;
    if (archive->failure < 0) {
        errno = archive->failureErrno;
        return archive->failure;
    }
    const c_Int32 result = takeNext(archive, object);
    // The end of the objects can be asked again; a source that cannot go on
    // after anything else gives that failure from then on.
    if (result < 0 && result != carcaResultNoMoreObjects && archive->source->failureStays()) {
        archive->failure = result;
        archive->failureErrno = errno;
    }
    return result;
}

c_Int32 popFrontRun(carca_archiveLoad* archive, carca_archiveRun* run) {
    if (archive == nullptr || run == nullptr) return carcaResultNullArgument;
    c_Int32 result = run->reset();
    if (result < 0) return result;
    if (archive->failure < 0) {
        errno = archive->failureErrno;
        return archive->failure;
    }
    std::uint32_t objects = 0;
    if (archive->taken == archive->count) {
        result = archive->source->finish(archive->nextFrame);
    } else {
        result = archive->source->takeRun(archive->nextFrame, archive->taken, archive->count - archive->taken, run,
                                          &objects);
    }
    if (result < 0) {
        if (result != carcaResultNoMoreObjects && archive->source->failureStays()) {
            archive->failure = result;
            archive->failureErrno = errno;
        }
        const int kept = errno;
        (void)run->reset();
        errno = kept;
        return result;
    }
    archive->nextFrame += run->size;
    archive->taken += objects;
    return 0;
}

}  // namespace zelarca

carca_archiveRun::~carca_archiveRun() { (void)zelarca::objectLoadDestruct(&owned); }

c_Int32 carca_archiveRun::reset() {
    size = position = start = 0;
    nextIndex = 0;
    failure = 0;
    if (single) {
        (void)zelarca::objectLoadDestruct(&owned);
        single = false;
    }
    if (block != nullptr && capacity == zelarca::runBlockSize) return 0;
    block.reset(static_cast<c_UInt8*>(std::malloc(zelarca::runBlockSize)));
    capacity = block == nullptr ? 0 : zelarca::runBlockSize;
    return block == nullptr ? carcaResultOutOfMemory : 0;
}

using namespace zelarca;

c_Int32 carca_archiveLoad_openBuffer(const void* bytes, uint64_t size, carca_archiveLoad** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (bytes == nullptr && size > 0) return carcaResultNullArgument;
    {
        // The header is checked before the copy is made, so that foreign
        // bytes cost nothing; the rest is checked once, in the copy, which
        // is what the objects are taken from.
        c_UInt8 header[archiveHeaderSize] = {};
        const std::uint64_t present = size < archiveHeaderSize ? size : archiveHeaderSize;
        if (present > 0) std::memcpy(header, bytes, static_cast<std::size_t>(present));
        const c_Int32 checked = examineHeader(header, present).result;
        if (checked < 0) return checked;
    }
    if (size > std::numeric_limits<std::size_t>::max()) return carcaResultOutOfMemory;
    Block<c_UInt8[]> copy(static_cast<c_UInt8*>(std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size))));
    if (copy == nullptr) return carcaResultOutOfMemory;
    auto* source = new (std::nothrow) MemorySource;
    if (source == nullptr) return carcaResultOutOfMemory;
    std::memcpy(copy.get(), bytes, static_cast<std::size_t>(size));
    source->bytes.useMemory(std::move(copy), size);
    return openChecked(source, archive);
}

c_Int32 carca_archiveLoad_openFile(const char* path, carca_archiveLoad** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (path == nullptr) return carcaResultNullArgument;
    FileSource* source = nullptr;
    const c_Int32 result = makeOverFile(path, &source);
    if (result < 0) return result;
    return openChecked(source, archive);
}

c_Int32 carca_archiveLoad_openStream(int fd, carca_archiveLoad** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (fd < 0) {
        errno = EBADF;
        return carcaResultIo;
    }
    // The header alone, so that a stream that is no archive loses no more
    // than its 24 bytes.
    c_UInt8 header[archiveHeaderSize];
    std::uint64_t got = 0;
    c_Int32 result = readFromStream(fd, header, sizeof header, sizeof header, &got);
    if (result < 0) return result;
    const Diagnosis diagnosis = examineHeader(header, got);
    if (diagnosis.result < 0) return diagnosis.result;
    Block<c_UInt8[]> buffer(static_cast<c_UInt8*>(std::malloc(fileBufferSize)));
    if (buffer == nullptr) return carcaResultOutOfMemory;
    auto* load = new (std::nothrow) carca_archiveLoad;
    auto* source = new (std::nothrow) StreamSource(fd, std::move(buffer));
    if (load == nullptr || source == nullptr) {
        delete load;
        delete source;
        return carcaResultOutOfMemory;
    }
    load->source.reset(source);
    load->count = diagnosis.count;
    *archive = load;
    return 0;
}

void carca_archiveLoad_destroy(carca_archiveLoad* archive) { delete archive; }

c_Int32 carca_archiveLoad_remainingObjects(const carca_archiveLoad* archive, uint32_t* count) {
    if (archive == nullptr || count == nullptr) return carcaResultNullArgument;
    *count = archive->count - archive->taken;
    return 0;
}

c_Int32 carca_archiveLoad_nextObjectOffset(const carca_archiveLoad* archive, uint64_t* offset) {
    if (archive == nullptr || offset == nullptr) return carcaResultNullArgument;
    // Past the last object, and at a failure that stays, the frame's own
    // offset: the end of the archive, or the frame at fault.
    const bool atFrame = archive->failure < 0 || archive->taken == archive->count;
    *offset = atFrame ? archive->nextFrame : archive->nextFrame + objectFrameHeaderSize;
    return 0;
}

c_Int32 carca_archiveLoad_popFrontArchiveObjectLoad(carca_archiveLoad* archive, carca_archiveObjectLoad* object) {
    return popFrontObject(archive, object);
}

c_Int32 carca_archiveLoad_popFrontRun(carca_archiveLoad* archive, carca_archiveRun* run) {
    return popFrontRun(archive, run);
}

c_Int32 carca_archiveRun_create(carca_archiveRun** run) {
    if (run == nullptr) return carcaResultNullArgument;
    *run = new (std::nothrow) carca_archiveRun;
    return *run == nullptr ? carcaResultOutOfMemory : 0;
}

void carca_archiveRun_destroy(carca_archiveRun* run) { delete run; }

c_Int32 carca_archiveRun_popFrontObject(carca_archiveRun* run, carca_archiveObjectLoad** object,
                                        uint32_t* objectIndex, uint64_t* offset) {
    if (run == nullptr || object == nullptr || objectIndex == nullptr || offset == nullptr)
        return carcaResultNullArgument;
    if (run->failure < 0) {
        *objectIndex = run->failedIndex;
        *offset = run->failedOffset;
        return run->failure;
    }
    if (run->position == run->size) return carcaResultNoMoreObjects;
    *objectIndex = run->nextIndex;
    *offset = run->start + run->position + objectFrameHeaderSize;
    if (run->single) {
        // Checked when it was taken.
        run->owned.readPosition = 0;
        *object = &run->owned;
        run->position = run->size;
        ++run->nextIndex;
        return 0;
    }
    // The run's frames were found to fit when it was filled.
    c_UInt8* frameBytes = run->block.get() + run->position;
    const Frame frame = decodeFrame(run->start + run->position, frameBytes);
    c_UInt8* objectBytes = frameBytes + objectFrameHeaderSize;
    if (!frameHolds(frame, run->nextIndex, objectBytes)) {
        run->failure = carcaResultChecksumMismatch;
        run->failedIndex = run->nextIndex;
        run->failedOffset = frame.start;
        *offset = frame.start;
        return run->failure;
    }
    run->view.bytes = objectBytes;
    run->view.size = frame.length;
    run->view.readPosition = 0;
    *object = &run->view;
    run->position += objectFrameHeaderSize + frame.length;
    ++run->nextIndex;
    return 0;
}
