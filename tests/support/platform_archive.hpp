// Archives for the tests of the archive service: the file format as the
// tests know it (tests/support/archive_format.hpp), archives built and
// drained through the service, and a child process to run a body in.
#ifndef ZELARMT_TESTS_SUPPORT_PLATFORM_ARCHIVE_HPP
#define ZELARMT_TESTS_SUPPORT_PLATFORM_ARCHIVE_HPP

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/platform.hpp"
#include "support/archive_format.hpp"
#include "zelarca.h"

namespace archive_test {

using namespace archive_format;
using platform_test::Bytes;

// The file the service must write for `objects`.
inline Bytes expectedFile(const std::vector<Bytes>& objects) { return archive_format::file(objects); }

// ---- archives through the service -------------------------------------------------

inline carca_archiveSave* makeArchive(const std::vector<Bytes>& objects) {
    carca_archiveSave* archive = nullptr;
    if (carca_archiveSave_create(&archive) < 0) return nullptr;
    for (const Bytes& bytes : objects) {
        carca_archiveObjectSave object;
        carca_archiveObjectSave_construct(&object);
        for (std::uint8_t byte : bytes) carca_archiveObjectSave_pushBack_c_UInt8(&object, &byte);
        carca_archiveSave_appendObject(archive, &object);
        carca_archiveObjectSave_destruct(&object);
    }
    return archive;
}

inline Bytes toBytes(const carca_archiveSave* archive) {
    c_UInt8* bytes = nullptr;
    std::uint64_t size = 0;
    if (carca_archiveSave_toBuffer(archive, &bytes, &size) < 0) return {};
    Bytes copy(bytes, bytes + size);
    csys_memory_free_internal(&bytes);
    return copy;
}

// Every object of an archive load, in order; empty on any failure.
inline std::vector<Bytes> drain(carca_archiveLoad* archive) {
    std::vector<Bytes> objects;
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    while (carca_archiveLoad_popFrontArchiveObjectLoad(archive, &object) >= 0) {
        objects.emplace_back(object.bytes, object.bytes + object.size);
    }
    carca_archiveObjectLoad_destruct(&object);
    return objects;
}

// Appends each of `objects` to `archive`, stopping at the first failure.
inline c_Int32 appendAll(carca_archiveSave* archive, const std::vector<Bytes>& objects) {
    c_Int32 result = 0;
    for (const Bytes& bytes : objects) {
        carca_archiveObjectSave object;
        carca_archiveObjectSave_construct(&object);
        for (std::uint8_t byte : bytes) carca_archiveObjectSave_pushBack_c_UInt8(&object, &byte);
        result = carca_archiveSave_appendObject(archive, &object);
        carca_archiveObjectSave_destruct(&object);
        if (result < 0) break;
    }
    return result;
}

// The two ways of writing an archive file: writeFile from a save in memory,
// and the save bound to the path.
enum class Writer { inMemory, bound };

inline c_Int32 writeWith(Writer writer, const std::string& path, const std::vector<Bytes>& content) {
    if (writer == Writer::inMemory) {
        carca_archiveSave* archive = makeArchive(content);
        const c_Int32 written = carca_archiveSave_writeFile(archive, path.c_str());
        carca_archiveSave_destroy(archive);
        return written;
    }
    carca_archiveSave* archive = nullptr;
    c_Int32 result = carca_archiveSave_createFile(path.c_str(), &archive);
    if (result >= 0) result = appendAll(archive, content);
    if (result >= 0) result = carca_archiveSave_commitFile(archive);
    carca_archiveSave_destroy(archive);
    return result;
}

// Runs `body` in a child process and returns its exit status, or -1.
template <class Body>
int inChild(Body body) {
    // Nothing buffered is left for the child to print a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Whether the file system of `folder` makes unnamed files (O_TMPFILE), which
// is what lets a writer killed part way leave nothing behind.
inline bool unnamedFilesIn(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace archive_test

#endif
