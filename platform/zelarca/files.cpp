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
#include <utility>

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

void Descriptor::reset(int fd) {
    if (fd_ >= 0) {
        ErrnoKeeper keep;
        fileOperations.close(fd_);
    }
    fd_ = fd;
}

int Descriptor::close() { return fileOperations.close(release()); }

namespace {

// As many links as the kernel follows in one path lookup.
constexpr int symbolicLinkLimit = 40;
constexpr int temporaryNameAttempts = 100;
// One read or write call moves at most this much, well below what any
// system takes in one call.
constexpr std::uint64_t largestSystemCall = std::uint64_t{1} << 30;

Block<char[]> copyOf(const char* text, std::size_t length) {
    Block<char[]> copy(static_cast<char*>(std::malloc(length + 1)));
    if (copy == nullptr) return copy;
    std::memcpy(copy.get(), text, length);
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
// the file will be made there. (free keeps errno, so the owners may release
// on any return.)
c_Int32 followLinks(const char* path, Block<char[]>* resolved) {
    Block<char[]> current = copyOf(path, std::strlen(path));
    Block<char[]> target(static_cast<char*>(std::malloc(PATH_MAX + 1)));
    if (current == nullptr || target == nullptr) return carcaResultOutOfMemory;
    for (int hops = 0;; ++hops) {
        struct stat status;
        if (fileOperations.lstat(current.get(), &status) != 0) {
            if (errno != ENOENT) return carcaResultIo;
            break;
        }
        if (!S_ISLNK(status.st_mode)) break;
        if (hops == symbolicLinkLimit) {
            errno = ELOOP;
            return carcaResultIo;
        }
        const ssize_t length = fileOperations.readlink(current.get(), target.get(), PATH_MAX + 1);
        if (length < 0) return carcaResultIo;
        if (length > PATH_MAX) {
            errno = ENAMETOOLONG;
            return carcaResultIo;
        }
        const std::size_t kept = target[0] == '/' ? 0 : folderLength(current.get());
        const auto linkLength = static_cast<std::size_t>(length);
        Block<char[]> next(static_cast<char*>(std::malloc(kept + linkLength + 1)));
        if (next == nullptr) return carcaResultOutOfMemory;
        std::memcpy(next.get(), current.get(), kept);
        std::memcpy(next.get() + kept, target.get(), linkLength);
        next[kept + linkLength] = '\0';
        current = std::move(next);
    }
    *resolved = std::move(current);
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

// Calls `transfer` (a write or read of at most `count` bytes at an offset
// into the run, returning what it moved or -1 with errno) until all `count`
// bytes have moved: an interrupted call is made again, a call that moves
// nothing gives `onNothing` (with EIO when it is carcaResultIo).
template <class Transfer>
c_Int32 transferAll(std::uint64_t count, c_Int32 onNothing, Transfer transfer) {
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t left = count - done;
        const ssize_t moved = transfer(done, static_cast<std::size_t>(left > largestSystemCall ? largestSystemCall : left));
        if (moved < 0) {
            if (errno == EINTR) continue;
            return carcaResultIo;
        }
        if (moved == 0) {
            if (onNothing == carcaResultIo) errno = EIO;
            return onNothing;
        }
        done += static_cast<std::uint64_t>(moved);
    }
    return 0;
}

c_Int32 writeAll(int fd, const c_UInt8* bytes, std::uint64_t count) {
    return transferAll(count, carcaResultIo, [&](std::uint64_t done, std::size_t chunk) {
        return fileOperations.write(fd, bytes + done, chunk);
    });
}

// What begin() finds at the path: the resolved target and the mode to give
// the new file.
struct Target {
    Block<char[]> path;
    std::size_t nameStart = 0;
    bool exists = false;
    bool keepMode = false;
    mode_t mode = 0;
    gid_t group = 0;
};

// The mode open(2) gives a new file made with 0666: the umask is read from
// /proc, since umask(2) cannot read it without changing it for every thread
// a moment; without /proc the file keeps 0600.
mode_t newFileMode() {
    mode_t mode = 0600;
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return mode;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned int mask = 0;
        if (std::sscanf(line, "Umask: %o", &mask) == 1) {
            mode = static_cast<mode_t>(0666 & ~mask);
            break;
        }
    }
    std::fclose(status);
    return mode;
}

c_Int32 examineTarget(const char* path, Target* target) {
    if (path[0] == '\0') {
        errno = ENOENT;
        return carcaResultIo;
    }
    // A name with a trailing slash can only be a folder's, whatever is there
    // (the system would say ENOTDIR for a regular file).
    if (path[std::strlen(path) - 1] == '/') {
        errno = EISDIR;
        return carcaResultNotRegularFile;
    }
    c_Int32 result = followLinks(path, &target->path);
    if (result < 0) return result;
    const char* resolved = target->path.get();
    target->nameStart = folderLength(resolved);
    if (resolved[target->nameStart] == '\0') {
        errno = EISDIR;  // a name with a trailing slash can only be a folder's
        return carcaResultNotRegularFile;
    }
    struct stat status;
    if (fileOperations.stat(resolved, &status) != 0) return errno == ENOENT ? 0 : carcaResultIo;
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return carcaResultNotRegularFile;
    }
    // Only the owner's own choice is kept, and never the bits that would
    // hand the new file's owner's rights to others.
    target->exists = true;
    target->keepMode = status.st_uid == ::geteuid();
    target->mode = status.st_mode & 0777;
    target->group = status.st_gid;
    return 0;
}

}  // namespace

c_Int32 readAt(int fd, c_UInt8* out, std::uint64_t offset, std::uint64_t count) {
    return transferAll(count, carcaResultFileChanged, [&](std::uint64_t done, std::size_t chunk) {
        return fileOperations.pread(fd, out + done, chunk, static_cast<off_t>(offset + done));
    });
}

c_Int32 openRegularFile(const char* path, Descriptor* fd, std::uint64_t* size) {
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
    Descriptor file(opened);
    if (fileOperations.fstat(file.get(), &status) != 0) return carcaResultIo;
    if (!S_ISREG(status.st_mode)) return carcaResultNotRegularFile;  // replaced since it was checked by name
    *fd = std::move(file);
    *size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

// ---- PendingFile ------------------------------------------------------------

c_Int32 PendingFile::begin(const char* path) {
    Target target;
    c_Int32 result = examineTarget(path, &target);
    const char* resolved = target.path.get();
    if (result >= 0) {
        name_ = copyOf(resolved + target.nameStart, std::strlen(resolved + target.nameStart));
        buffer_.reset(static_cast<c_UInt8*>(std::malloc(fileBufferSize)));
        if (name_ == nullptr || buffer_ == nullptr) result = carcaResultOutOfMemory;
    }
    if (result >= 0) {
        const Block<char[]> folderPath = target.nameStart == 0 ? copyOf(".", 1) : copyOf(resolved, target.nameStart);
        if (folderPath == nullptr) result = carcaResultOutOfMemory;
        if (result >= 0) folder_.reset(fileOperations.open(folderPath.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
        if (result >= 0 && !folder_.isOpen()) result = carcaResultIo;
    }
    if (result >= 0) result = makeTemporary();
    targetExisted_ = target.exists;
    bool groupKept = true;
    if (result >= 0 && target.exists) {
        result = keepGroup(target.group);
        groupKept = result > 0;
        if (result > 0) result = 0;
    }
    // A kept mode without the kept group would hand the group's rights to
    // the writer's group.
    if (target.keepMode) finalMode_ = groupKept ? target.mode : target.mode & ~static_cast<mode_t>(070);
    else if (setModeAtCommit_) finalMode_ = newFileMode();
    const bool setModeNow = target.keepMode && !setModeAtCommit_;
    if (result >= 0 && setModeNow && fileOperations.fchmod(fd_.get(), finalMode_) != 0) result = carcaResultIo;
    if (result < 0) abandon();
    return result;
}

// Gives the new file the old target's group when it has another one and the
// system lets the process set it (its owner may choose any group it belongs
// to): 1 when the group is the old one, 0 when the system refused.
c_Int32 PendingFile::keepGroup(gid_t group) {
    struct stat status;
    if (fileOperations.fstat(fd_.get(), &status) != 0) return carcaResultIo;
    if (status.st_gid == group) return 1;
    if (fileOperations.fchown(fd_.get(), static_cast<uid_t>(-1), group) == 0) return 1;
    if (errno == EPERM) return 0;
    return carcaResultIo;
}

// An unnamed file where the file system has them; else the documented
// fallback, a new file of a random name (O_EXCL: never one that is there).
c_Int32 PendingFile::makeTemporary() {
    fd_.reset(fileOperations.openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd_.isOpen()) {
        unnamed_ = true;
        return 0;
    }
    if (!noUnnamedFiles(errno)) return carcaResultIo;
    // A named file can be opened by anyone the folder lets in for as long as
    // it exists, so it is the owner's alone until its bytes are in place.
    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
        randomTemporaryName(temporaryName_);
        fd_.reset(fileOperations.openat(folder_.get(), temporaryName_, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
        if (fd_.isOpen()) {
            linked_ = true;
            setModeAtCommit_ = true;
            return 0;
        }
        if (errno != EEXIST) break;
    }
    return carcaResultIo;
}

c_Int32 PendingFile::write(const c_UInt8* bytes, std::uint64_t count) {
    if (count > fileBufferSize - used_) {
        const c_Int32 result = flush();
        if (result < 0) return result;
        if (count >= fileBufferSize) return writeAll(fd_.get(), bytes, count);
    }
    std::memcpy(buffer_.get() + used_, bytes, static_cast<std::size_t>(count));
    used_ += static_cast<std::size_t>(count);
    return 0;
}

c_Int32 PendingFile::flush() {
    const c_Int32 result = writeAll(fd_.get(), buffer_.get(), used_);
    used_ = 0;
    return result;
}

c_Int32 PendingFile::writeAt(std::uint64_t offset, const c_UInt8* bytes, std::uint64_t count) {
    c_Int32 result = flush();
    if (result < 0) return result;
    return transferAll(count, carcaResultIo, [&](std::uint64_t done, std::size_t chunk) {
        return fileOperations.pwrite(fd_.get(), bytes + done, chunk, static_cast<off_t>(offset + done));
    });
}

// Gives the unnamed file `name` in the folder: 0, or -1 with errno (EEXIST
// when the name is taken).
int PendingFile::linkAs(const char* name) {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd_.get());
    int linked = fileOperations.linkat(AT_FDCWD, procPath, folder_.get(), name, AT_SYMLINK_FOLLOW);
    // Without /proc, AT_EMPTY_PATH does the same for a process allowed it.
    if (linked != 0 && errno == ENOENT) linked = fileOperations.linkat(fd_.get(), "", folder_.get(), name, AT_EMPTY_PATH);
    return linked;
}

// Gives the unnamed file a name in the folder, so that a rename can put it in
// the target's place atomically (linkat cannot replace a file).
c_Int32 PendingFile::linkTemporary() {
    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
        randomTemporaryName(temporaryName_);
        if (linkAs(temporaryName_) == 0) {
            linked_ = true;
            return 0;
        }
        if (errno != EEXIST) return carcaResultIo;
    }
    return carcaResultIo;
}

c_Int32 PendingFile::commit() {
    c_Int32 result = flush();
    if (result >= 0 && setModeAtCommit_ && fileOperations.fchmod(fd_.get(), finalMode_) != 0) result = carcaResultIo;
    if (result >= 0 && fileOperations.fsync(fd_.get()) != 0) result = carcaResultIo;
    // An unnamed file for a target that is not there takes the target's name
    // at once, so that no moment has a second name in the folder; one that
    // appeared meanwhile is replaced through a temporary name as usual.
    bool inPlace = false;
    if (result >= 0 && unnamed_ && !targetExisted_) {
        if (linkAs(name_.get()) == 0) inPlace = true;
        else if (errno != EEXIST) result = carcaResultIo;
    }
    if (result >= 0 && !inPlace && !linked_) result = linkTemporary();
    if (result >= 0 && fd_.close() != 0) {
        result = carcaResultIo;
        // Nothing was there before: the file just linked goes again.
        ErrnoKeeper keep;
        if (inPlace) fileOperations.unlinkat(folder_.get(), name_.get(), 0);
    }
    if (result >= 0 && inPlace) {
        (void)fileOperations.fsync(folder_.get());
    } else if (result >= 0) {
        if (fileOperations.renameat(folder_.get(), temporaryName_, folder_.get(), name_.get()) != 0) {
            result = carcaResultIo;
        } else {
            linked_ = false;  // the name is the target's now
            // The rename is made durable too; the archive is in place by
            // now, so a failure here is not reported.
            (void)fileOperations.fsync(folder_.get());
        }
    }
    abandon();
    return result;
}

void PendingFile::abandon() {
    ErrnoKeeper keep;
    fd_.reset();
    if (linked_) fileOperations.unlinkat(folder_.get(), temporaryName_, 0);
    linked_ = false;
    unnamed_ = false;
    targetExisted_ = false;
    setModeAtCommit_ = false;
    folder_.reset();
    name_.reset();
    buffer_.reset();
    used_ = 0;
}

}  // namespace zelarca
