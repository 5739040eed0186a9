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

#include "walk.hpp"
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

// Receives the walk and keeps nothing: one empty record() per type of
// zelarmt::AllTypes, each class of the chain adding the next.
class IgnoringObjects : public zelarmt_tool::WalkVisitor {
public:
    void object(std::uint32_t, std::uint64_t, std::uint64_t) override {}
};
template <class Base, class... T>
class Ignoring : public Base {};
template <class Base, class First, class... Rest>
class Ignoring<Base, First, Rest...> : public Ignoring<Base, Rest...> {
public:
    using Ignoring<Base, Rest...>::record;
    void record(const zelarmt_tool::Record&, const First&) override {}
};
template <class List>
struct IgnoringAll;
template <class... T>
struct IgnoringAll<zelarmt::TypeList<T...>> {
    using type = Ignoring<IgnoringObjects, T...>;
};
using IgnoringVisitor = IgnoringAll<zelarmt::AllTypes>::type;

// The tool's walk over the bytes: its first problem, or nothing for a sound archive.
inline std::optional<zelarmt_tool::Problem> walkWithTool(const std::uint8_t* data, std::size_t size,
                                                         bool measureExtra) {
    const MemoryFile file(data, size);
    IgnoringVisitor visitor;
    zelarmt_tool::WalkSummary summary;
    return zelarmt_tool::walkArchive(file.path(), visitor, measureExtra, summary, "");
}

}  // namespace zelarmt_fuzz

#endif
