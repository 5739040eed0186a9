// The files a command reads and writes. "-" names standard input where a file
// is read and standard output where one is written.
#ifndef ZELARMT_TOOL_FILES_HPP
#define ZELARMT_TOOL_FILES_HPP

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support.hpp"

namespace zelarmt_tool {

// A file opened for reading. Throws Failure(exitUsage) with the system's
// reason when it cannot be opened or read, or is a folder.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The name messages give it: the path, or "standard input".
    const std::string& name() const { return name_; }
    // A regular file, which can be read again by its path.
    bool regular() const { return regular_; }
    // The file's size when it is regular, else 0.
    std::uint64_t size() const { return size_; }
    // An empty regular file, standard input included.
    bool emptyFile() const { return emptyFile_; }
    // Bytes read so far.
    std::uint64_t consumed() const { return consumed_; }
    // The open descriptor, for reading the input as a stream.
    int descriptor() const { return fd_; }

    enum class Line { read, end, tooLong };
    // The next line without its newline, in `line`, which stays valid until
    // the next call; Line::end at the end of the input. A line of more than
    // `limit` bytes is not read whole: Line::tooLong once `limit` bytes have
    // come without a newline, so that no more than about `limit` bytes are
    // ever held.
    Line nextLine(std::string_view& line, std::size_t limit);
    // Gives back the memory a long line took, once the caller is done with
    // the line nextLine returned (which it invalidates); the bytes after it
    // are kept.
    void releaseLine();

private:
    // Reads more into the buffer, growing it to at most `most` bytes; false
    // at the end of the input.
    bool fill(std::size_t most);
    std::string name_;
    int fd_ = -1;
    bool owned_ = false;
    bool regular_ = false;
    bool emptyFile_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t consumed_ = 0;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // unread bytes of the buffer are [begin_, end_)
    std::size_t end_ = 0;
};

// The system calls that write an archive into an output in place; tests
// put others in their place to make them fail.
struct OutputCalls {
    ssize_t (*write)(int fd, const void* bytes, std::size_t size);
    int (*close)(int fd);
};
extern const OutputCalls systemOutputCalls;

// A fresh folder of the tool's own under TMPDIR (or /tmp), for a file that
// standard input or an output written in place goes through; the caller
// removes it. Throws Failure(exitUsage) naming `purpose` and the reason.
std::string makeTemporaryFolder(const std::string& purpose);

// Where an archive goes. A regular file or a new path is replaced whole, or
// left as it was, by the archive service's bound save, which writes objects as
// they come. Anything else that the path names (a FIFO, a device, or standard
// output as "-") is never replaced: the archive, whose header holds its object
// count, cannot be written into it before its last object, so the bound save
// writes it to a file of its own in a fresh folder under TMPDIR (or /tmp), and
// commit() copies its bytes into the output in place, a piece at a time; the
// folder is removed at the end. So memory stays bounded whatever the input,
// the disk holding the archive once. A folder is refused, and so is standard
// output on a terminal unless `force` is given; both before any input is read.
// Throws Failure(exitUsage) with the reason.
class ArchiveOutput {
public:
    explicit ArchiveOutput(const std::string& path, bool force = false,
                           const OutputCalls& calls = systemOutputCalls);
    ArchiveOutput(const ArchiveOutput&) = delete;
    ArchiveOutput& operator=(const ArchiveOutput&) = delete;
    // Removes the file of its own, and its folder, when there are any.
    ~ArchiveOutput();
    // The name messages give it: the path, or "standard output".
    const std::string& name() const { return name_; }
    carca_archiveSave* archive() { return save_.get(); }
    // Puts the archive where it goes. Throws Failure(exitUsage) with the
    // system's reason when it cannot be written.
    void commit();

private:
    std::string path_;
    std::string name_;
    bool inPlace_ = false;
    std::string spoolFolder_;  // for an output written in place: the folder of the archive's own file
    std::string spool_;
    OutputCalls calls_;
    zelarmt::ArchiveSave save_{nullptr};
};

}  // namespace zelarmt_tool

#endif
