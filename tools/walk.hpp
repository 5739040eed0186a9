// Reading an archive file record by record.
//
// The archive service opens and checks the file whole; then every archive
// object is taken out in turn and its records are walked from its first byte
// to its end, one object at a time. Each record is loaded through its type's
// nested load after its preamble has been peeked, so that the library's own
// checks are the ones applied; the walk stops at the first problem.
#ifndef ZELARMT_TOOL_WALK_HPP
#define ZELARMT_TOOL_WALK_HPP

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "holders.hpp"
#include "progress.hpp"
#include "type_table.hpp"

namespace zelarmt_tool {

// What is wrong, and where: the archive object and the byte offset in the file.
struct Problem {
    std::uint32_t object = 0;
    std::uint64_t offset = 0;
    std::string what;
    std::string text(const std::string& name) const;
};

// One record as found in the archive.
struct Record {
    std::uint32_t object;
    std::uint32_t index;  // within the object
    std::uint64_t offset;  // in the file
    c_Int32 version;
    c_Int32 tag;
    std::uint32_t length;
    // Bytes that the record's length covers beyond what its type reads; only
    // measured when the walk is asked to.
    std::span<const c_UInt8> extra;
};

// Receives the archive's objects and records, in file order.
class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    virtual void object(std::uint32_t index, std::uint64_t offset, std::uint64_t size) = 0;
#define ZELARMT_TOOL_VISIT(T, listedTag) virtual void record(const Record& record, const cmath_##T& value) = 0;
    ZELARMT_TYPES(ZELARMT_TOOL_VISIT)
#undef ZELARMT_TOOL_VISIT
};

struct WalkSummary {
    std::string name;  // the file's name in messages: its path, or "standard input"
    std::uint32_t objects = 0;
    std::uint64_t records = 0;
};

// Reads and walks the archive file at `path` ("-": standard input). Returns
// the first problem, or nothing when the archive is sound; throws
// Failure(exitUsage) when the file cannot be read. `measureExtra` fills
// Record::extra. The progress bar is labelled with `command` and the name.
std::optional<Problem> walkArchive(const std::string& path, WalkVisitor& visitor, bool measureExtra,
                                   WalkSummary& summary, const std::string& command);

}  // namespace zelarmt_tool

#endif
