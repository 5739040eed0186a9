// A recording, fault-injecting stand-in for the archive, system and
// non-linear transform services, linked into the unit tests in place of the
// platform libraries. It defines, with the C signatures of services/*.h, every
// service function that the library calls, and nothing else of those
// services. Each definition really does its work (object saves store bytes,
// object loads read them back with bounds checks, blocks are really
// allocated), appends one line to a log, and can be told to fail.
//
// ---- the log ---------------------------------------------------------------
// One line per service call, in call order, numbered from 1 since the last
// reset(). A line is the function's log name, then its arguments separated by
// single spaces, then " => <code>" when the call returns anything but 0:
//
//   getSize out 0                  writePreamble out 1 133
//   pushBack_double out 1.5        getBegin out
//   popFront_double in 1.5         readPreamble in 1 133 24
//   popFront_double in => -101     (a failed read delivers nothing)
//
// Handles are shown by name: objects that a test makes carry the name it gives
// (ObjectSave out("out")); objects that the library makes through construct
// are "save#1", "save#2", ... and "load#1", ... counted from the last reset.
// Memory blocks are "block#1", ... counted from the last reset; blocks still
// live at a reset are renamed "prior#1", "prior#2", ... in the order they were
// made. Doubles are shown by text(double): the shortest decimal that reads
// back to the same bits ("1.5", "-0", "inf", "5e-324"), and a NaN as
// "nan(0x<its 16 hex digits>)", so two lines are equal exactly when the bits
// are. Primitive reads show the value delivered; primitive writes the value
// given.
//
// Log names and arguments:
//   objectSave.construct <new>        objectLoad.construct <new>
//   objectSave.destruct <object>      objectLoad.destruct <object>
//   appendObject <archive> <object>   popFrontObject <archive> <object>
//   writePreamble <object> <version> <tag>
//   readPreamble <object> <version> <tag> <length>
//   pushBack_double / pushBack_c_Int32 / pushBack_c_Bool / pushBack_c_UInt8 <object> <value>
//   pushBackFramed_double <object> <value>         (carca_archiveObjectSave_byValue_double)
//   popFront_double / popFront_c_Int32 / popFront_c_Bool / popFront_c_UInt8 <object> <value>
//   popFrontFramed_double <object> <value>         (carca_archiveObjectLoad_byValue_double)
//   getSize <object> <size>           getBegin <object>
//   alloc <size> <new block>          realloc <size> <old block or null> <new block>
//   free <block or null>
//   cleanupExecute <count> <keep> <result> {<flags> <kind> <target> <function>}...
//       count, keep and the caller's result as found at entry, then the
//       entries 0 .. count-1 in array order; a kind-49 target shows as
//       "&<block>", the pointer variable holding that block; the function as
//       the log name of the release it is. Each release the run makes then
//       logs its own line, newest entry first.
//   deformInit <vectors block> <n> <parameter> [<x> <y> ...]   (the vectors for n <= 8)
//       As the service's init does, it replaces the seven lists and the
//       matrix storage (n + CMATH_XFORMDEFORM_EXTRA_ROWS rows of n, zeroed)
//       and releases the old ones; after a failure the value is unchanged.
//   deformDeallocateMatrix <row block or null>
//   deformAllocateMatrix <rows> <columns> <new row block>
//   perspectiveConstruct
// A construct or alloc that fails names nothing: "objectSave.construct => -7".
//
// ---- faults and results -----------------------------------------------------
// failCall(k, code) makes call number k (from the last reset) fail, and
// failNext("pushBack_double", code) the next call of that function. A failed
// call does nothing but return the code: no byte is written or read, no out
// value is stored, realloc leaves the block as it was, a release releases
// nothing, a cleanup run runs nothing; alloc and deformAllocateMatrix leave the
// pointer null, as after any failure of theirs.
// succeedCallWith / succeedNextWith make a call do its work and return the
// given non-negative code in place of 0.
//
// ---- the double's archive encoding ------------------------------------------
// Little-endian throughout. A preamble is 16 bytes (not 12): tag in bytes 0-3,
// the record length in bytes 4-7 (written as 0), version in bytes 8-11, the
// marker "RCRD" in bytes 12-15; readPreamble refuses a wrong marker with
// resultBadPreamble. A bare double is its 8 bytes of IEEE bits; a framed double
// is the byte 0xFD and then those 8 bytes; c_Int32 and c_Bool are 4 bytes,
// c_UInt8 one. Every append to an object save moves its bytes to a new block,
// so an address fetched before an append is stale afterwards.
#ifndef ZELARMT_TESTS_DOUBLE_RECORDING_SERVICES_HPP
#define ZELARMT_TESTS_DOUBLE_RECORDING_SERVICES_HPP

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.hpp"
#include "zelarca.h"
#include "zelarmt.h"
#include "zelnlxf.h"
#include "zelsys.h"

namespace recording {

using test_support::Bytes;

// Failures the double makes that the real services have no code for.
enum : c_Int32 {
    resultBadPreamble = -901,    // the preamble marker is missing
    resultForeignBlock = -902,   // a pointer to a block the double did not make
    resultUnknownObject = -903,  // an object save or load the double does not know
};

// ---- log -------------------------------------------------------------------

// Clears the log, the call count, planned results, the cleanup override and
// the construct prefix; library-made objects and new blocks are counted from 1
// again. What a release or a cleanup run failed on purpose left behind is
// released: the bytes of objects the library made and never destroyed, and
// the blocks a failed free or a failed run was to release (until the reset,
// liveObjects() and liveBlocks() count them). Registrations, other live blocks
// and the objects that tests made are kept.
void reset();
const std::vector<std::string>& log();
int callCount();
std::string text(double value);

// ---- faults and results ----------------------------------------------------

void failCall(int callNumber, c_Int32 code);                 // code < 0
void succeedCallWith(int callNumber, c_Int32 code);          // code >= 0
// The occurrence-th call of the function named as in the log, from now.
void failNext(std::string_view function, c_Int32 code, int occurrence = 1);
void succeedNextWith(std::string_view function, c_Int32 code, int occurrence = 1);
// The next cleanup run stores `code` into the caller's result after running
// its entries.
void overrideCleanupResult(c_Int32 code);
// Bytes that every later objectSave.construct leaves in the new object.
void setConstructPrefix(Bytes prefix);

// ---- resources -------------------------------------------------------------

// Blocks made by alloc, realloc, the non-linear service and the helpers below,
// not yet released.
int liveBlocks();
// Object saves and loads made through construct, not yet destructed.
int liveObjects();
std::string blockName(const void* block);
// Blocks past this size are refused as out of memory.
inline constexpr std::int64_t allocationLimit = std::int64_t{1} << 28;

// ---- registration ----------------------------------------------------------

struct Registration {
    c_Int32 tag;
    carca_registeredConstructor construct;
    carca_registeredFieldReader read;
    c_Int32 size;
    bool beforeTests;  // made before GoogleTest ran its first test: from a static initializer
};
// Every call of carca_install_archiveAllocatorAndConstructorFromFunctions since
// the program started; reset() does not clear it, nor does it enter the log.
const std::vector<Registration>& registrations();

// ---- handles that tests make -------------------------------------------------
// None of these logs anything.

class ObjectSave {
public:
    explicit ObjectSave(std::string name, const Bytes& initial = {});
    ~ObjectSave();
    ObjectSave(const ObjectSave&) = delete;
    ObjectSave& operator=(const ObjectSave&) = delete;
    carca_archiveObjectSave* get() { return &object_; }
    Bytes bytes() const;

private:
    carca_archiveObjectSave object_;
};

class ObjectLoad {
public:
    explicit ObjectLoad(std::string name, const Bytes& bytes = {});
    ~ObjectLoad();
    ObjectLoad(const ObjectLoad&) = delete;
    ObjectLoad& operator=(const ObjectLoad&) = delete;
    carca_archiveObjectLoad* get() { return &object_; }
    std::uint64_t readPosition() const { return object_.readPosition; }

private:
    carca_archiveObjectLoad object_;
};

class ArchiveSave {
public:
    explicit ArchiveSave(std::string name);
    ~ArchiveSave();
    ArchiveSave(const ArchiveSave&) = delete;
    ArchiveSave& operator=(const ArchiveSave&) = delete;
    carca_archiveSave* get() { return archive_; }
    const std::vector<Bytes>& objects() const;

private:
    carca_archiveSave* archive_;
};

class ArchiveLoad {
public:
    ArchiveLoad(std::string name, std::vector<Bytes> objects);
    ~ArchiveLoad();
    ArchiveLoad(const ArchiveLoad&) = delete;
    ArchiveLoad& operator=(const ArchiveLoad&) = delete;
    carca_archiveLoad* get() { return archive_; }
    std::size_t remaining() const;

private:
    carca_archiveLoad* archive_;
};

// ---- the encoding ------------------------------------------------------------

namespace encode {
inline constexpr std::size_t preambleSize = 16;
inline constexpr std::size_t bareDoubleSize = 8;
inline constexpr std::size_t framedDoubleSize = 9;
inline constexpr std::uint8_t framedMarker = 0xFD;

Bytes preamble(std::uint32_t version, std::uint32_t tag, std::uint32_t length = 0);
Bytes bare(double value);
Bytes framed(double value);
Bytes int32(c_Int32 value);
Bytes boolean(c_Bool value);
Bytes uint8(c_UInt8 value);
Bytes join(std::initializer_list<Bytes> parts);
}  // namespace encode

// ---- values of the non-linear service -----------------------------------------
// Lists and matrix storage as cmath_xformDeform_init and _allocateMatrix_ make
// them, all zeroed, count n; everything else zero. freeDeform releases them.
cmath_xformDeform makeDeform(c_Int32 n);
void freeDeform(cmath_xformDeform& value);
// A number list of `count` zeroed doubles in a block that realloc can resize.
cmath_xformPoly makePoly(c_Int32 count);
void freePoly(cmath_xformPoly& value);

}  // namespace recording

#endif
