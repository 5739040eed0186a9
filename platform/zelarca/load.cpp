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
// from it is allocated before the bytes it claims have come. It is read
// through a reader (a descriptor's, or the caller's own). A seek moves a
// buffer or a file to any object without reading the objects between, and
// a stream forward by taking them.
#include "load.hpp"

#include <algorithm>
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

// The object of the frame whose header is at `frame`, checked at opening and
// held whole after it.
void takeHeld(const c_UInt8* frame, TakenObject* taken) {
    taken->length = load32(frame);
    taken->bytes = frame + objectFrameHeaderSize;
}

// ---- a buffer: its own copy, checked whole at opening -----------------------------

// Every markSpacing-th object's frame, as a buffer's seeks find them, so that
// a seek hops over at most that many frames once they are known.
constexpr std::uint32_t markSpacing = 256;

class MemorySource final : public LoadSource {
public:
    ArchiveBytes bytes;

    c_Int32 take(std::uint64_t start, std::uint32_t, TakenObject* taken) override {
        takeHeld(bytes.held(start, objectFrameHeaderSize), taken);
        return 0;
    }
    c_Int32 finish(std::uint64_t) override { return carcaResultNoMoreObjects; }
    bool failureStays() const override { return false; }
    // From the nearest frame known before `index` (a mark, or the load's own
    // place), hopping over frame lengths and marking the frames passed.
    c_Int32 locate(std::uint32_t index, std::uint32_t from, std::uint64_t fromStart, std::uint64_t* start) override {
        const std::size_t nearest = std::min<std::size_t>(index / markSpacing, markCount_);
        std::uint32_t at = static_cast<std::uint32_t>(nearest * markSpacing);
        std::uint64_t frame = nearest == 0 ? archiveHeaderSize : marks_[nearest - 1];
        if (from <= index && from > at) {
            at = from;
            frame = fromStart;
        }
        while (at < index) {
            // Over one frame: its header's length read, nothing of the object.
            frame += objectFrameHeaderSize + load32(bytes.held(frame, objectFrameHeaderSize));
            ++at;
            if (at % markSpacing == 0 && at / markSpacing == markCount_ + 1) mark(frame);
        }
        *start = frame;
        return 0;
    }

private:
    // marks_[k] is the frame of object (k + 1) * markSpacing; the marks are an
    // aid only, and a list that cannot grow stays as it is.
    Block<std::uint64_t[]> marks_;
    std::size_t markCount_ = 0;
    std::size_t markCapacity_ = 0;

    void mark(std::uint64_t frame) {
        if (markCount_ == markCapacity_) {
            const std::size_t capacity = markCapacity_ == 0 ? 64 : markCapacity_ * 2;
            void* grown = std::realloc(marks_.get(), capacity * sizeof(std::uint64_t));
            if (grown == nullptr) return;
            (void)marks_.release();
            marks_.reset(static_cast<std::uint64_t*>(grown));
            markCapacity_ = capacity;
        }
        marks_[markCount_++] = frame;
    }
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
            heldStart_ = archiveHeaderSize;
            heldEnd_ = runs[0].end;
            heldRun_ = 0;
        }
    }

    c_Int32 take(std::uint64_t start, std::uint32_t index, TakenObject* taken) override {
        if (!holds(start)) {
            const c_Int32 result = readRun(runOf(index), taken);
            if (result != 0) return result < 0 ? result : 0;
        }
        takeHeld(held_ + (start - heldStart_), taken);
        return 0;
    }
    c_Int32 finish(std::uint64_t) override { return carcaResultNoMoreObjects; }
    bool failureStays() const override { return false; }

    // The first frame of a run is known without reading; any other is found
    // by hopping over the frame headers of its run, held (read again and
    // found to be the run checked at opening, else carcaResultFileChanged).
    c_Int32 locate(std::uint32_t index, std::uint32_t from, std::uint64_t fromStart, std::uint64_t* start) override {
        if (runs.size() == 0 || index >= runs[runs.size() - 1].next) {
            *start = runs.size() == 0 ? archiveHeaderSize : runs[runs.size() - 1].end;
            return 0;
        }
        const std::size_t run = runOf(index);
        if (index == firstOf(run)) {
            *start = startOf(run);
            return 0;
        }
        if (!(held_ != nullptr && heldRun_ == run)) {
            // A run of several objects: the window holds it whole.
            const c_Int32 result = readRun(run, nullptr);
            if (result < 0) return result;
        }
        // From the load's own place when it lies in the run before `index`.
        std::uint32_t at = firstOf(run);
        std::uint64_t frame = startOf(run);
        if (from > at && from <= index && holds(fromStart)) {
            at = from;
            frame = fromStart;
        }
        for (; at < index; ++at) frame += objectFrameHeaderSize + load32(held_ + (frame - heldStart_));
        *start = frame;
        return 0;
    }

private:
    // The bytes [heldStart_, heldEnd_) of the file at held_, the run heldRun_,
    // known to be those checked at opening: the window holding a run.
    const c_UInt8* held_ = nullptr;
    std::uint64_t heldStart_ = archiveHeaderSize;
    std::uint64_t heldEnd_ = archiveHeaderSize;
    std::size_t heldRun_ = 0;

    bool holds(std::uint64_t start) const { return held_ != nullptr && start >= heldStart_ && start < heldEnd_; }
    std::uint64_t startOf(std::size_t run) const { return run == 0 ? archiveHeaderSize : runs[run - 1].end; }
    std::uint32_t firstOf(std::size_t run) const { return run == 0 ? 0 : runs[run - 1].next; }
    // The run that holds the object at `index` (below the count): the one
    // after the run held when that is where the index lies, else found by
    // bisection.
    std::size_t runOf(std::uint32_t index) const {
        const std::size_t after = held_ != nullptr ? heldRun_ + 1 : runs.size();
        if (after < runs.size() && firstOf(after) == index) return after;
        std::size_t low = 0;
        std::size_t high = runs.size() - 1;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (runs[middle].next > index) high = middle;
            else low = middle + 1;
        }
        return low;
    }

    // The run `run`, read again, each byte once, and found to give the digest
    // it had when the file was opened (else carcaResultFileChanged; the window
    // is then held no more, and the next take reads the run again): 0 when
    // the window now holds it, 1 when its one large object was read into
    // *taken (only with `taken`).
    c_Int32 readRun(std::size_t index, TakenObject* taken) {
        const Run& run = runs[index];
        const std::uint64_t start = startOf(index);
        const std::uint64_t length = run.end - start;
        held_ = nullptr;
        if (length > bytes.largestView()) return readLargeRun(run, start, firstOf(index), taken);
        c_Int32 result = 0;
        const c_UInt8* read = bytes.fill(start, length, &result);
        if (read == nullptr) return result;
        if (!runHolds(read, length, firstOf(index), run.digest)) return carcaResultFileChanged;
        held_ = read;
        heldStart_ = start;
        heldEnd_ = run.end;
        heldRun_ = index;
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
        taken->block = std::move(block);
        taken->length = frame.length;
        return 1;
    }
};

// ---- a stream: read through a buffer of its own ----------------------------------

// A reader (services/zelarca.h) asked for more than it can give gets asked
// again where more is needed; only a read of 0 bytes is the end. A reader is
// asked for at most largestStreamRead bytes at a time.
constexpr std::uint64_t largestStreamRead = std::uint64_t{1} << 30;

struct Reader {
    carca_streamRead read;
    void* context;
};

// Reads until at least `least` of at most `most` bytes have come, or the
// stream ends: *got tells how many came.
c_Int32 readFromStream(const Reader& reader, c_UInt8* out, std::uint64_t least, std::uint64_t most, std::uint64_t* got) {
    *got = 0;
    while (*got < least) {
        const std::uint64_t left = most - *got;
        std::uint64_t read = 0;
        const c_Int32 result = reader.read(reader.context, out + *got, left < largestStreamRead ? left : largestStreamRead, &read);
        if (result < 0) return result;
        if (read == 0) break;
        *got += read < left ? read : left;
    }
    return 0;
}

// The reader of a descriptor: a read that was interrupted is made again.
c_Int32 readDescriptor(void* context, void* out, std::uint64_t most, std::uint64_t* got) {
    const int fd = *static_cast<const int*>(context);
    for (;;) {
        const ssize_t read = fileOperations.read(fd, out, static_cast<std::size_t>(most));
        if (read >= 0) {
            *got = static_cast<std::uint64_t>(read);
            return 0;
        }
        if (errno != EINTR) return carcaResultIo;
    }
}

// The block an object larger than the buffer starts in; it doubles as the
// bytes arrive, so that a claimed length costs at most twice what was
// received.
constexpr std::uint64_t firstLargeBlock = std::uint64_t{64} << 10;

class StreamSource final : public LoadSource {
public:
    StreamSource(Reader reader, Block<c_UInt8[]> buffer) : reader_(reader), buffer_(std::move(buffer)) {}
    // For a descriptor: the reader reads `fd`, kept here.
    StreamSource(int fd, Block<c_UInt8[]> buffer) : fd_(fd), reader_{readDescriptor, &fd_}, buffer_(std::move(buffer)) {}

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
        const c_Int32 result = readFromStream(reader_, buffer_.get(), 1, fileBufferSize, &got);
        if (result < 0) return result;
        end_ = got;
        return got == 0 ? carcaResultNoMoreObjects : carcaResultTrailingBytes;
    }

    bool failureStays() const override { return true; }
    c_Int32 readHeader(c_UInt8 (&header)[archiveHeaderSize], std::uint64_t* got) {
        return readFromStream(reader_, header, sizeof header, sizeof header, got);
    }
    c_Int32 locate(std::uint32_t, std::uint32_t, std::uint64_t, std::uint64_t*) override { return carcaResultNotSeekable; }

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
                readFromStream(reader_, block + filled, run->capacity - filled, run->capacity - filled, &got);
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
    int fd_ = -1;  // not owned
    Reader reader_;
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
        const c_Int32 result = readFromStream(reader_, buffer_.get() + end_, count - end_, fileBufferSize - end_, &got);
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
            const c_Int32 result = readFromStream(reader_, run->block.get() + filled, room, room, &got);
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
            const c_Int32 result = readFromStream(reader_, block.get() + filled, capacity - filled, capacity - filled, &got);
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

// Keeps a failure of a source that cannot go on after it.
c_Int32 keepFailure(carca_archiveLoad* archive, c_Int32 result) {
    if (result < 0 && result != carcaResultNoMoreObjects && archive->source->failureStays()) {
        archive->failure = result;
        archive->failureErrno = errno;
    }
    return result;
}

c_Int32 seekObject(carca_archiveLoad* archive, std::uint32_t index) {
    if (archive == nullptr) return carcaResultNullArgument;
    if (archive->failure < 0) {
        errno = archive->failureErrno;
        return archive->failure;
    }
    if (index > archive->count) return carcaResultNoMoreObjects;
    if (index == archive->taken) return 0;
    std::uint64_t start = 0;
    const c_Int32 located = archive->source->locate(index, archive->taken, archive->nextFrame, &start);
    if (located >= 0) {
        archive->taken = index;
        archive->nextFrame = start;
        return 0;
    }
    if (located != carcaResultNotSeekable || index < archive->taken) return located;
    // Read front to back: the objects before `index` taken and dropped, each
    // checked as a take checks it.
    while (archive->taken < index) {
        TakenObject taken;
        const c_Int32 result = archive->source->take(archive->nextFrame, archive->taken, &taken);
        if (result < 0) return keepFailure(archive, result);
        archive->nextFrame += objectFrameHeaderSize + taken.length;
        ++archive->taken;
    }
    return 0;
}

}  // namespace

c_Int32 popFrontObject(carca_archiveLoad* archive, carca_archiveObjectLoad* object) {
    if (archive == nullptr || object == nullptr) return carcaResultNullArgument;
    if (archive->failure < 0) {
        errno = archive->failureErrno;
        return archive->failure;
    }
    // The end of the objects can be asked again; a source that cannot go on
    // after anything else gives that failure from then on.
    return keepFailure(archive, takeNext(archive, object));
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

namespace {

// Reads the stream's header through the source's reader and, when it is
// sound, makes *archive a load over the source; else the source is gone.
c_Int32 openStreamed(StreamSource* source, carca_archiveLoad** archive) {
    std::unique_ptr<StreamSource> owned(source);
    // The header alone, so that a stream that is no archive loses no more
    // than its 24 bytes.
    c_UInt8 header[archiveHeaderSize];
    std::uint64_t got = 0;
    const c_Int32 result = owned->readHeader(header, &got);
    if (result < 0) return result;
    const Diagnosis diagnosis = examineHeader(header, got);
    if (diagnosis.result < 0) return diagnosis.result;
    auto* load = new (std::nothrow) carca_archiveLoad;
    if (load == nullptr) return carcaResultOutOfMemory;
    load->source = std::move(owned);
    load->count = diagnosis.count;
    *archive = load;
    return 0;
}

Block<c_UInt8[]> streamBuffer() { return Block<c_UInt8[]>(static_cast<c_UInt8*>(std::malloc(fileBufferSize))); }

}  // namespace

c_Int32 carca_archiveLoad_openStream(int fd, carca_archiveLoad** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (fd < 0) {
        errno = EBADF;
        return carcaResultIo;
    }
    Block<c_UInt8[]> buffer = streamBuffer();
    if (buffer == nullptr) return carcaResultOutOfMemory;
    auto* source = new (std::nothrow) StreamSource(fd, std::move(buffer));
    if (source == nullptr) return carcaResultOutOfMemory;
    return openStreamed(source, archive);
}

c_Int32 carca_archiveLoad_openReader(carca_streamRead read, void* context, carca_archiveLoad** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (read == nullptr) return carcaResultNullArgument;
    Block<c_UInt8[]> buffer = streamBuffer();
    if (buffer == nullptr) return carcaResultOutOfMemory;
    auto* source = new (std::nothrow) StreamSource(Reader{read, context}, std::move(buffer));
    if (source == nullptr) return carcaResultOutOfMemory;
    return openStreamed(source, archive);
}

c_Int32 carca_archiveLoad_seekObject(carca_archiveLoad* archive, uint32_t index) {
    return seekObject(archive, index);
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
