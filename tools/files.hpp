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
    // Bytes read so far.
    std::uint64_t consumed() const { return consumed_; }

    // The rest of the input, whole.
    std::vector<c_UInt8> readAll();
    // The next line without its newline; false at the end of the input.
    bool nextLine(std::string& line);

private:
    // Reads more into the buffer; false at the end of the input.
    bool fill();
    std::string name_;
    int fd_ = -1;
    bool owned_ = false;
    bool regular_ = false;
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

// Where an archive goes. A regular file or a new path is replaced whole, or
// left as it was, by the archive service's bound save, which writes objects as
// they come. Anything else that the path names (a FIFO, a device, or standard
// output as "-") is never replaced: the archive is built in memory and its
// bytes are written into it in place, once commit() is reached. A folder is
// refused, and so is standard output on a terminal unless `force` is given.
// Throws Failure(exitUsage) with the reason.
class ArchiveOutput {
public:
    explicit ArchiveOutput(const std::string& path, bool force = false,
                           const OutputCalls& calls = systemOutputCalls);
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
    OutputCalls calls_;
    zelarmt::ArchiveSave save_{nullptr};
};

}  // namespace zelarmt_tool

#endif
