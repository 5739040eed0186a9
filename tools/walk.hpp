// Reading an archive file record by record.
//
// The archive service opens and checks the file whole; then every archive
// object is taken out in turn and its records are walked from its first byte
// to its end, one object at a time. Each record is loaded through its type's
// nested load after its preamble has been peeked, so that the library's own
// checks are the ones applied and a refusal is told by the library's result
// code; the walk stops at the first problem.
#ifndef ZELARMT_TOOL_WALK_HPP
#define ZELARMT_TOOL_WALK_HPP

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "progress.hpp"
#include "support.hpp"
#include "values.hpp"

namespace zelarmt_tool {

// What is wrong, and where: the archive object and the byte offset in the
// file, unless it is the file as a whole (an empty one).
struct Problem {
    std::uint32_t object = 0;
    std::uint64_t offset = 0;
    std::string what;
    bool located = true;
    // "NAME: object I, byte O: what", or "NAME: what".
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

// Receives the archive's objects and records, in file order; by default it
// keeps nothing.
class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    virtual void object(std::uint32_t /*index*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) {}
    virtual void record(const Record& /*record*/, RecordValue /*value*/) {}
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
