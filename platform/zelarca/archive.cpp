// Archives: the archive save, in memory or bound to a file, and the archive
// load, over a buffer or a file.
//
// An archive is checked whole before any object is handed out, so that a
// truncated, corrupt or foreign file is refused up front rather than half
// way through a load; a file is checked streamed through a bounded window
// and read again, a run of frames at a time, as its objects are taken, each
// run found to be the one checked before any of its objects is handed out,
// so that a file changed meanwhile gives a clear code. Every archive
// file is written by writeArchive (format.hpp) or, for a bound save, frame
// by frame through the same writer, to a PendingFile (files.hpp): the target
// holds either its old content or the whole new archive.
#include "archive.hpp"
#include "stream.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace zelarca {
namespace {

// Bytes laid into a block that has room for them.
class BlockSink final : public ByteSink {
public:
    explicit BlockSink(c_UInt8* out) : out_(out) {}
    c_Int32 write(const c_UInt8* bytes, std::uint64_t count) override {
        std::memcpy(out_, bytes, static_cast<std::size_t>(count));
        out_ += count;
        return 0;
    }

private:
    c_UInt8* out_;
};

// The first room of an archive save's frames, which then doubles: a few
// dozen small objects.
constexpr std::uint64_t firstFramesCapacity = 4096;

// The object's frame, as the archive file holds it, written at the end of the
// archive's frames; the object's block goes to the thread's spare, so that the
// next object save of this thread writes into it.
c_Int32 keepObject(carca_archiveSave* archive, carca_archiveObjectSave* object) {
    const std::uint64_t frameSize = objectFrameHeaderSize + static_cast<std::uint32_t>(object->vector.size);
    if (archive->framesCapacity - archive->framesSize < frameSize) {
        std::uint64_t capacity = archive->framesCapacity < firstFramesCapacity ? firstFramesCapacity
                                                                               : archive->framesCapacity * 2;
        if (capacity - archive->framesSize < frameSize) capacity = archive->framesSize + frameSize;
        if (capacity > std::numeric_limits<std::size_t>::max() ||
            capacity > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - archiveHeaderSize)
            return carcaResultOutOfMemory;
        void* grown = std::realloc(archive->frames, static_cast<std::size_t>(capacity));
        if (grown == nullptr) return carcaResultOutOfMemory;
        archive->frames = static_cast<c_UInt8*>(grown);
        archive->framesCapacity = capacity;
    }
    BlockSink sink(archive->frames + archive->framesSize);
    (void)writeFrame(sink, object->vector, archive->count);  // a block never fails
    archive->framesSize += frameSize;
    keepObjectSaveBlock(&object->vector);
    return 0;
}

c_Int32 streamObject(carca_archiveSave* archive, carca_archiveObjectSave* object) {
    if (archive->failure < 0) {
        errno = archive->failureErrno;
        return archive->failure;
    }
    const c_Int32 result = writeFrame(archive->file, object->vector, archive->count);
    if (result < 0) {
        archive->failure = result;
        archive->failureErrno = errno;
        return result;
    }
    keepObjectSaveBlock(&object->vector);
    return 0;
}

// ---- taking an object -------------------------------------------------------

// The object load takes the next object: its `length` bytes at objectBytes.
void handOut(carca_archiveLoad* archive, carca_archiveObjectLoad* object, c_UInt8* objectBytes,
             std::uint32_t length) {
    if (objectBytes != object->bytes) std::free(object->bytes);
    object->bytes = objectBytes;
    object->size = length;
    object->readPosition = 0;
    archive->nextFrame += objectFrameHeaderSize + length;
    ++archive->taken;
}

// The next object out of the held bytes, whose frames were checked: one copy
// into the object load's block.
c_Int32 takeHeld(carca_archiveLoad* archive, carca_archiveObjectLoad* object) {
    const c_UInt8* frame = archive->held + (archive->nextFrame - archive->heldStart);
    const std::uint32_t length = load32(frame);
    c_UInt8* objectBytes = nullptr;
    if (length > 0) {
        objectBytes = objectLoadBlock(object, length);
        if (objectBytes == nullptr) return carcaResultOutOfMemory;
        std::memcpy(objectBytes, frame + objectFrameHeaderSize, length);
    }
    handOut(archive, object, objectBytes, length);
    return 0;
}

// A run of one object larger than the window, read straight into a new block
// of its own and found to be the one checked at opening.
c_Int32 takeLarge(carca_archiveLoad* archive, carca_archiveObjectLoad* object, const Run& run) {
    const std::uint64_t start = archive->nextFrame;
    c_UInt8 frameHeader[objectFrameHeaderSize];
    c_Int32 result = archive->bytes.copy(frameHeader, start, sizeof frameHeader);
    if (result < 0) return result;
    const std::uint32_t length = load32(frameHeader);
    if (length != run.end - start - objectFrameHeaderSize) return carcaResultFileChanged;
    Block<c_UInt8[]> block(static_cast<c_UInt8*>(std::malloc(length)));
    if (block == nullptr) return carcaResultOutOfMemory;
    result = archive->bytes.copy(block.get(), start + objectFrameHeaderSize, length);
    if (result < 0) return result;
    if (runDigest(runDigestSeed, objectChecksum(block.get(), length, archive->taken)) != run.digest)
        return carcaResultFileChanged;
    ++archive->nextRun;
    archive->held = nullptr;
    archive->heldStart = archive->heldEnd = run.end;
    handOut(archive, object, block.release(), length);
    return 0;
}

// Past the held bytes: the next run of the file is read again, each byte
// once, and its objects' checksums must give the digest it had when the
// archive was opened. A file changed since gives carcaResultFileChanged; the
// window is then held no more, and the next take reads the run again.
c_Int32 takeFromNextRun(carca_archiveLoad* archive, carca_archiveObjectLoad* object) {
    if (archive->nextRun == archive->runs.size()) return carcaResultFileChanged;
    const Run& run = archive->runs[archive->nextRun];
    const std::uint64_t start = archive->nextFrame;
    const std::uint64_t length = run.end - start;
    if (length > archive->bytes.largestView()) return takeLarge(archive, object, run);
    archive->held = nullptr;
    c_Int32 result = 0;
    const c_UInt8* bytes = archive->bytes.fill(start, length, &result);
    if (bytes == nullptr) return result;
    if (!runHolds(bytes, length, archive->taken, run.digest)) return carcaResultFileChanged;
    archive->held = bytes;
    archive->heldStart = start;
    archive->heldEnd = run.end;
    ++archive->nextRun;
    return takeHeld(archive, object);
}

// Checks the archive load's bytes; on success *archive owns it, else it is
// gone. A file's runs are recorded; when the window still holds the first
// whole, its objects are handed out from there, as they were checked.
c_Int32 openChecked(carca_archiveLoad* load, carca_archiveLoad** archive) {
    const bool fromFile = load->bytes.fromFile();
    const Diagnosis diagnosis = examine(load->bytes, fromFile ? &load->runs : nullptr);
    if (diagnosis.result < 0) {
        delete load;
        return diagnosis.result;
    }
    load->count = diagnosis.count;
    if (!fromFile) {
        load->held = load->bytes.held(0, load->bytes.size());
        load->heldStart = 0;
        load->heldEnd = load->bytes.size();
    } else if (load->runs.size() > 0) {
        const std::uint64_t firstRun = load->runs[0].end - archiveHeaderSize;
        load->held = load->bytes.held(archiveHeaderSize, firstRun);
        if (load->held != nullptr) {
            load->heldEnd = load->runs[0].end;
            load->nextRun = 1;
        }
    }
    *archive = load;
    return 0;
}

}  // namespace

c_Int32 popFrontObject(carca_archiveLoad* archive, carca_archiveObjectLoad* object) {
    if (archive == nullptr || object == nullptr) return carcaResultNullArgument;
    if (archive->stream) return popFrontStream(*archive, object);
    if (archive->taken == archive->count) return carcaResultNoMoreObjects;
    if (archive->nextFrame == archive->heldEnd) return takeFromNextRun(archive, object);
    return takeHeld(archive, object);
}

}  // namespace zelarca

using namespace zelarca;

carca_archiveSave::~carca_archiveSave() { std::free(frames); }

// ---- archive saves ----------------------------------------------------------

c_Int32 carca_archiveSave_create(carca_archiveSave** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = new (std::nothrow) carca_archiveSave;
    return *archive == nullptr ? carcaResultOutOfMemory : 0;
}

void carca_archiveSave_destroy(carca_archiveSave* archive) { delete archive; }

c_Int32 carca_archiveSave_objectCount(const carca_archiveSave* archive, uint32_t* count) {
    if (archive == nullptr || count == nullptr) return carcaResultNullArgument;
    *count = archive->count;
    return 0;
}

c_Int32 carca_archiveSave_appendObject(carca_archiveSave* archive, carca_archiveObjectSave* object) {
    if (archive == nullptr || object == nullptr) return carcaResultNullArgument;
    if (archive->committed) return carcaResultBoundSave;
    if (object->vector.size < 0) return carcaResultObjectTooLarge;
    if (archive->count == maximumObjectCount) return carcaResultTooManyObjects;
    const c_Int32 result = archive->bound ? streamObject(archive, object) : keepObject(archive, object);
    if (result < 0) return result;
    ++archive->count;
    return 0;
}

c_Int32 carca_archiveSave_writeFile(const carca_archiveSave* archive, const char* path) {
    if (archive == nullptr || path == nullptr) return carcaResultNullArgument;
    if (archive->bound) return carcaResultBoundSave;
    PendingFile file;
    c_Int32 result = file.begin(path);
    if (result >= 0) result = writeArchive(file, archive->frames, archive->framesSize, archive->count);
    if (result >= 0) result = file.commit();
    return result;  // the file's destructor drops what a failure left
}

c_Int32 carca_archiveSave_createFile(const char* path, carca_archiveSave** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (path == nullptr) return carcaResultNullArgument;
    auto* save = new (std::nothrow) carca_archiveSave;
    if (save == nullptr) return carcaResultOutOfMemory;
    save->bound = true;
    c_Int32 result = save->file.begin(path);
    // The header's object count is written now as 0 and set at the commit.
    if (result >= 0) result = writeHeader(save->file, 0);
    if (result < 0) {
        ErrnoKeeper keep;
        delete save;
        return result;
    }
    *archive = save;
    return 0;
}

c_Int32 carca_archiveSave_commitFile(carca_archiveSave* archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    if (!archive->bound || archive->committed) return carcaResultBoundSave;
    archive->committed = true;
    c_Int32 result = archive->failure;
    if (result < 0) errno = archive->failureErrno;
    c_UInt8 header[archiveHeaderSize];
    encodeHeader(archive->count, header);
    if (result >= 0) result = archive->file.writeAt(0, header, sizeof header);
    if (result >= 0) result = archive->file.commit();
    archive->file.abandon();
    return result;
}

c_Int32 carca_archiveSave_toBuffer(const carca_archiveSave* archive, void* bytes, uint64_t* size) {
    if (archive == nullptr || bytes == nullptr || size == nullptr) return carcaResultNullArgument;
    if (archive->bound) return carcaResultBoundSave;
    *size = 0;
    // Below 2^63 by the growth of the frames.
    const std::uint64_t fileSize = archiveHeaderSize + archive->framesSize;
    const c_Int32 allocated = csys_memory_alloc_internal(static_cast<std::int64_t>(fileSize), bytes);
    if (allocated < 0) return allocated == csysResultNullArgument ? carcaResultNullArgument : carcaResultOutOfMemory;
    c_UInt8* out = nullptr;
    std::memcpy(&out, bytes, sizeof out);
    BlockSink sink(out);
    (void)writeArchive(sink, archive->frames, archive->framesSize, archive->count);  // a block never fails
    *size = fileSize;
    return 0;
}

// ---- archive loads ----------------------------------------------------------

c_Int32 carca_archive_diagnose(const void* bytes, uint64_t size, uint32_t* objectIndex, uint64_t* offset) {
    if (bytes == nullptr && size > 0) return carcaResultNullArgument;
    ArchiveBytes source;
    source.useMemory(static_cast<const c_UInt8*>(bytes), size);
    const Diagnosis diagnosis = examine(source);
    if (objectIndex != nullptr) *objectIndex = diagnosis.objectIndex;
    if (offset != nullptr) *offset = diagnosis.offset;
    return diagnosis.result;
}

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
    auto* load = new (std::nothrow) carca_archiveLoad;
    if (load == nullptr) return carcaResultOutOfMemory;
    std::memcpy(copy.get(), bytes, static_cast<std::size_t>(size));
    load->bytes.useMemory(std::move(copy), size);
    return openChecked(load, archive);
}

c_Int32 carca_archiveLoad_openFile(const char* path, carca_archiveLoad** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (path == nullptr) return carcaResultNullArgument;
    carca_archiveLoad* load = nullptr;
    const c_Int32 result = makeOverFile(path, &load);
    if (result < 0) return result;
    return openChecked(load, archive);
}

void carca_archiveLoad_destroy(carca_archiveLoad* archive) { delete archive; }

c_Int32 carca_archiveLoad_remainingObjects(const carca_archiveLoad* archive, uint32_t* count) {
    if (archive == nullptr || count == nullptr) return carcaResultNullArgument;
    *count = archive->count - archive->taken;
    return 0;
}

c_Int32 carca_archiveLoad_nextObjectOffset(const carca_archiveLoad* archive, uint64_t* offset) {
    if (archive == nullptr || offset == nullptr) return carcaResultNullArgument;
    if (archive->stream) {
        *offset = streamNextObjectOffset(*archive);
        return 0;
    }
    *offset = archive->taken == archive->count ? archive->bytes.size() : archive->nextFrame + objectFrameHeaderSize;
    return 0;
}

c_Int32 carca_archiveLoad_popFrontArchiveObjectLoad(carca_archiveLoad* archive, carca_archiveObjectLoad* object) {
    return popFrontObject(archive, object);
}
