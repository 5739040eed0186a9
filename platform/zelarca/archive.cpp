// Archives: the archive save, in memory or bound to a file, and the archive
// load, over a buffer or a file.
//
// An archive is checked whole before any object is handed out, so that a
// truncated, corrupt or foreign file is refused up front rather than half
// way through a load; a file is checked streamed through a bounded window
// and each object is read again, and its checksum checked again, when it is
// taken, so that a file changed meanwhile gives a clear code. Writing goes
// through PendingFile (files.hpp): the target holds either its old content or
// the whole new archive.
#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "archive.hpp"
#include "files.hpp"
#include "format.hpp"
#include "internal.hpp"
#include "stream.hpp"

namespace zelarca {
namespace {

std::uint32_t objectLength(const cstd_vector8& object) { return static_cast<std::uint32_t>(object.size); }

// Writes one object's frame: its header, then its bytes.
c_Int32 writeFrame(PendingFile& file, const cstd_vector8& object, std::uint32_t index) {
    c_UInt8 frame[objectFrameHeaderSize];
    encodeFrameHeader(object.begin, objectLength(object), index, frame);
    c_Int32 result = file.write(frame, sizeof frame);
    if (result >= 0 && object.size > 0) result = file.write(object.begin, objectLength(object));
    return result;
}

c_Int32 writeArchiveFile(const carca_archiveSave* archive, const char* path) {
    PendingFile file;
    c_Int32 result = file.begin(path);
    if (result < 0) return result;
    c_UInt8 header[archiveHeaderSize];
    encodeHeader(archive->count, header);
    result = file.write(header, sizeof header);
    for (std::uint32_t i = 0; result >= 0 && i < archive->count; ++i) result = writeFrame(file, archive->objects[i], i);
    if (result >= 0) result = file.commit();
    return result;  // the file's destructor drops what a failure left
}

std::uint64_t archiveFileSize(const carca_archiveSave* archive) {
    std::uint64_t size = archiveHeaderSize;
    for (std::uint32_t i = 0; i < archive->count; ++i) size += objectFrameHeaderSize + objectLength(archive->objects[i]);
    return size;
}

c_Int32 keepObject(carca_archiveSave* archive, carca_archiveObjectSave* object) {
    if (archive->count == archive->capacity) {
        std::uint64_t capacity = archive->capacity < 16 ? 16 : archive->capacity * 2;
        if (capacity > maximumObjectCount) capacity = maximumObjectCount;
        if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(cstd_vector8)) return carcaResultOutOfMemory;
        void* grown = std::realloc(archive->objects, static_cast<std::size_t>(capacity) * sizeof(cstd_vector8));
        if (grown == nullptr) return carcaResultOutOfMemory;
        archive->objects = static_cast<cstd_vector8*>(grown);
        archive->capacity = capacity;
    }
    // The bytes change hands; the object save is left empty.
    archive->objects[archive->count] = object->vector;
    object->vector.begin = nullptr;
    object->vector.size = 0;
    object->vector.capacity = 0;
    return 0;
}

c_Int32 streamObject(carca_archiveSave* archive, carca_archiveObjectSave* object) {
    if (archive->failure < 0) {
        errno = archive->failureErrno;
        return archive->failure;
    }
    const c_Int32 result = writeFrame(*archive->file, object->vector, archive->count);
    if (result < 0) {
        archive->failure = result;
        archive->failureErrno = errno;
        return result;
    }
    cstd_vector8_release(&object->vector);
    return 0;
}

// An object about to be taken: where its bytes lie in the archive, and what
// their checksum must be when they come from a file.
struct ObjectCheck {
    std::uint64_t offset;
    std::uint32_t length;
    std::uint32_t index;
    std::uint64_t expected;
};

bool changedSinceOpening(const ArchiveBytes& bytes, const ObjectCheck& check, const c_UInt8* objectBytes) {
    return bytes.fromFile() && objectChecksum(objectBytes, check.length, check.index) != check.expected;
}

// A block for `length` bytes: the object load's own when it is large enough
// and not far larger, so that objects taken one after another into the same
// object load cost no allocation; else a new one. Null when memory ran out.
c_UInt8* blockFor(const carca_archiveObjectLoad* object, std::uint32_t length) {
    if (object->bytes != nullptr) {
        const std::size_t capacity = malloc_usable_size(object->bytes);
        if (capacity >= length && capacity - length <= fileBufferSize) return object->bytes;
    }
    return static_cast<c_UInt8*>(std::malloc(length));
}

// An object that fits the window is checked where it lies, so that the
// object load's bytes are written only once the object is known good: a
// failure leaves them as they were, also when their block is reused.
c_Int32 takeFromWindow(ArchiveBytes& bytes, const ObjectCheck& check, const carca_archiveObjectLoad* object,
                       c_UInt8** objectBytes) {
    c_Int32 result = 0;
    const c_UInt8* inWindow = bytes.view(check.offset, check.length, &result);
    if (inWindow == nullptr) return result;
    if (changedSinceOpening(bytes, check, inWindow)) return carcaResultFileChanged;
    c_UInt8* block = blockFor(object, check.length);
    if (block == nullptr) return carcaResultOutOfMemory;
    std::memcpy(block, inWindow, check.length);
    *objectBytes = block;
    return 0;
}

// A larger object is read into a new block of its own and checked there.
c_Int32 takeLarge(ArchiveBytes& bytes, const ObjectCheck& check, c_UInt8** objectBytes) {
    auto* block = static_cast<c_UInt8*>(std::malloc(check.length));
    if (block == nullptr) return carcaResultOutOfMemory;
    c_Int32 result = bytes.copy(block, check.offset, check.length);
    if (result >= 0 && changedSinceOpening(bytes, check, block)) result = carcaResultFileChanged;
    if (result < 0) {
        ErrnoKeeper keep;
        std::free(block);
        return result;
    }
    *objectBytes = block;
    return 0;
}

// Makes an archive load and checks its bytes; on success *archive owns it.
c_Int32 openChecked(carca_archiveLoad* load, carca_archiveLoad** archive) {
    const Diagnosis diagnosis = examine(load->bytes);
    if (diagnosis.result < 0) {
        delete load;
        return diagnosis.result;
    }
    load->count = diagnosis.count;
    load->bytes.forgetWindow();
    *archive = load;
    return 0;
}

}  // namespace

c_Int32 popFrontObject(carca_archiveLoad* archive, carca_archiveObjectLoad* object) {
    if (archive == nullptr || object == nullptr) return carcaResultNullArgument;
    if (archive->stream) return popFrontStream(*archive, object);
    if (archive->taken == archive->count) return carcaResultNoMoreObjects;
    ArchiveBytes& bytes = archive->bytes;
    const std::uint64_t frame = archive->nextFrame;
    // The bytes were checked when the archive was opened; a file that no
    // longer agrees has been changed since (a frame rewritten with another
    // length can move the next frame anywhere).
    if (bytes.size() - frame < objectFrameHeaderSize) return carcaResultFileChanged;
    c_Int32 result = 0;
    const c_UInt8* frameHeader = bytes.view(frame, objectFrameHeaderSize, &result);
    if (frameHeader == nullptr) return result;
    const std::uint32_t length = load32(frameHeader);
    const std::uint64_t expected = load64(frameHeader + 4);
    if (length > objectSizeLimit || bytes.size() - frame - objectFrameHeaderSize < length)
        return carcaResultFileChanged;
    const ObjectCheck check{frame + objectFrameHeaderSize, length, archive->taken, expected};
    c_UInt8* objectBytes = nullptr;
    if (length > 0) {
        result = length <= fileBufferSize ? takeFromWindow(bytes, check, object, &objectBytes)
                                          : takeLarge(bytes, check, &objectBytes);
    }
    if (result < 0) return result;
    if (objectBytes != object->bytes) std::free(object->bytes);
    object->bytes = objectBytes;
    object->size = length;
    object->readPosition = 0;
    archive->nextFrame = frame + objectFrameHeaderSize + length;
    ++archive->taken;
    return 0;
}

}  // namespace zelarca

using namespace zelarca;

// ---- archive saves ----------------------------------------------------------

ZELARCA_EXPORT c_Int32 carca_archiveSave_create(carca_archiveSave** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    auto* save = static_cast<carca_archiveSave*>(std::calloc(1, sizeof(carca_archiveSave)));
    if (save == nullptr) return carcaResultOutOfMemory;
    *archive = save;
    return 0;
}

ZELARCA_EXPORT void carca_archiveSave_destroy(carca_archiveSave* archive) {
    if (archive == nullptr) return;
    for (std::uint32_t i = 0; i < archive->count && !archive->bound; ++i) cstd_vector8_release(&archive->objects[i]);
    std::free(archive->objects);
    delete archive->file;
    std::free(archive);
}

ZELARCA_EXPORT c_Int32 carca_archiveSave_objectCount(const carca_archiveSave* archive, uint32_t* count) {
    if (archive == nullptr || count == nullptr) return carcaResultNullArgument;
    *count = archive->count;
    return 0;
}

ZELARCA_EXPORT c_Int32 carca_archiveSave_appendObject(carca_archiveSave* archive, carca_archiveObjectSave* object) {
    if (archive == nullptr || object == nullptr) return carcaResultNullArgument;
    if (archive->committed) return carcaResultBoundSave;
    if (object->vector.size < 0) return carcaResultObjectTooLarge;
    if (archive->count == maximumObjectCount) return carcaResultTooManyObjects;
    const c_Int32 result = archive->bound ? streamObject(archive, object) : keepObject(archive, object);
    if (result < 0) return result;
    ++archive->count;
    return 0;
}

ZELARCA_EXPORT c_Int32 carca_archiveSave_writeFile(const carca_archiveSave* archive, const char* path) {
    if (archive == nullptr || path == nullptr) return carcaResultNullArgument;
    if (archive->bound) return carcaResultBoundSave;
    return writeArchiveFile(archive, path);
}

ZELARCA_EXPORT c_Int32 carca_archiveSave_createFile(const char* path, carca_archiveSave** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (path == nullptr) return carcaResultNullArgument;
    carca_archiveSave* save = nullptr;
    c_Int32 result = carca_archiveSave_create(&save);
    if (result < 0) return result;
    save->bound = true;
    save->file = new (std::nothrow) PendingFile;
    if (save->file == nullptr) result = carcaResultOutOfMemory;
    if (result >= 0) result = save->file->begin(path);
    // The header's object count is written now as 0 and set at the commit.
    c_UInt8 header[archiveHeaderSize];
    encodeHeader(0, header);
    if (result >= 0) result = save->file->write(header, sizeof header);
    if (result < 0) {
        ErrnoKeeper keep;
        carca_archiveSave_destroy(save);
        return result;
    }
    *archive = save;
    return 0;
}

ZELARCA_EXPORT c_Int32 carca_archiveSave_commitFile(carca_archiveSave* archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    if (!archive->bound || archive->committed) return carcaResultBoundSave;
    archive->committed = true;
    c_Int32 result = archive->failure;
    if (result < 0) errno = archive->failureErrno;
    c_UInt8 header[archiveHeaderSize];
    encodeHeader(archive->count, header);
    if (result >= 0) result = archive->file->writeAt(0, header, sizeof header);
    if (result >= 0) result = archive->file->commit();
    ErrnoKeeper keep;
    delete archive->file;
    archive->file = nullptr;
    return result;
}

ZELARCA_EXPORT c_Int32 carca_archiveSave_toBuffer(const carca_archiveSave* archive, void* bytes, uint64_t* size) {
    if (archive == nullptr || bytes == nullptr || size == nullptr) return carcaResultNullArgument;
    if (archive->bound) return carcaResultBoundSave;
    *size = 0;
    const std::uint64_t fileSize = archiveFileSize(archive);
    if (fileSize > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        const void* none = nullptr;
        std::memcpy(bytes, &none, sizeof none);
        return carcaResultOutOfMemory;
    }
    const c_Int32 allocated = csys_memory_alloc_internal(static_cast<std::int64_t>(fileSize), bytes);
    if (allocated < 0) return allocated == csysResultNullArgument ? carcaResultNullArgument : carcaResultOutOfMemory;
    c_UInt8* out = nullptr;
    std::memcpy(&out, bytes, sizeof out);
    c_UInt8 header[archiveHeaderSize];
    encodeHeader(archive->count, header);
    std::memcpy(out, header, sizeof header);
    out += sizeof header;
    for (std::uint32_t i = 0; i < archive->count; ++i) {
        const cstd_vector8& object = archive->objects[i];
        c_UInt8 frame[objectFrameHeaderSize];
        encodeFrameHeader(object.begin, objectLength(object), i, frame);
        std::memcpy(out, frame, sizeof frame);
        out += sizeof frame;
        if (object.size > 0) std::memcpy(out, object.begin, objectLength(object));
        out += objectLength(object);
    }
    *size = fileSize;
    return 0;
}

// ---- archive loads ----------------------------------------------------------

ZELARCA_EXPORT c_Int32 carca_archive_diagnose(const void* bytes, uint64_t size, uint32_t* objectIndex,
                                              uint64_t* offset) {
    if (bytes == nullptr && size > 0) return carcaResultNullArgument;
    ArchiveBytes source;
    source.useMemory(static_cast<const c_UInt8*>(bytes), size, false);
    const Diagnosis diagnosis = examine(source);
    if (objectIndex != nullptr) *objectIndex = diagnosis.objectIndex;
    if (offset != nullptr) *offset = diagnosis.offset;
    return diagnosis.result;
}

ZELARCA_EXPORT c_Int32 carca_archiveLoad_openBuffer(const void* bytes, uint64_t size, carca_archiveLoad** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (bytes == nullptr && size > 0) return carcaResultNullArgument;
    {
        // Checked before the copy is made, so that foreign bytes cost nothing.
        ArchiveBytes source;
        source.useMemory(static_cast<const c_UInt8*>(bytes), size, false);
        const c_Int32 checked = examine(source).result;
        if (checked < 0) return checked;
    }
    if (size > std::numeric_limits<std::size_t>::max()) return carcaResultOutOfMemory;
    auto* copy = static_cast<c_UInt8*>(std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size)));
    auto* load = new (std::nothrow) carca_archiveLoad;
    if (copy == nullptr || load == nullptr) {
        std::free(copy);
        delete load;
        return carcaResultOutOfMemory;
    }
    std::memcpy(copy, bytes, static_cast<std::size_t>(size));
    load->bytes.useMemory(copy, size, true);
    return openChecked(load, archive);
}

ZELARCA_EXPORT c_Int32 carca_archiveLoad_openFile(const char* path, carca_archiveLoad** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (path == nullptr) return carcaResultNullArgument;
    int fd = -1;
    std::uint64_t size = 0;
    c_Int32 result = openRegularFile(path, &fd, &size);
    if (result < 0) return result;
    auto* load = new (std::nothrow) carca_archiveLoad;
    if (load == nullptr) {
        fileOperations.close(fd);
        return carcaResultOutOfMemory;
    }
    result = load->bytes.useFile(fd, size);
    if (result < 0) {
        delete load;
        return result;
    }
    return openChecked(load, archive);
}

ZELARCA_EXPORT void carca_archiveLoad_destroy(carca_archiveLoad* archive) { delete archive; }

ZELARCA_EXPORT c_Int32 carca_archiveLoad_remainingObjects(const carca_archiveLoad* archive, uint32_t* count) {
    if (archive == nullptr || count == nullptr) return carcaResultNullArgument;
    *count = archive->count - archive->taken;
    return 0;
}

ZELARCA_EXPORT c_Int32 carca_archiveLoad_nextObjectOffset(const carca_archiveLoad* archive, uint64_t* offset) {
    if (archive == nullptr || offset == nullptr) return carcaResultNullArgument;
    if (archive->stream) {
        *offset = streamNextObjectOffset(*archive);
        return 0;
    }
    *offset = archive->taken == archive->count ? archive->bytes.size() : archive->nextFrame + objectFrameHeaderSize;
    return 0;
}

ZELARCA_EXPORT c_Int32 carca_archiveLoad_popFrontArchiveObjectLoad(carca_archiveLoad* archive,
                                                                   carca_archiveObjectLoad* object) {
    return popFrontObject(archive, object);
}
