// The tool reads archives from a path: the fuzz input is handed to it as an
// anonymous in-memory file, named by its descriptor.
#ifndef ZELARMT_FUZZ_TOOL_INPUT_HPP
#define ZELARMT_FUZZ_TOOL_INPUT_HPP

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/walk.hpp"
#include "zelarmt.hpp"

namespace zelarmt_fuzz {

class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("zelarmt-fuzz", MFD_CLOEXEC)) {
        if (fd_ < 0) __builtin_trap();
        for (std::size_t written = 0; written < size;) {
            const ssize_t now = ::write(fd_, data + written, size - written);
            if (now <= 0) __builtin_trap();
            written += static_cast<std::size_t>(now);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

// The tool's walk over the bytes: its first problem, or nothing for a sound archive.
inline std::optional<zelarmt_tool::Problem> walkWithTool(const std::uint8_t* data, std::size_t size,
                                                         bool measureExtra) {
    const MemoryFile file(data, size);
    zelarmt_tool::WalkVisitor visitor;  // keeps nothing
    zelarmt_tool::WalkSummary summary;
    return zelarmt_tool::walkArchive(file.path(), visitor, measureExtra, summary, "");
}

}  // namespace zelarmt_fuzz

#endif
