// Reading an archive record by record.
//
// A regular file is opened and checked whole by the archive service, through
// its bounded window; when it is refused, the service's diagnosis of the file
// says where, without the file being read into memory. Standard input and any
// other input that is not a regular file (a FIFO, a device) is read as a
// stream: its header at once, then one object at a time, each checked as it
// arrives. Every archive object is taken out in turn, its block released
// before the next is taken, and its records are walked from its first byte to
// its end. Each record is loaded through its type's nested load after its
// preamble has been peeked, so that the library's own checks are the ones
// applied and a refusal is told by the library's result code; the walk stops
// at the first problem.
//
// An object whose first record cannot be a record at all (fewer bytes than a
// preamble, a tag that names no type, or a length the library refuses as not
// fitting) holds bare fields, written by the field operations: it is sound,
// and handed to the visitor as its bytes. That rule is zelarmt::judgeRecord
// (zelarmt.hpp), which the Python package applies too, so that both give one
// verdict on the same bytes.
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
// keeps nothing. The spans point into the object being walked and last until
// the call returns.
class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    virtual void object(std::uint32_t /*index*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) {}
    virtual void record(const Record& /*record*/, RecordValue /*value*/) {}
    // An object of bare fields, after its object() call.
    virtual void bareFields(std::uint32_t /*index*/, std::uint64_t /*offset*/, std::span<const c_UInt8> /*bytes*/) {}
};

struct WalkSummary {
    std::string name;  // the file's name in messages: its path, or "standard input"
    std::uint32_t objects = 0;
    std::uint64_t records = 0;
    std::uint32_t bareObjects = 0;  // objects of bare fields
    // For a regular file that is refused, whose objects before the damage
    // are walked as a stream of its bytes would be: the problem that stream
    // met, which is what a walk of the same bytes from standard input tells.
    std::optional<Problem> streamed;
};

// How an archive is read.
struct WalkOptions {
    // A regular file read once, front to back, as a stream, each frame
    // checked as it comes, rather than checked whole at opening and read
    // again: for a walk that hands nothing on before the end. The problem
    // found is the one the opening would find: when a frame is at fault, the
    // archive service's diagnosis of the file says where (even when a record
    // before it is refused); else the first refused record.
    bool onePass = false;
    // The threads that walk the objects: each in turn takes the next run of
    // frames (256 KiB, found by their lengths) out of the load, in order,
    // then checks each object's checksum and walks its records. Above 1 only
    // with a visitor that keeps nothing (its calls come from those threads).
    // A one-pass walk goes by runs on one thread too. The problem found and
    // the counts are those of a single thread taking object after object;
    // memory grows by a run's block per thread, and one object larger than a
    // run is held at a time.
    unsigned threads = 1;
};

// Reads and walks the archive at `path` ("-": standard input). Returns the
// first problem, or nothing when the archive is sound; throws
// Failure(exitUsage) when the input cannot be read, memory runs out or the
// file changes while it is read. `measureExtra` fills Record::extra. The
// progress bar is labelled with `command` and the name.
std::optional<Problem> walkArchive(const std::string& path, WalkVisitor& visitor, bool measureExtra,
                                   WalkSummary& summary, const std::string& command, WalkOptions options = {});

// Releases the object's block, leaving it empty: done before the next object
// is taken, so that no two objects' blocks are held at once.
void releaseBlock(carca_archiveObjectLoad& object);

}  // namespace zelarmt_tool

#endif
