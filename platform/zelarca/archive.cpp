// Archives: the archive save, in memory or bound to a file, and the diagnosis
// of an archive's bytes (the archive load is load.cpp's).
//
// Every archive file is written by writeArchive (format.hpp) or, for a bound save, frame
// by frame through the same writer, to a PendingFile (files.hpp): the target
// holds either its old content or the whole new archive.
#include "archive.hpp"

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
c_Int32 keepObject(carca_archiveSave* archive, const cstd_vector8& object) {
    const std::uint64_t frameSize = objectFrameHeaderSize + static_cast<std::uint32_t>(object.size);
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
    (void)writeFrame(sink, object, archive->count);  // a block never fails
    archive->framesSize += frameSize;
    return 0;
}

c_Int32 streamObject(carca_archiveSave* archive, const cstd_vector8& object) {
    if (archive->failure < 0) {
        errno = archive->failureErrno;
        return archive->failure;
    }
    const c_Int32 result = writeFrame(archive->file, object, archive->count);
    if (result < 0) {
        archive->failure = result;
        archive->failureErrno = errno;
        return result;
    }
    return 0;
}

}  // namespace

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
    const c_Int32 result = archive->bound ? streamObject(archive, object->vector) : keepObject(archive, object->vector);
    if (result < 0) return result;
    keepObjectSaveBlock(&object->vector);
    ++archive->count;
    return 0;
}

c_Int32 carca_archiveSave_appendBytes(carca_archiveSave* archive, const c_UInt8* bytes, uint64_t count) {
    if (archive == nullptr || (bytes == nullptr && count > 0)) return carcaResultNullArgument;
    if (archive->committed) return carcaResultBoundSave;
    if (count > objectSizeLimit) return carcaResultObjectTooLarge;
    if (archive->count == maximumObjectCount) return carcaResultTooManyObjects;
    // A view of the caller's bytes, only read by the frame's writer.
    cstd_vector8 object{};
    object.begin = const_cast<c_UInt8*>(bytes);
    object.size = static_cast<c_Int32>(count);
    object.capacity = object.size;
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

// ---- the diagnosis of an archive in memory ----------------------------------

c_Int32 carca_archive_diagnose(const void* bytes, uint64_t size, uint32_t* objectIndex, uint64_t* offset) {
    if (bytes == nullptr && size > 0) return carcaResultNullArgument;
    ArchiveBytes source;
    source.useMemory(static_cast<const c_UInt8*>(bytes), size);
    const Diagnosis diagnosis = examine(source);
    if (objectIndex != nullptr) *objectIndex = diagnosis.objectIndex;
    if (offset != nullptr) *offset = diagnosis.offset;
    return diagnosis.result;
}
