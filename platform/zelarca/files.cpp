// POSIX file handling of the archive service (files.hpp).
//
// Writing: the target is resolved through its symbolic links and checked
// before a byte is written; the bytes go to an unnamed temporary file in the
// target's folder where the file system has them (O_TMPFILE), so that a
// process killed while writing leaves nothing behind; the commit syncs the
// file, gives it a name with linkat, renames that name over the target and
// syncs the folder, in this order. The kernel applies the umask: the file is
// created with 0666, as open(2) would make a new file.
#include "files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zelarca {

FileOperations fileOperations = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](int folder, const char* name, int flags, mode_t mode) { return ::openat(folder, name, flags, mode); },
    [](const char* path, struct stat* status) { return ::stat(path, status); },
    [](const char* path, struct stat* status) { return ::lstat(path, status); },
    [](int fd, struct stat* status) { return ::fstat(fd, status); },
    [](const char* path, char* target, std::size_t size) { return ::readlink(path, target, size); },
    [](int fd, const void* bytes, std::size_t count) { return ::write(fd, bytes, count); },
    [](int fd, const void* bytes, std::size_t count, off_t offset) { return ::pwrite(fd, bytes, count, offset); },
    [](int fd, void* bytes, std::size_t count, off_t offset) { return ::pread(fd, bytes, count, offset); },
    [](int fd) { return ::fsync(fd); },
    [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
    [](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
        return ::linkat(fromFolder, from, toFolder, to, flags);
    },
    [](int fromFolder, const char* from, int toFolder, const char* to) {
        return ::renameat(fromFolder, from, toFolder, to);
    },
    [](int folder, const char* name, int flags) { return ::unlinkat(folder, name, flags); },
    [](int fd) { return ::close(fd); },
    [](int fd, void* bytes, std::size_t count) { return ::read(fd, bytes, count); },
    [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); },
};

ErrnoKeeper::ErrnoKeeper() : saved_(errno) {}
ErrnoKeeper::~ErrnoKeeper() { errno = saved_; }

namespace {

// As many links as the kernel follows in one path lookup.
constexpr int symbolicLinkLimit = 40;
constexpr int temporaryNameAttempts = 100;
constexpr char temporaryPrefix[] = ".zelarca-";
constexpr std::size_t temporaryRandomLetters = 6;
constexpr std::size_t temporaryNameSize = sizeof temporaryPrefix + temporaryRandomLetters;  // with the NUL
// One read or write call moves at most this much, well below what any
// system takes in one call.
constexpr std::uint64_t largestSystemCall = std::uint64_t{1} << 30;

char* copyOf(const char* text, std::size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The length of the folder part of `path`, its last slash included; 0 for a
// bare name.
std::size_t folderLength(const char* path) {
    const char* lastSlash = std::strrchr(path, '/');
    return lastSlash == nullptr ? 0 : static_cast<std::size_t>(lastSlash - path) + 1;
}

// `path` with its symbolic links at the last component followed, as open(2)
// would follow them, into a new string. A path that names nothing is kept:
// the file will be made there.
c_Int32 followLinks(const char* path, char** resolved) {
    char* current = copyOf(path, std::strlen(path));
    char* target = static_cast<char*>(std::malloc(PATH_MAX + 1));
    c_Int32 result = current == nullptr || target == nullptr ? carcaResultOutOfMemory : 0;
    for (int hops = 0; result >= 0; ++hops) {
        struct stat status;
        if (fileOperations.lstat(current, &status) != 0) {
            if (errno != ENOENT) result = carcaResultIo;
            break;
        }
        if (!S_ISLNK(status.st_mode)) break;
        if (hops == symbolicLinkLimit) {
            errno = ELOOP;
            result = carcaResultIo;
            break;
        }
        const ssize_t length = fileOperations.readlink(current, target, PATH_MAX + 1);
        if (length < 0 || length > PATH_MAX) {
            if (length > PATH_MAX) errno = ENAMETOOLONG;
            result = carcaResultIo;
            break;
        }
        const std::size_t kept = target[0] == '/' ? 0 : folderLength(current);
        char* next = static_cast<char*>(std::malloc(kept + static_cast<std::size_t>(length) + 1));
        if (next == nullptr) {
            result = carcaResultOutOfMemory;
            break;
        }
        std::memcpy(next, current, kept);
        std::memcpy(next + kept, target, static_cast<std::size_t>(length));
        next[kept + static_cast<std::size_t>(length)] = '\0';
        std::free(current);
        current = next;
    }
    std::free(target);
    if (result < 0) {
        ErrnoKeeper keep;
        std::free(current);
        return result;
    }
    *resolved = current;
    return 0;
}

void randomTemporaryName(char (&name)[temporaryNameSize]) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char noise[temporaryRandomLetters] = {};
    if (::getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        // Without the kernel's randomness, the clock and the address of a
        // local still make collisions rare; openat(O_EXCL) makes them safe.
        const std::uint64_t mixed = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15u ^
                                    reinterpret_cast<std::uintptr_t>(&noise) ^ static_cast<std::uint64_t>(std::clock());
        for (std::size_t i = 0; i < sizeof noise; ++i) noise[i] ^= static_cast<unsigned char>(mixed >> (8 * i));
    }
    std::memcpy(name, temporaryPrefix, sizeof temporaryPrefix - 1);
    for (std::size_t i = 0; i < temporaryRandomLetters; ++i)
        name[sizeof temporaryPrefix - 1 + i] = letters[noise[i] % (sizeof letters - 1)];
    name[temporaryNameSize - 1] = '\0';
}

bool noUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

c_Int32 writeAll(int fd, const c_UInt8* bytes, std::uint64_t count) {
    while (count > 0) {
        const std::size_t chunk = static_cast<std::size_t>(count > largestSystemCall ? largestSystemCall : count);
        const ssize_t written = fileOperations.write(fd, bytes, chunk);
        if (written < 0) {
            if (errno == EINTR) continue;
            return carcaResultIo;
        }
        if (written == 0) {
            errno = EIO;
            return carcaResultIo;
        }
        bytes += written;
        count -= static_cast<std::uint64_t>(written);
    }
    return 0;
}

}  // namespace

c_Int32 readAt(int fd, c_UInt8* out, std::uint64_t offset, std::uint64_t count) {
    while (count > 0) {
        const std::size_t chunk = static_cast<std::size_t>(count > largestSystemCall ? largestSystemCall : count);
        const ssize_t got = fileOperations.pread(fd, out, chunk, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return carcaResultIo;
        }
        if (got == 0) return carcaResultFileChanged;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::uint64_t>(got);
    }
    return 0;
}

c_Int32 openRegularFile(const char* path, int* fd, std::uint64_t* size) {
    *fd = -1;
    *size = 0;
    struct stat status;
    // Checked by name first: opening a FIFO would wait for a writer, and
    // opening a device may act on it.
    if (fileOperations.stat(path, &status) == 0 && !S_ISREG(status.st_mode)) return carcaResultNotRegularFile;
    int opened = -1;
    do {
        opened = fileOperations.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return carcaResultIo;
    c_Int32 result = 0;
    if (fileOperations.fstat(opened, &status) != 0) {
        result = carcaResultIo;
    } else if (!S_ISREG(status.st_mode)) {
        result = carcaResultNotRegularFile;  // replaced since it was checked by name
    }
    if (result < 0) {
        ErrnoKeeper keep;
        fileOperations.close(opened);
        return result;
    }
    *fd = opened;
    *size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

// ---- PendingFile ------------------------------------------------------------

c_Int32 PendingFile::begin(const char* path) {
    if (path[0] == '\0') {
        errno = ENOENT;
        return carcaResultIo;
    }
    char* resolved = nullptr;
    c_Int32 result = followLinks(path, &resolved);
    if (result < 0) return result;
    const std::size_t nameStart = folderLength(resolved);
    struct stat status;
    bool keepMode = false;
    mode_t mode = 0;
    if (resolved[nameStart] == '\0') {
        errno = EISDIR;  // a name with a trailing slash can only be a folder's
        result = carcaResultNotRegularFile;
    } else if (fileOperations.stat(resolved, &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
            result = carcaResultNotRegularFile;
        } else {
            // Only the owner's own choice is kept, and never the bits that
            // would hand the new file's owner's rights to others.
            keepMode = status.st_uid == ::geteuid();
            mode = status.st_mode & 0777;
        }
    } else if (errno != ENOENT) {
        result = carcaResultIo;
    }
    if (result >= 0) {
        name_ = copyOf(resolved + nameStart, std::strlen(resolved + nameStart));
        buffer_ = static_cast<c_UInt8*>(std::malloc(fileBufferSize));
        if (name_ == nullptr || buffer_ == nullptr) result = carcaResultOutOfMemory;
    }
    if (result >= 0) {
        char* folderPath = nameStart == 0 ? copyOf(".", 1) : copyOf(resolved, nameStart);
        if (folderPath == nullptr) {
            result = carcaResultOutOfMemory;
        } else {
            folder_ = fileOperations.open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
            if (folder_ < 0) result = carcaResultIo;
            ErrnoKeeper keep;
            std::free(folderPath);
        }
    }
    if (result >= 0) {
        fd_ = fileOperations.openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ < 0 && noUnnamedFiles(errno)) {
            // The documented fallback: a named temporary file.
            linkName_ = static_cast<char*>(std::malloc(temporaryNameSize));
            if (linkName_ == nullptr) result = carcaResultOutOfMemory;
            for (int attempt = 0; result >= 0 && fd_ < 0 && attempt < temporaryNameAttempts; ++attempt) {
                char name[temporaryNameSize];
                randomTemporaryName(name);
                fd_ = fileOperations.openat(folder_, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
                if (fd_ >= 0) {
                    std::memcpy(linkName_, name, sizeof name);
                    linked_ = true;
                } else if (errno != EEXIST) {
                    break;
                }
            }
        }
        if (result >= 0 && fd_ < 0) result = carcaResultIo;
    }
    if (result >= 0 && keepMode && fileOperations.fchmod(fd_, mode) != 0) result = carcaResultIo;
    ErrnoKeeper keep;
    std::free(resolved);
    if (result < 0) abandon();
    return result;
}

c_Int32 PendingFile::write(const c_UInt8* bytes, std::uint64_t count) {
    if (count > fileBufferSize - used_) {
        const c_Int32 result = flush();
        if (result < 0) return result;
        if (count >= fileBufferSize) return writeAll(fd_, bytes, count);
    }
    std::memcpy(buffer_ + used_, bytes, static_cast<std::size_t>(count));
    used_ += static_cast<std::size_t>(count);
    return 0;
}

c_Int32 PendingFile::flush() {
    const c_Int32 result = writeAll(fd_, buffer_, used_);
    used_ = 0;
    return result;
}

c_Int32 PendingFile::writeAt(std::uint64_t offset, const c_UInt8* bytes, std::uint64_t count) {
    c_Int32 result = flush();
    while (result >= 0 && count > 0) {
        const ssize_t written = fileOperations.pwrite(fd_, bytes, static_cast<std::size_t>(count),
                                                      static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            result = carcaResultIo;
            break;
        }
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        count -= static_cast<std::uint64_t>(written);
    }
    return result;
}

// Gives the unnamed file a name in the folder, so that a rename can put it in
// the target's place atomically (linkat cannot replace a file).
c_Int32 PendingFile::linkTemporary() {
    linkName_ = static_cast<char*>(std::malloc(temporaryNameSize));
    if (linkName_ == nullptr) return carcaResultOutOfMemory;
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd_);
    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
        char name[temporaryNameSize];
        randomTemporaryName(name);
        int linked = fileOperations.linkat(AT_FDCWD, procPath, folder_, name, AT_SYMLINK_FOLLOW);
        // Without /proc, AT_EMPTY_PATH does the same for a process allowed it.
        if (linked != 0 && errno == ENOENT) linked = fileOperations.linkat(fd_, "", folder_, name, AT_EMPTY_PATH);
        if (linked == 0) {
            std::memcpy(linkName_, name, sizeof name);
            linked_ = true;
            return 0;
        }
        if (errno != EEXIST) return carcaResultIo;
    }
    return carcaResultIo;
}

c_Int32 PendingFile::commit() {
    c_Int32 result = flush();
    if (result >= 0 && fileOperations.fsync(fd_) != 0) result = carcaResultIo;
    if (result >= 0 && !linked_) result = linkTemporary();
    if (result >= 0) {
        const int closed = fileOperations.close(fd_);
        fd_ = -1;
        if (closed != 0) result = carcaResultIo;
    }
    if (result >= 0) {
        if (fileOperations.renameat(folder_, linkName_, folder_, name_) != 0) {
            result = carcaResultIo;
        } else {
            linked_ = false;  // the name is the target's now
            // The rename is made durable too; the archive is in place by
            // now, so a failure here is not reported.
            (void)fileOperations.fsync(folder_);
        }
    }
    abandon();
    return result;
}

void PendingFile::abandon() {
    ErrnoKeeper keep;
    if (fd_ >= 0) fileOperations.close(fd_);
    if (linked_) fileOperations.unlinkat(folder_, linkName_, 0);
    if (folder_ >= 0) fileOperations.close(folder_);
    std::free(name_);
    std::free(linkName_);
    std::free(buffer_);
    fd_ = -1;
    folder_ = -1;
    name_ = nullptr;
    linkName_ = nullptr;
    linked_ = false;
    buffer_ = nullptr;
    used_ = 0;
}

}  // namespace zelarca
