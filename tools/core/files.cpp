/*
 * Reads input line by line through one growing buffer, and delivers a finished archive to a path
 * or to standard output. InputFile keeps its unread bytes between two offsets that nextLine, fill
 * and releaseLine all move, so a returned line lasts only until one of them runs again.
 * ArchiveOutput decides in its constructor whether the save goes straight to the path or through a
 * spool file, and commit must be called for anything to reach the output.
 */
#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>

namespace zelarmt_tool {

namespace {

constexpr std::string_view standardStream = "-";
constexpr std::size_t readChunk = 1 << 16;

// Writes every byte to the descriptor; false with errno set when it could not.
bool writeAll(const OutputCalls& calls, int fd, const c_UInt8* bytes, std::uint64_t size) {
    while (size > 0) {
        // One call may take fewer bytes than offered, so the loop advances by what was really
        // written. Each call offers at most 1 MiB.
        const ssize_t wrote = calls.write(fd, bytes, static_cast<std::size_t>(std::min<std::uint64_t>(size, 1 << 20)));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += wrote;
        size -= static_cast<std::uint64_t>(wrote);
    }
    return true;
}


// The folder a path's file is in, for messages.
std::string folderOf(const std::string& path) {
    // "out/a.zar" gives "out", "a.zar" gives "." and "/a.zar" gives "/", where cutting at the
    // slash would leave an empty name.
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

const OutputCalls systemOutputCalls{::write, ::close};

InputFile::InputFile(const std::string& path) : name_(path == standardStream ? "standard input" : path) {
    if (path == standardStream) {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw systemFailure(name_, errno);
        owned_ = true;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        // A destructor does not run for an object whose constructor throws, so the descriptor is
        // closed here, after errno is saved because close may change it.
        const int error = errno;
        if (owned_) ::close(fd_);
        throw systemFailure(name_, error);
    }
    if (S_ISDIR(status.st_mode)) {
        if (owned_) ::close(fd_);
        throw systemFailure(name_, EISDIR);
    }
    // Standard input redirected from a file still counts as not regular, since it has no path to
    // open again, but its size is recorded all the same.
    regular_ = S_ISREG(status.st_mode) && path != standardStream;
    if (S_ISREG(status.st_mode)) size_ = static_cast<std::uint64_t>(status.st_size);
    emptyFile_ = S_ISREG(status.st_mode) && size_ == 0;
}

InputFile::~InputFile() {
    if (owned_) ::close(fd_);
}

bool InputFile::fill(std::size_t most) {
    // Unread bytes move to the front first, so begin_ is 0 after each call; nextLine relies on
    // this when it sets where to resume its search.
    if (begin_ > 0) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_), buffer_.begin() + static_cast<std::ptrdiff_t>(end_),
                  buffer_.begin());
        end_ -= begin_;
        begin_ = 0;
    }
    if (buffer_.size() - end_ < readChunk) {
        // Growth is by one read or by half, whichever is more: a full 65536-byte buffer goes to
        // 131072, a full 262144-byte one to 393216. The end_ + 1 below leaves room for at least
        // one byte even at the cap, since a read of zero bytes would look like the end of the
        // input.
        const std::size_t grown = std::max(end_ + readChunk, buffer_.size() + buffer_.size() / 2);
        buffer_.resize(std::max(std::min(grown, most), end_ + 1));
    }
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw systemFailure(name_, errno);
        }
        end_ += static_cast<std::size_t>(got);
        return got > 0;
    }
}

InputFile::Line InputFile::nextLine(std::string_view& line, std::size_t limit) {
    // The buffer holds at most the limit, a newline and one more read.
    const std::size_t most = limit + 1 + readChunk;
    std::size_t searched = begin_;
    for (;;) {
        // Fetched anew on each pass, because fill may have moved the buffer to other memory.
        const char* data = buffer_.data();
        const void* newline = searched < end_ ? std::memchr(data + searched, '\n', end_ - searched) : nullptr;
        if (newline != nullptr) {
            const auto stop = static_cast<std::size_t>(static_cast<const char*>(newline) - data);
            // begin_ stays where it is on tooLong, so the line is not skipped: another call with
            // the same limit reports it again.
            if (stop - begin_ > limit) return Line::tooLong;
            line = std::string_view(data + begin_, stop - begin_);
            consumed_ += stop + 1 - begin_;
            begin_ = stop + 1;
            return Line::read;
        }
        if (end_ - begin_ > limit) return Line::tooLong;
        // The bytes held so far contain no newline, so the next search starts after them. This is
        // an offset from 0, where fill is about to move them.
        searched = end_ - begin_;
        if (!fill(most)) break;
    }
    // Input that ends in a newline yields no extra empty line, while a last line without one is
    // still returned: "a\nb" gives "a", "b", then end.
    if (begin_ == end_) return Line::end;
    if (end_ - begin_ > limit) return Line::tooLong;
    line = std::string_view(buffer_.data() + begin_, end_ - begin_);
    consumed_ += end_ - begin_;
    begin_ = end_;
    return Line::read;
}

void InputFile::releaseLine() {
    // Buffers of up to 256 KiB are kept, so that ordinary lines do not cause a new allocation each
    // time.
    if (buffer_.size() <= 4 * readChunk) return;
    std::vector<char> kept(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                           buffer_.begin() + static_cast<std::ptrdiff_t>(end_));
    buffer_ = std::move(kept);
    end_ -= begin_;
    begin_ = 0;
}

std::string makeTemporaryFolder(const std::string& purpose) {
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the chosen name over the X characters, so
    // the string itself becomes the result.
    std::string made = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/zelarmt-XXXXXX";
    if (::mkdtemp(made.data()) == nullptr) {
        const int error = errno;
        throw Failure(exitUsage, purpose + " can be made in " + folderOf(made) + ": " + std::strerror(error));
    }
    return made;
}

ArchiveOutput::ArchiveOutput(const std::string& path, bool force, const OutputCalls& calls)
    : path_(path), name_(path == standardStream ? "standard output" : path), calls_(calls) {
    if (path == standardStream && !force && ::isatty(STDOUT_FILENO)) {
        throw Failure(exitUsage, "standard output is a terminal, and an archive is not text: "
                                 "redirect it, or give --force");
    }
    struct stat status {};
    const bool exists = path != standardStream && ::stat(path.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) throw systemFailure(name_, EISDIR);
    // A path that does not exist is not in place: the save creates it directly.
    inPlace_ = path == standardStream || (exists && !S_ISREG(status.st_mode));
    if (inPlace_) {
        const std::string made = makeTemporaryFolder(name_ + ": no folder for the archive until it is whole");
        spoolFolder_ = made;
        spool_ = made + "/archive.zar";
    }
    carca_archiveSave* made = nullptr;
    const c_Int32 result = carca_archiveSave_createFile(inPlace_ ? spool_.c_str() : path.c_str(), &made);
    if (result < 0 && inPlace_) throw archiveFailure(spool_, result);
    // With an existing file, an I/O failure concerns the folder rather than the file itself, so
    // the message names the folder. EIO stands in when errno holds no reason.
    if (result == carcaResultIo && exists) {
        // The file is there, but the new one that replaces it is made beside it first.
        const int error = errno;
        throw Failure(exitUsage, name_ + ": no new file to replace it can be made in " + folderOf(path) + ": " +
                                     std::strerror(error != 0 ? error : EIO));
    }
    if (result < 0) throw archiveFailure(name_, result);
    save_ = zelarmt::ArchiveSave(made);
}

ArchiveOutput::~ArchiveOutput() {
    // The order below matters: rmdir removes only an empty folder, so the save must let go of its
    // file, and the spool must be unlinked, first.
    if (spoolFolder_.empty()) return;
    save_ = zelarmt::ArchiveSave(nullptr);  // a save not committed removes its own file
    ::unlink(spool_.c_str());
    ::rmdir(spoolFolder_.c_str());
}

void ArchiveOutput::commit() {
    // This completes the archive at the path the save was given. For an output in place that is
    // the spool, which must be whole before it is copied.
    const c_Int32 committed = carca_archiveSave_commitFile(save_.get());
    if (!inPlace_) {
        if (committed < 0) throw archiveFailure(name_, committed);
        return;
    }
    if (committed < 0) throw archiveFailure(spool_, committed);
    const int spool = ::open(spool_.c_str(), O_RDONLY | O_CLOEXEC);
    if (spool < 0) throw systemFailure(spool_, errno);
    const bool standardOutput = path_ == standardStream;
    // Opened without O_CREAT or O_TRUNC, so only something that already exists is written to.
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    const int fd = standardOutput ? STDOUT_FILENO : ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        ::close(spool);
        throw systemFailure(name_, error);
    }
    std::vector<c_UInt8> piece(std::size_t{1} << 20);
    bool wrote = true;
    int writeError = 0;
    int readError = 0;
    for (;;) {
        const ssize_t got = ::read(spool, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) readError = errno;
        if (got <= 0) break;
        if (!writeAll(calls_, fd, piece.data(), static_cast<std::uint64_t>(got))) {
            wrote = false;
            // Saved at once, because closing the spool may overwrite errno before the error is
            // reported.
            writeError = errno;
            break;
        }
    }
    ::close(spool);
    // Standard output is not closed here, as it was not opened here. For other outputs a failed
    // close counts as a failed write, since some errors appear only then.
    const bool closed = standardOutput || calls_.close(fd) == 0;
    const int closeError = errno;
    // Both descriptors are dealt with before anything is thrown, and the earliest failure is the
    // one reported: a close error shows only when reading and writing succeeded.
    if (readError != 0) throw systemFailure(spool_, readError);
    if (!wrote) throw systemFailure(name_, writeError);
    if (!closed) throw systemFailure(name_, closeError);
}

}  // namespace zelarmt_tool
