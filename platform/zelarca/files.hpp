// POSIX file handling of the archive service: reading a regular file in
// checked pieces, and writing a file so that its path holds either its old
// content or the whole new one. Every system call goes through
// fileOperations, so that tests can record their order or make one fail.
// Nothing here knows the archive file format.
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

// Owns an open file descriptor and closes it, keeping errno, when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held, if any, keeping errno, and holds `fd`.
    void reset(int fd = -1);
    // Closes the descriptor held and tells how close went (0 or -1 with
    // errno), for the one close whose failure can mean lost data.
    int close();

private:
    int fd_ = -1;
};

// Exactly `count` bytes at `offset`: carcaResultIo with errno after a failed
// read, carcaResultFileChanged when the file ends before them.
c_Int32 readAt(int fd, c_UInt8* out, std::uint64_t offset, std::uint64_t count);

// Opens `path` for reading when it is a regular file, into *fd and *size.
// Any other kind (folder, FIFO, device, socket) is carcaResultNotRegularFile,
// found before the file is opened where possible, so that a FIFO cannot
// block and a device is not touched.
c_Int32 openRegularFile(const char* path, Descriptor* fd, std::uint64_t* size);

// The temporary file's name where unnamed files are missing, and the name an
// unnamed one is given before the rename: `.zelarca-` and six letters.
inline constexpr char temporaryPrefix[] = ".zelarca-";
inline constexpr std::size_t temporaryRandomLetters = 6;
inline constexpr std::size_t temporaryNameSize = sizeof temporaryPrefix + temporaryRandomLetters;  // with the NUL

// A file being written in place of `path`. The bytes go to a temporary file
// in the target's folder: an unnamed one (O_TMPFILE) where the file system
// has them, which vanishes with the process; elsewhere a `.zelarca-XXXXXX`
// file beside the target, made 0600 and given its final mode just before the
// rename, which a killed writer leaves behind. commit() syncs it and puts it
// in the target's place: an unnamed file for a target that does not exist
// is linked straight to the target's name; else it gets a `.zelarca-XXXXXX`
// name for the instant between linkat and rename. Then the folder is synced.
class PendingFile final : public ByteSink {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() { abandon(); }

    // Follows symbolic links at `path` to the file they name, refuses a
    // target that exists and is not a regular file before anything is
    // written, and makes the temporary file: with the old target's
    // permission bits when the process owns it (never set-user-ID, set-group-
    // ID or sticky), else with those open(2) gives under the umask, and with
    // the old target's group where the process may set it (else the group's
    // bits of a kept mode are dropped).
    c_Int32 begin(const char* path);
    // Appends, through a buffer of fileBufferSize bytes.
    c_Int32 write(const c_UInt8* bytes, std::uint64_t count) override;
    c_Int32 writeAt(std::uint64_t offset, const c_UInt8* bytes, std::uint64_t count);
    c_Int32 commit();
    // Drops the temporary file; `path` stays as it was.
    void abandon();

private:
    c_Int32 makeTemporary();
    c_Int32 keepGroup(gid_t group);
    int linkAs(const char* name);
    c_Int32 linkTemporary();
    c_Int32 flush();

    Descriptor folder_;
    Descriptor fd_;
    Block<char[]> name_;                      // the target's name in folder_
    char temporaryName_[temporaryNameSize] = {};  // the temporary file's name in folder_, while linked_
    bool linked_ = false;
    bool unnamed_ = false;        // an O_TMPFILE file, until it is linked
    bool targetExisted_ = false;  // when begin() ran
    bool setModeAtCommit_ = false;  // a named temporary file, made 0600
    mode_t finalMode_ = 0;
    Block<c_UInt8[]> buffer_;
    std::size_t used_ = 0;
};

}  // namespace zelarca

#endif
