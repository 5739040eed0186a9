// POSIX file handling of the archive service: reading a regular file in
// checked pieces, and writing a file so that its path holds either its old
// content or the whole new one. Every system call goes through
// fileOperations, so that tests can record their order or make one fail.
#ifndef ZELARCA_FILES_HPP
#define ZELARCA_FILES_HPP

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "internal.hpp"

namespace zelarca {

struct FileOperations {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*openat)(int folder, const char* name, int flags, mode_t mode);
    int (*stat)(const char* path, struct stat* status);
    int (*lstat)(const char* path, struct stat* status);
    int (*fstat)(int fd, struct stat* status);
    ssize_t (*readlink)(const char* path, char* target, std::size_t size);
    ssize_t (*write)(int fd, const void* bytes, std::size_t count);
    ssize_t (*pwrite)(int fd, const void* bytes, std::size_t count, off_t offset);
    ssize_t (*pread)(int fd, void* bytes, std::size_t count, off_t offset);
    int (*fsync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
    int (*unlinkat)(int folder, const char* name, int flags);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* bytes, std::size_t count);
    int (*fchown)(int fd, uid_t owner, gid_t group);
};

// The system's own calls; a test may replace entries and must put them back.
extern FileOperations fileOperations;

// Keeps errno across cleanup steps, so that a caller sees the reason of the
// failure and not that of an unlink or close made after it.
class ErrnoKeeper {
public:
    ErrnoKeeper();
    ~ErrnoKeeper();
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int saved_;
};

// Exactly `count` bytes at `offset`: carcaResultIo with errno after a failed
// read, carcaResultFileChanged when the file ends before them.
c_Int32 readAt(int fd, c_UInt8* out, std::uint64_t offset, std::uint64_t count);

// Opens `path` for reading when it is a regular file, into *fd and *size.
// Any other kind (folder, FIFO, device, socket) is carcaResultNotRegularFile,
// found before the file is opened where possible, so that a FIFO cannot
// block and a device is not touched.
c_Int32 openRegularFile(const char* path, int* fd, std::uint64_t* size);

// A file being written in place of `path`. The bytes go to a temporary file
// in the target's folder: an unnamed one (O_TMPFILE) where the file system
// has them, which vanishes with the process; elsewhere a `.zelarca-XXXXXX`
// file beside the target, which a killed writer leaves behind. commit()
// syncs it, gives it the target's name by rename and syncs the folder.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() { abandon(); }

    // Follows symbolic links at `path` to the file they name, refuses a
    // target that exists and is not a regular file before anything is
    // written, and makes the temporary file: with the old target's
    // permission bits when the process owns it (never set-user-ID, set-group-
    // ID or sticky), else with those open(2) gives under the umask.
    c_Int32 begin(const char* path);
    c_Int32 write(const c_UInt8* bytes, std::uint64_t count);
    c_Int32 writeAt(std::uint64_t offset, const c_UInt8* bytes, std::uint64_t count);
    c_Int32 commit();
    // Drops the temporary file; `path` stays as it was.
    void abandon();

private:
    c_Int32 flush();
    c_Int32 linkTemporary();

    int folder_ = -1;
    int fd_ = -1;
    char* name_ = nullptr;       // the target's name in folder_
    char* linkName_ = nullptr;   // the temporary file's name in folder_, once it has one
    bool linked_ = false;
    c_UInt8* buffer_ = nullptr;
    std::size_t used_ = 0;
};

}  // namespace zelarca

#endif
