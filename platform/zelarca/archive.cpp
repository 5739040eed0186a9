// Archives: the archive save, the archive file format, and the archive load.
//
// An archive file is checked whole before any object is handed out, so that
// a truncated, corrupt or foreign file is refused up front rather than half
// way through a load. Writing goes through a temporary file in the target's
// folder that is flushed to disk and renamed over the target, so the target
// holds either its old content or the whole new archive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "internal.hpp"

// An archive save owns the byte vectors of its objects, in order.
struct carca_archiveSave {
    cstd_vector8* objects;
    std::uint64_t capacity;
    std::uint32_t count;
    char* boundPath;  // set by carca_archiveSave_createFile
    bool committed;
};

// An archive load owns a checked copy of the file's bytes; objects are taken
// out from the front, each into a block of its own.
struct carca_archiveLoad {
    c_UInt8* bytes;
    std::uint64_t size;
    std::uint32_t count;
    std::uint32_t taken;
    std::uint64_t nextFrame;  // offset of the next object's frame in `bytes`
};

namespace zelarca {

std::uint64_t headerChecksum(const c_UInt8* header) { return XXH3_64bits(header, archiveHeaderChecksumOffset); }

// The seed binds the checksum to the object's length and its place in the
// archive, so that a corrupt length, or objects swapped or repeated, fail the
// check as surely as corrupt bytes do.
std::uint64_t objectChecksum(const c_UInt8* bytes, std::uint32_t length, std::uint32_t objectIndex) {
    const std::uint64_t seed = (static_cast<std::uint64_t>(objectIndex) << 32) | length;
    return XXH3_64bits_withSeed(length == 0 ? nullptr : bytes, length, seed);
}

namespace {

constexpr std::uint32_t maximumObjectCount = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t writeBufferSize = 64 * 1024;

struct Diagnosis {
    c_Int32 result;
    std::uint32_t objectIndex;
    std::uint64_t offset;
    std::uint32_t count;
};

// Checks an archive file's bytes in file order and stops at the first
// problem. Every size comparison is made on what remains, so that no length
// read from the file can overflow an offset.
Diagnosis examine(const c_UInt8* bytes, std::uint64_t size) {
    const std::uint64_t magicAvailable = size < sizeof archiveMagic ? size : sizeof archiveMagic;
    for (std::uint64_t i = 0; i < magicAvailable; ++i)
        if (bytes[i] != archiveMagic[i]) return {carcaResultNotAnArchive, 0, 0, 0};
    if (size < archiveCountOffset) return {carcaResultTruncated, 0, 0, 0};
    if (load32(bytes + archiveVersionOffset) != archiveFormatVersion)
        return {carcaResultUnsupportedVersion, 0, archiveVersionOffset, 0};
    if (size < archiveHeaderSize) return {carcaResultTruncated, 0, 0, 0};
    if (headerChecksum(bytes) != load64(bytes + archiveHeaderChecksumOffset))
        return {carcaResultChecksumMismatch, 0, 0, 0};
    const std::uint32_t count = load32(bytes + archiveCountOffset);
    std::uint64_t frame = archiveHeaderSize;
    for (std::uint32_t index = 0; index < count; ++index) {
        if (size - frame < objectFrameHeaderSize) return {carcaResultTruncated, index, frame, count};
        const std::uint32_t length = load32(bytes + frame);
        if (length > objectSizeLimit) return {carcaResultObjectTooLarge, index, frame, count};
        if (size - frame - objectFrameHeaderSize < length) return {carcaResultTruncated, index, frame, count};
        const c_UInt8* objectBytes = bytes + frame + objectFrameHeaderSize;
        if (objectChecksum(objectBytes, length, index) != load64(bytes + frame + 4))
            return {carcaResultChecksumMismatch, index, frame, count};
        frame += objectFrameHeaderSize + length;
    }
    if (frame != size) return {carcaResultTrailingBytes, count, frame, count};
    return {0, count, size, count};
}

std::uint64_t archiveFileSize(const carca_archiveSave* archive) {
    std::uint64_t size = archiveHeaderSize;
    for (std::uint32_t i = 0; i < archive->count; ++i)
        size += objectFrameHeaderSize + static_cast<std::uint32_t>(archive->objects[i].size);
    return size;
}

void encodeHeader(const carca_archiveSave* archive, c_UInt8 (&header)[archiveHeaderSize]) {
    std::memcpy(header, archiveMagic, sizeof archiveMagic);
    store32(header + archiveVersionOffset, archiveFormatVersion);
    store32(header + archiveCountOffset, archive->count);
    store64(header + archiveHeaderChecksumOffset, headerChecksum(header));
}

void encodeFrameHeader(const cstd_vector8& object, std::uint32_t index, c_UInt8 (&frame)[objectFrameHeaderSize]) {
    const std::uint32_t length = static_cast<std::uint32_t>(object.size);
    store32(frame, length);
    store64(frame + 4, objectChecksum(object.begin, length, index));
}

// Writes the archive file's bytes, in order, through `sink(bytes, count)`,
// which returns false to stop.
template <class Sink>
bool serialise(const carca_archiveSave* archive, Sink&& sink) {
    c_UInt8 header[archiveHeaderSize];
    encodeHeader(archive, header);
    if (!sink(header, sizeof header)) return false;
    for (std::uint32_t i = 0; i < archive->count; ++i) {
        const cstd_vector8& object = archive->objects[i];
        c_UInt8 frame[objectFrameHeaderSize];
        encodeFrameHeader(object, i, frame);
        if (!sink(frame, sizeof frame)) return false;
        if (object.size > 0 && !sink(object.begin, static_cast<std::uint32_t>(object.size))) return false;
    }
    return true;
}

// ---- files ------------------------------------------------------------------

// Keeps errno across cleanup steps, so that a caller sees the reason of the
// failure and not that of an unlink or close made after it.
class ErrnoKeeper {
public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int saved_;
};

bool writeAll(int fd, const c_UInt8* bytes, std::uint64_t count) {
    while (count > 0) {
        const std::size_t chunk = count > (1u << 30) ? (1u << 30) : static_cast<std::size_t>(count);
        const ssize_t written = ::write(fd, bytes, chunk);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes += written;
        count -= static_cast<std::uint64_t>(written);
    }
    return true;
}

// Gathers small pieces into large writes; pieces as large as the buffer go
// straight to the file.
class BufferedWriter {
public:
    BufferedWriter(int fd, c_UInt8* buffer) : fd_(fd), buffer_(buffer) {}

    bool write(const c_UInt8* bytes, std::uint64_t count) {
        if (count > writeBufferSize - used_) {
            if (!flush()) return false;
            if (count >= writeBufferSize) return writeAll(fd_, bytes, count);
        }
        std::memcpy(buffer_ + used_, bytes, static_cast<std::size_t>(count));
        used_ += static_cast<std::size_t>(count);
        return true;
    }

    bool flush() {
        const bool written = writeAll(fd_, buffer_, used_);
        used_ = 0;
        return written;
    }

private:
    int fd_;
    c_UInt8* buffer_;
    std::size_t used_ = 0;
};

// The process's file mode creation mask, read without changing it (umask(2)
// can only be read by setting it, which would race with other threads).
mode_t currentUmask() {
    mode_t mask = 022;
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return mask;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned int value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// The mode the archive file gets: the old target's, or that of a file newly
// made by open(2) (mkstemp makes its file 0600, which would be a surprise).
mode_t targetMode(const char* path) {
    struct stat target;
    if (::stat(path, &target) == 0 && S_ISREG(target.st_mode)) return target.st_mode & 07777;
    return 0666 & ~currentUmask();
}

void syncFolder(const char* temporaryPath, std::size_t folderLength) {
    char* folder = static_cast<char*>(std::malloc(folderLength + 2));
    if (folder == nullptr) return;
    if (folderLength == 0) {
        folder[0] = '.';
        folder[1] = '\0';
    } else {
        std::memcpy(folder, temporaryPath, folderLength);
        folder[folderLength] = '\0';
    }
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::free(folder);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

c_Int32 writeArchiveFile(const carca_archiveSave* archive, const char* path) {
    const std::size_t pathLength = std::strlen(path);
    if (pathLength == 0 || path[pathLength - 1] == '/') {
        errno = EISDIR;
        return carcaResultIo;
    }
    const char* lastSlash = std::strrchr(path, '/');
    // The folder part keeps its slash ("dir/"), or is empty for a bare name.
    const std::size_t folderLength = lastSlash == nullptr ? 0 : static_cast<std::size_t>(lastSlash - path) + 1;
    static constexpr char temporaryName[] = ".zelarca-XXXXXX";
    char* temporaryPath = static_cast<char*>(std::malloc(folderLength + sizeof temporaryName));
    c_UInt8* buffer = static_cast<c_UInt8*>(std::malloc(writeBufferSize));
    if (temporaryPath == nullptr || buffer == nullptr) {
        std::free(temporaryPath);
        std::free(buffer);
        return carcaResultOutOfMemory;
    }
    std::memcpy(temporaryPath, path, folderLength);
    std::memcpy(temporaryPath + folderLength, temporaryName, sizeof temporaryName);

    c_Int32 result = 0;
    const int fd = ::mkostemp(temporaryPath, O_CLOEXEC);
    if (fd < 0) {
        result = carcaResultIo;
    } else {
        BufferedWriter writer(fd, buffer);
        bool written = ::fchmod(fd, targetMode(path)) == 0 &&
                       serialise(archive, [&](const c_UInt8* bytes, std::uint64_t count) {
                           return writer.write(bytes, count);
                       }) &&
                       writer.flush() && ::fsync(fd) == 0;
        if (!written) {
            ErrnoKeeper keep;
            ::close(fd);
        } else {
            written = ::close(fd) == 0 && ::rename(temporaryPath, path) == 0;
        }
        if (written) {
            // The rename is made durable too; the archive is in place by now,
            // so a failure here is not reported.
            syncFolder(temporaryPath, folderLength);
        } else {
            ErrnoKeeper keep;
            ::unlink(temporaryPath);
            result = carcaResultIo;
        }
    }
    std::free(buffer);
    std::free(temporaryPath);
    return result;
}

// Reads a whole file into a new malloc'ed buffer.
c_Int32 readWholeFile(const char* path, c_UInt8** bytes, std::uint64_t* size) {
    *bytes = nullptr;
    *size = 0;
    int fd = -1;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return carcaResultIo;
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ErrnoKeeper keep;
        ::close(fd);
        return carcaResultIo;
    }
    if (S_ISDIR(status.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return carcaResultIo;
    }
    // A regular file's size is known, but it is read up to its end all the
    // same; one byte more than the size lets the first pass see that end.
    std::uint64_t capacity = S_ISREG(status.st_mode) && status.st_size > 0
                                 ? static_cast<std::uint64_t>(status.st_size) + 1
                                 : 64 * 1024;
    std::uint64_t used = 0;
    c_UInt8* buffer = nullptr;
    c_Int32 result = 0;
    for (;;) {
        if (used == capacity || buffer == nullptr) {
            if (buffer != nullptr) capacity *= 2;
            if (capacity > std::numeric_limits<std::size_t>::max()) {
                result = carcaResultOutOfMemory;
                break;
            }
            void* grown = std::realloc(buffer, static_cast<std::size_t>(capacity));
            if (grown == nullptr) {
                result = carcaResultOutOfMemory;
                break;
            }
            buffer = static_cast<c_UInt8*>(grown);
        }
        const std::uint64_t room = capacity - used;
        const std::size_t chunk = room > (1u << 30) ? (1u << 30) : static_cast<std::size_t>(room);
        const ssize_t got = ::read(fd, buffer + used, chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            result = carcaResultIo;
            break;
        }
        if (got == 0) break;
        used += static_cast<std::uint64_t>(got);
    }
    {
        ErrnoKeeper keep;
        ::close(fd);
    }
    if (result < 0) {
        std::free(buffer);
        return result;
    }
    *bytes = buffer;
    *size = used;
    return 0;
}

// Makes an archive load over checked bytes, taking them over.
c_Int32 adoptCheckedBytes(c_UInt8* bytes, std::uint64_t size, std::uint32_t count, carca_archiveLoad** archive) {
    auto* load = static_cast<carca_archiveLoad*>(std::malloc(sizeof(carca_archiveLoad)));
    if (load == nullptr) return carcaResultOutOfMemory;
    load->bytes = bytes;
    load->size = size;
    load->count = count;
    load->taken = 0;
    load->nextFrame = archiveHeaderSize;
    *archive = load;
    return 0;
}

}  // namespace

c_Int32 popFrontObject(carca_archiveLoad* archive, carca_archiveObjectLoad* object) {
    if (archive == nullptr || object == nullptr) return carcaResultNullArgument;
    if (archive->taken == archive->count) return carcaResultNoMoreObjects;
    // The bytes were checked when the archive was opened.
    const std::uint32_t length = load32(archive->bytes + archive->nextFrame);
    c_UInt8* objectBytes = nullptr;
    if (length > 0) {
        objectBytes = static_cast<c_UInt8*>(std::malloc(length));
        if (objectBytes == nullptr) return carcaResultOutOfMemory;
        std::memcpy(objectBytes, archive->bytes + archive->nextFrame + objectFrameHeaderSize, length);
    }
    std::free(object->bytes);
    object->bytes = objectBytes;
    object->size = length;
    object->readPosition = 0;
    archive->nextFrame += objectFrameHeaderSize + length;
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
    for (std::uint32_t i = 0; i < archive->count; ++i) cstd_vector8_release(&archive->objects[i]);
    std::free(archive->objects);
    std::free(archive->boundPath);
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
    ++archive->count;
    object->vector.begin = nullptr;
    object->vector.size = 0;
    object->vector.capacity = 0;
    return 0;
}

ZELARCA_EXPORT c_Int32 carca_archiveSave_writeFile(const carca_archiveSave* archive, const char* path) {
    if (archive == nullptr || path == nullptr) return carcaResultNullArgument;
    if (archive->boundPath != nullptr) return carcaResultBoundSave;
    return writeArchiveFile(archive, path);
}

// A first form of the bound save: the objects are kept in memory and written
// whole at the commit.
ZELARCA_EXPORT c_Int32 carca_archiveSave_createFile(const char* path, carca_archiveSave** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (path == nullptr) return carcaResultNullArgument;
    char* boundPath = strdup(path);
    if (boundPath == nullptr) return carcaResultOutOfMemory;
    const c_Int32 result = carca_archiveSave_create(archive);
    if (result < 0) {
        std::free(boundPath);
        return result;
    }
    (*archive)->boundPath = boundPath;
    return 0;
}

ZELARCA_EXPORT c_Int32 carca_archiveSave_commitFile(carca_archiveSave* archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    if (archive->boundPath == nullptr || archive->committed) return carcaResultBoundSave;
    archive->committed = true;
    return writeArchiveFile(archive, archive->boundPath);
}

ZELARCA_EXPORT c_Int32 carca_archiveSave_toBuffer(const carca_archiveSave* archive, void* bytes, uint64_t* size) {
    if (archive == nullptr || bytes == nullptr || size == nullptr) return carcaResultNullArgument;
    if (archive->boundPath != nullptr) return carcaResultBoundSave;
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
    c_UInt8* cursor = out;
    serialise(archive, [&](const c_UInt8* piece, std::uint64_t count) {
        std::memcpy(cursor, piece, static_cast<std::size_t>(count));
        cursor += count;
        return true;
    });
    *size = fileSize;
    return 0;
}

// ---- archive loads ----------------------------------------------------------

ZELARCA_EXPORT c_Int32 carca_archive_diagnose(const void* bytes, uint64_t size, uint32_t* objectIndex,
                                              uint64_t* offset) {
    if (bytes == nullptr && size > 0) return carcaResultNullArgument;
    const Diagnosis diagnosis = examine(static_cast<const c_UInt8*>(bytes), size);
    if (objectIndex != nullptr) *objectIndex = diagnosis.objectIndex;
    if (offset != nullptr) *offset = diagnosis.offset;
    return diagnosis.result;
}

ZELARCA_EXPORT c_Int32 carca_archiveLoad_openBuffer(const void* bytes, uint64_t size, carca_archiveLoad** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (bytes == nullptr && size > 0) return carcaResultNullArgument;
    const Diagnosis diagnosis = examine(static_cast<const c_UInt8*>(bytes), size);
    if (diagnosis.result < 0) return diagnosis.result;
    if (size > std::numeric_limits<std::size_t>::max()) return carcaResultOutOfMemory;
    auto* copy = static_cast<c_UInt8*>(std::malloc(static_cast<std::size_t>(size)));
    if (copy == nullptr) return carcaResultOutOfMemory;
    std::memcpy(copy, bytes, static_cast<std::size_t>(size));
    const c_Int32 result = adoptCheckedBytes(copy, size, diagnosis.count, archive);
    if (result < 0) std::free(copy);
    return result;
}

ZELARCA_EXPORT c_Int32 carca_archiveLoad_openFile(const char* path, carca_archiveLoad** archive) {
    if (archive == nullptr) return carcaResultNullArgument;
    *archive = nullptr;
    if (path == nullptr) return carcaResultNullArgument;
    c_UInt8* bytes = nullptr;
    std::uint64_t size = 0;
    c_Int32 result = readWholeFile(path, &bytes, &size);
    if (result < 0) return result;
    const Diagnosis diagnosis = examine(bytes, size);
    result = diagnosis.result;
    if (result >= 0) result = adoptCheckedBytes(bytes, size, diagnosis.count, archive);
    if (result < 0) std::free(bytes);
    return result;
}

ZELARCA_EXPORT void carca_archiveLoad_destroy(carca_archiveLoad* archive) {
    if (archive == nullptr) return;
    std::free(archive->bytes);
    std::free(archive);
}

ZELARCA_EXPORT c_Int32 carca_archiveLoad_remainingObjects(const carca_archiveLoad* archive, uint32_t* count) {
    if (archive == nullptr || count == nullptr) return carcaResultNullArgument;
    *count = archive->count - archive->taken;
    return 0;
}

ZELARCA_EXPORT c_Int32 carca_archiveLoad_nextObjectOffset(const carca_archiveLoad* archive, uint64_t* offset) {
    if (archive == nullptr || offset == nullptr) return carcaResultNullArgument;
    *offset = archive->taken == archive->count ? archive->size : archive->nextFrame + objectFrameHeaderSize;
    return 0;
}

ZELARCA_EXPORT c_Int32 carca_archiveLoad_popFrontArchiveObjectLoad(carca_archiveLoad* archive,
                                                                   carca_archiveObjectLoad* object) {
    return popFrontObject(archive, object);
}
