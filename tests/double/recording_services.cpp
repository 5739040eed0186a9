// The recording double of the three services; see recording_services.hpp for
// the log format, the encoding and the fault model.
#include "recording_services.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>

// The archive keeps its own copy of the bytes of each appended object, in the order of the
// appends, so a test can read them after the objects are gone.
struct carca_archiveSave {
    std::string name;
    std::vector<recording::Bytes> objects;
};

// A deque, because objects are taken from the front one at a time and what is left stays in order
// for the next call.
struct carca_archiveLoad {
    std::string name;
    std::deque<recording::Bytes> objects;
};

namespace recording {
namespace {

// The name is for the log and changes at reset(), while the serial identifies one allocation even
// when its address is used again. The size bounds the copy in realloc and tells deformInit whether
// the input vectors may be read for the log.
struct BlockInfo {
    std::string name;
    std::int64_t size;
    std::uint64_t serial;  // order of making, never reset
};

// libraryMade decides who forgets the entry: constructObject sets it, and then destruct or reset()
// removes the entry. For the test's own wrappers it is false, and their destructors do the
// removal.
struct ObjectInfo {
    std::string name;
    bool isSave;
    bool libraryMade;
    c_UInt8* bytes = nullptr;  // what the object holds, kept here for reset()
};

// The count in remaining drops by one at each call of the function, and the plan is due when it
// reaches zero or less. A negative code makes the call fail before its work, any other code
// replaces its result.
struct FunctionPlan {
    std::string function;
    int remaining;
    c_Int32 code;
};

// All the state of the double is in one process-wide object. reset() clears the log, the plans and
// the name counters between tests, while the registrations, testsStarted and the block serials
// live on.
struct State {
    std::vector<std::string> log;
    int calls = 0;
    // Keyed by the call number, which starts at 1 after reset(). An entry is removed by the call
    // it applies to.
    std::map<int, c_Int32> byCall;
    // The order matters: when two plans are due at the same call, the one added earlier goes
    // first.
    std::vector<FunctionPlan> byFunction;
    // Used up by the next cleanupExecute that gets through its releases; a run that fails or is
    // refused before them leaves it in place.
    std::optional<c_Int32> cleanupOverride;
    Bytes constructPrefix;

    // Keyed by the start of the block. An address in this map may be released; a pointer into the
    // middle of a block counts as foreign.
    std::map<const void*, BlockInfo> blocks;
    std::uint64_t blockSerial = 0;
    int blockCounter = 0;
    std::map<const void*, int> matrices;  // row block -> number of rows
    // Blocks that a release failed on purpose left allocated: block, serial.
    std::vector<std::pair<void*, std::uint64_t>> abandoned;

    // Keyed by the address of the object, so an entry holds while the object stays where it was
    // registered.
    std::map<const void*, ObjectInfo> objects;
    int saveCounter = 0;
    int loadCounter = 0;

    // Not cleared by reset(), since registrations made during static initialization happen once in
    // the process and later tests still need to see them.
    std::vector<Registration> registrations;
    bool testsStarted = false;
};

// Reached from the library's static initializer too, so it is made on first use.
State& state() {
    static State instance;
    return instance;
}

// Also the leak check of the whole run: once every test has run, no block of
// the double and no object made through construct may be left.
class TestsStarted : public testing::Environment {
public:
    // googletest calls this before the first test, so a registration that still finds the flag
    // false was made during static initialization or otherwise ahead of the tests.
    void SetUp() override { state().testsStarted = true; }
    void TearDown() override;
};
// The initializer runs for its side effect: the environment has to be added before the tests are
// run. googletest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] testing::Environment* const testsStartedEnvironment =
    testing::AddGlobalTestEnvironment(new TestsStarted);

// ---- blocks ----------------------------------------------------------------

void* makeBlock(std::int64_t size) {
    State& s = state();
    const auto bytes = static_cast<std::size_t>(size);
    // A size of zero still gives a non-null pointer of its own, so an empty block is named,
    // counted and released like any other.
    void* block = ::operator new(bytes);
    if (bytes != 0) std::memset(block, 0, bytes);
    // The name counter restarts at reset() and the serial does not, so two blocks may both be
    // called block#1 in different tests but never share a serial.
    s.blocks[block] = {"block#" + std::to_string(++s.blockCounter), size, ++s.blockSerial};
    return block;
}

bool isBlock(const void* block) { return state().blocks.count(block) != 0; }

// The block stays allocated and listed; it is only noted down for reset(). Null and foreign
// pointers are not in the map and are ignored.
void abandon(void* block) {
    const auto found = state().blocks.find(block);
    if (found != state().blocks.end()) state().abandoned.emplace_back(block, found->second.serial);
}

// There is no check here: the pointer must be the start of a live block, which callers establish
// with isBlock or through the matrix table.
void releaseBlock(void* block) {
    state().blocks.erase(block);
    ::operator delete(block);
}

// The caller's pointer may be of any object type and arrives as an untyped address. Copying its
// bytes reads it without treating it as a void* object, which the aliasing rules would not allow.
void* readPointer(const void* pointerAddress) {
    void* pointer = nullptr;
    std::memcpy(&pointer, pointerAddress, sizeof pointer);
    return pointer;
}

void writePointer(void* pointerAddress, void* pointer) { std::memcpy(pointerAddress, &pointer, sizeof pointer); }

// One block for the row pointers and then one per row, so 3 rows of 2 columns take four blocks:
// with 8-byte pointers 24 bytes, then three times 16. The row block is made first and so gets the
// lowest number in the log.
double** makeMatrix(c_Int32 rows, c_Int32 columns) {
    auto** rowArray = static_cast<double**>(makeBlock(std::int64_t{rows} * std::int64_t{sizeof(double*)}));
    for (c_Int32 r = 0; r < rows; ++r) {
        rowArray[r] = static_cast<double*>(makeBlock(std::int64_t{columns} * std::int64_t{sizeof(double)}));
    }
    // The number of rows cannot be read back from the blocks, so it is kept here. The entry also
    // marks the pointer as a matrix that releaseMatrix accepts.
    state().matrices[rowArray] = rows;
    return rowArray;
}

// False means that the pointer is not a matrix of the double, and then nothing has been touched.
bool releaseMatrix(double** rowArray) {
    State& s = state();
    const auto found = s.matrices.find(rowArray);
    if (found == s.matrices.end()) return false;
    // The rows go first, because their addresses are stored in the row block that is released
    // last.
    for (int r = 0; r < found->second; ++r) releaseBlock(rowArray[r]);
    s.matrices.erase(found);
    releaseBlock(rowArray);
    return true;
}

bool matrixFits(std::int64_t rows, std::int64_t columns) {
    return rows * std::int64_t{sizeof(double*)} + rows * columns * std::int64_t{sizeof(double)} <= allocationLimit;
}

// The seven lists of a deformable value, as the service's init makes them:
// n zeroed entries each.
void makeLists(cmath_xformDeform& value, std::int64_t n) {
    const std::int64_t vectorBytes = n * std::int64_t{sizeof(cmath_vect)};
    value.vectorList1 = static_cast<cmath_vect*>(makeBlock(vectorBytes));
    value.vectorList2 = static_cast<cmath_vect*>(makeBlock(vectorBytes));
    value.vectorList3 = static_cast<cmath_vect*>(makeBlock(vectorBytes));
    value.vectorList4 = static_cast<cmath_vect*>(makeBlock(vectorBytes));
    value.flagList = static_cast<c_Bool*>(makeBlock(n * std::int64_t{sizeof(c_Bool)}));
    value.numberList1 = static_cast<double*>(makeBlock(n * std::int64_t{sizeof(double)}));
    value.numberList2 = static_cast<double*>(makeBlock(n * std::int64_t{sizeof(double)}));
}

using DeformLists = std::array<void*, 7>;
// Copies the seven pointers, so that the old lists can still be released after the fields of the
// value have been overwritten.
DeformLists listsOf(const cmath_xformDeform& value) {
    return {value.vectorList1, value.vectorList2, value.vectorList3, value.vectorList4,
            value.flagList,    value.numberList1, value.numberList2};
}
void releaseLists(const DeformLists& lists) {
    for (void* list : lists) {
        // Skips null and foreign pointers. A pointer that occurs twice is released once, as the
        // first release takes it out of the map.
        if (isBlock(list)) releaseBlock(list);
    }
}

// ---- objects ---------------------------------------------------------------

std::string objectName(const void* object) {
    if (object == nullptr) return "null";
    const auto found = state().objects.find(object);
    return found == state().objects.end() ? "unknown" : found->second.name;
}

// The direction must match as well: a load object handed to a save function is treated as unknown.
bool isObject(const void* object, bool save) {
    const auto found = state().objects.find(object);
    return found != state().objects.end() && found->second.isSave == save;
}

// Uses the plain operator new to match the operator delete in releaseBytes. These bytes are not in
// the block map, so they do not show up in liveBlocks() or take a block number.
c_UInt8* copyBytes(const Bytes& bytes) {
    auto* copy = static_cast<c_UInt8*>(::operator new(bytes.size()));
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

// Leaves the object empty, so a second release deletes null and does nothing. The copy of the
// pointer in ObjectInfo is not updated here; for an object that stays registered as library-made
// the caller has to do it, or reset() would delete the bytes again.
void releaseBytes(carca_archiveObjectSave* object) {
    ::operator delete(object->vector.begin);
    object->vector = {nullptr, 0, 0};
}

void releaseBytes(carca_archiveObjectLoad* object) {
    ::operator delete(object->bytes);
    object->bytes = nullptr;
    object->size = 0;
    object->readPosition = 0;
}

// ---- calls -----------------------------------------------------------------

std::string number(std::int64_t value) { return std::to_string(value); }

// One service call: numbered and logged when it starts, so that calls it makes
// itself (the releases of a cleanup run) come after it in the log.
class Call {
public:
    // The line is remembered by index and not by reference, because nested calls add lines and may
    // move the strings of the log.
    explicit Call(std::string_view name) : index_(state().log.size()) {
        State& s = state();
        number_ = ++s.calls;
        s.log.emplace_back(name);
        // A plan by number wins over a plan by function. The function's plans are still counted
        // below, and one due at this call is used up even though its code is not applied.
        const auto byCall = s.byCall.find(number_);
        if (byCall != s.byCall.end()) {
            planned_ = byCall->second;
            s.byCall.erase(byCall);
        }
        // Every plan for this function counts the call; the first one due
        // applies, and another one due at the same call applies to the next.
        auto due = s.byFunction.end();
        for (auto plan = s.byFunction.begin(); plan != s.byFunction.end(); ++plan) {
            if (plan->function != name) continue;
            // An occurrence of 1 means the next call. Zero or a negative number acts in the same
            // way, because the count is lowered before the test.
            if (--plan->remaining <= 0) {
                if (due == s.byFunction.end()) {
                    due = plan;
                } else {
                    // With two plans for the next "free", coded -1 and -2, both reach zero at the
                    // first call. That call takes -1, the second plan is set back to 1, and the
                    // following "free" takes -2.
                    plan->remaining = 1;
                }
            }
        }
        if (due != s.byFunction.end()) {
            if (!planned_) planned_ = due->code;
            // Erased after the loop, since erasing inside it would invalidate the iterators in
            // use.
            s.byFunction.erase(due);
        }
    }

    // Text goes to this call's own line even when nested calls have added lines after it.
    void arg(std::string_view text) {
        std::string& line = state().log[index_];
        line += ' ';
        line += text;
    }
    void arg(std::int64_t value) { arg(number(value)); }

    // True for a negative plan alone. A planned success code lets the work go on and is applied in
    // finish().
    bool failsNow() const { return planned_ && *planned_ < 0; }
    // Reads planned_ without a check, so it may be called only after failsNow() has returned true.
    c_Int32 fail() { return finish(*planned_); }

    // The natural result of the work; a planned success code replaces a 0.
    c_Int32 finish(c_Int32 natural) {
        // A real failure beats a planned success: with 1 planned, a natural 0 becomes 1 and is
        // logged as "=> 1", but a natural negative code is returned as it is. A result of 0 adds
        // nothing to the line.
        c_Int32 result = natural;
        if (natural >= 0 && planned_) result = *planned_;
        if (result != 0) state().log[index_] += " => " + number(result);
        return result;
    }

private:
    std::size_t index_;
    int number_ = 0;
    std::optional<c_Int32> planned_;
};

// ---- calls on objects ----------------------------------------------------------

template <class Object>
inline constexpr bool isSaveObject = std::is_same_v<Object, carca_archiveObjectSave>;

// construct: a new object of the library's, named prefix#n, filled in by `fill`.
template <class Object, class Fill>
c_Int32 constructObject(std::string_view logName, Object* object, const char* prefix, int& counter, Fill fill) {
    // The counter moves on only after the planned failure and the null check, so a construct that
    // fails uses up no name and the next object still gets the next number.
    Call call(logName);
    if (call.failsNow()) return call.fail();
    if (object == nullptr) return call.finish(carcaResultNullArgument);
    std::string name = prefix + std::to_string(++counter);
    call.arg(name);
    // The fill function returns the address of the bytes it gave the object. It is kept in the
    // entry because reset() may run when the object's own storage no longer exists.
    c_UInt8* bytes = fill(*object);
    state().objects[object] = {std::move(name), isSaveObject<Object>, true, bytes};
    return call.finish(0);
}

// destruct: the bytes released; an object the library made is forgotten.
template <class Object>
c_Int32 destructObject(std::string_view logName, void* object) {
    Call call(logName);
    // The name has to be logged before the work, as the entry may be gone afterwards.
    call.arg(objectName(object));
    // A planned failure leaves the bytes and the entry as they were; for an object of the
    // library's, reset() then releases the bytes.
    if (call.failsNow()) return call.fail();
    if (object == nullptr) return call.finish(carcaResultNullArgument);
    if (!isObject(object, isSaveObject<Object>)) return call.finish(resultUnknownObject);
    releaseBytes(static_cast<Object*>(object));
    // An object owned by a test wrapper stays registered, now empty, until the wrapper's
    // destructor removes it.
    if (state().objects[object].libraryMade) state().objects.erase(object);
    return call.finish(0);
}

// The start of a call that moves an object into or out of an archive: both
// named in the log, then the planned failure, the null and unknown objects.
template <class Archive, class Object>
std::optional<c_Int32> refuseArchiveCall(Call& call, const Archive* archive, const Object* object) {
    // Both names are logged before any refusal, so the log shows what was passed even when the
    // call fails. An empty optional tells the caller to go on; a value is the finished result, to
    // be returned unchanged.
    call.arg(archive == nullptr ? "null" : archive->name);
    call.arg(objectName(object));
    if (call.failsNow()) return call.fail();
    if (archive == nullptr || object == nullptr) return call.finish(carcaResultNullArgument);
    if (!isObject(object, isSaveObject<Object>)) return call.finish(resultUnknownObject);
    return std::nullopt;
}

// ---- the encoding ------------------------------------------------------------

constexpr std::uint8_t preambleMarker[4] = {'R', 'C', 'R', 'D'};

// Lowest byte first, whatever the byte order of the machine: 0x01020304 is written as 04 03 02 01.
void putU32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
void putU64(Bytes& out, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
std::uint32_t getU32(const c_UInt8* in) {
    // Each byte is widened to 32 unsigned bits before the shift. As a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 | std::uint32_t{in[3]} << 24;
}
std::uint64_t getU64(const c_UInt8* in) { return std::uint64_t{getU32(in)} | std::uint64_t{getU32(in + 4)} << 32; }

c_Int32 append(carca_archiveObjectSave* object, const Bytes& data) {
    if (object == nullptr) return carcaResultNullArgument;
    if (!isObject(object, true)) return resultUnknownObject;
    cstd_vector8& vector = object->vector;
    const auto oldSize = static_cast<std::size_t>(vector.size);
    // The size field is a signed 32-bit count. The limit is compared by subtraction, so the sum
    // cannot overflow before it is checked.
    if (data.size() > static_cast<std::size_t>(INT32_MAX) - oldSize) return carcaResultObjectTooLarge;
    // A new block on every append: an address fetched earlier goes stale.
    auto* grown = static_cast<c_UInt8*>(::operator new(oldSize + data.size()));
    if (oldSize != 0) std::memcpy(grown, vector.begin, oldSize);
    if (!data.empty()) std::memcpy(grown + oldSize, data.data(), data.size());
    ::operator delete(vector.begin);
    vector.begin = grown;
    // Must follow each change of the block: reset() deletes the address in this entry, and the old
    // block has just been deleted.
    state().objects[object].bytes = grown;
    vector.size = static_cast<c_Int32>(oldSize + data.size());
    vector.capacity = vector.size;
    return 0;
}

// The n bytes at the read position, or a failure; the position is not moved.
c_Int32 peek(carca_archiveObjectLoad* object, std::size_t n, const c_UInt8** at) {
    if (object == nullptr) return carcaResultNullArgument;
    if (!isObject(object, false)) return resultUnknownObject;
    // The first test keeps the unsigned subtraction from wrapping when the position is already
    // past the end. With size 10 and position 8, a request for 4 bytes finds 2 left and is
    // refused.
    if (object->readPosition > object->size || object->size - object->readPosition < n) {
        return carcaResultReadPastEnd;
    }
    *at = object->bytes + object->readPosition;
    return 0;
}

// `decode(at, value)` stores the value of the bytes at `at`, or refuses them
// with a code of its own and stores nothing.
template <class Value, class Decode>
c_Int32 popPrimitive(std::string_view name, carca_archiveObjectLoad* object, Value* value, std::size_t size,
                     Decode decode, std::string (*show)(Value)) {
    Call call(name);
    call.arg(objectName(object));
    if (call.failsNow()) return call.fail();
    if (value == nullptr) return call.finish(carcaResultNullArgument);
    const c_UInt8* at = nullptr;
    // The position moves only after both the range check and the decoding have succeeded, so a
    // refused read can be repeated at the same place and *value is left alone.
    c_Int32 result = peek(object, size, &at);
    if (result >= 0) result = decode(at, *value);
    if (result < 0) return call.finish(result);
    object->readPosition += size;
    call.arg(show(*value));
    return call.finish(0);
}

template <class Value>
c_Int32 pushPrimitive(std::string_view name, carca_archiveObjectSave* object, const Value* value,
                      Bytes (*encodeValue)(Value), std::string (*show)(Value)) {
    Call call(name);
    call.arg(objectName(object));
    // The value is logged before the planned failure is applied, so a failed push still shows what
    // would have been written.
    if (value != nullptr) call.arg(show(*value));
    if (call.failsNow()) return call.fail();
    if (value == nullptr) return call.finish(carcaResultNullArgument);
    // A null or unknown object is refused in append, which leaves the object unchanged on any
    // failure.
    return call.finish(append(object, encodeValue(*value)));
}

std::string showDouble(double value) { return text(value); }
std::string showInt32(c_Int32 value) { return number(value); }
// The byte is widened to an integer, so 65 appears in the log as "65" and not as a letter.
std::string showUInt8(c_UInt8 value) { return number(value); }

// Turns the release function of a cleanup entry into a stable name for the log, where an address
// would differ between runs.
std::string releaseName(csys_releaseFunction function) {
    if (function == nullptr) return "null";
    if (function == &carca_archiveObjectSave_destruct) return "objectSave.destruct";
    if (function == &carca_archiveObjectLoad_destruct) return "objectLoad.destruct";
    if (function == &csys_memory_free_internal) return "free";
    return "unknownFunction";
}

}  // namespace

// ---- the test API ------------------------------------------------------------

void reset() {
    State& s = state();
    s.log.clear();
    s.calls = 0;
    s.byCall.clear();
    s.byFunction.clear();
    s.cleanupOverride.reset();
    s.constructPrefix.clear();
    s.blockCounter = 0;
    s.saveCounter = 0;
    s.loadCounter = 0;
    // The serial guards against a reused address. If a block with serial 5 was abandoned, then
    // released after all, and a new block with serial 9 got the same address, the serials differ
    // and the new block is left alone.
    for (const auto& [block, serial] : s.abandoned) {
        const auto found = s.blocks.find(block);
        if (found != s.blocks.end() && found->second.serial == serial) releaseBlock(block);
    }
    s.abandoned.clear();
    std::vector<BlockInfo*> live;
    for (auto& [block, info] : s.blocks) live.push_back(&info);
    // The map is ordered by address, which varies from run to run. Sorting by serial names the
    // oldest survivor prior#1 each time.
    std::sort(live.begin(), live.end(), [](const BlockInfo* a, const BlockInfo* b) { return a->serial < b->serial; });
    int prior = 0;
    // Block numbers start again at 1, so surviving blocks are renamed to keep them apart from the
    // new test's block#1.
    for (BlockInfo* info : live) info->name = "prior#" + std::to_string(++prior);
    // Objects the library made and never destroyed: their storage is gone, the
    // bytes they held are released here.
    std::erase_if(s.objects, [](const auto& entry) {
        if (entry.second.libraryMade) ::operator delete(entry.second.bytes);
        return entry.second.libraryMade;
    });
}

const std::vector<std::string>& log() { return state().log; }
int callCount() { return state().calls; }

std::string text(double value) {
    // to_chars would not show the payload of a NaN. Its bits are printed instead, for example
    // nan(0x7ff8000000000000), so that two different NaNs can be told apart in the log.
    if (std::isnan(value)) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "nan(0x%016llx)",
                      static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
        return buffer;
    }
    char buffer[64];
    // Gives the shortest text that reads back as the same double: 0.1 is shown as 0.1, and
    // negative zero keeps its sign as -0.
    const auto converted = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, converted.ptr);
}

// Shares one map with succeedCallWith; the sign of the code decides between failure and success. A
// second plan for the same call number replaces the first.
void failCall(int callNumber, c_Int32 code) { state().byCall[callNumber] = code; }
void succeedCallWith(int callNumber, c_Int32 code) { state().byCall[callNumber] = code; }
// Unlike plans by number, plans for the same function add up, each with its own countdown from the
// moment it is added.
void failNext(std::string_view function, c_Int32 code, int occurrence) {
    state().byFunction.push_back({std::string(function), occurrence, code});
}
void succeedNextWith(std::string_view function, c_Int32 code, int occurrence) {
    state().byFunction.push_back({std::string(function), occurrence, code});
}
void overrideCleanupResult(c_Int32 code) { state().cleanupOverride = code; }
void setConstructPrefix(Bytes prefix) { state().constructPrefix = std::move(prefix); }

// Counts each list, row block and matrix row separately, and includes blocks left over from before
// the last reset().
int liveBlocks() { return static_cast<int>(state().blocks.size()); }
// Leaves out the objects that the test's own wrappers registered.
int liveObjects() {
    return static_cast<int>(
        std::count_if(state().objects.begin(), state().objects.end(), [](const auto& e) { return e.second.libraryMade; }));
}
std::string blockName(const void* block) {
    if (block == nullptr) return "null";
    const auto found = state().blocks.find(block);
    return found == state().blocks.end() ? "foreign" : found->second.name;
}

const std::vector<Registration>& registrations() { return state().registrations; }

// The address of the member is registered, so the library may use the object like one it
// constructed. Its bytes are not noted in the entry, because the destructor releases them from the
// object itself.
ObjectSave::ObjectSave(std::string name, const Bytes& initial) {
    object_.vector = {copyBytes(initial), static_cast<c_Int32>(initial.size()), static_cast<c_Int32>(initial.size())};
    state().objects[&object_] = {std::move(name), true, false};
}
ObjectSave::~ObjectSave() {
    releaseBytes(&object_);
    state().objects.erase(&object_);
}
// Returns a copy, which stays valid when a later append replaces the block. After the object has
// been moved into an archive the result is empty.
Bytes ObjectSave::bytes() const {
    const auto size = static_cast<std::size_t>(object_.vector.size);
    return size == 0 ? Bytes{} : Bytes(object_.vector.begin, object_.vector.begin + size);
}

ObjectLoad::ObjectLoad(std::string name, const Bytes& bytes) {
    object_.size = bytes.size();
    object_.readPosition = 0;
    object_.bytes = copyBytes(bytes);
    state().objects[&object_] = {std::move(name), false, false};
}
ObjectLoad::~ObjectLoad() {
    releaseBytes(&object_);
    state().objects.erase(&object_);
}

ArchiveSave::ArchiveSave(std::string name) : archive_(new carca_archiveSave{std::move(name), {}}) {}
ArchiveSave::~ArchiveSave() { delete archive_; }
const std::vector<Bytes>& ArchiveSave::objects() const { return archive_->objects; }

ArchiveLoad::ArchiveLoad(std::string name, std::vector<Bytes> objects)
    : archive_(new carca_archiveLoad{std::move(name), std::deque<Bytes>(objects.begin(), objects.end())}) {}
ArchiveLoad::~ArchiveLoad() { delete archive_; }
std::size_t ArchiveLoad::remaining() const { return archive_->objects.size(); }

namespace encode {
// The stored order differs from the parameters: tag, length, version and marker, 4 bytes each.
// Version 1, tag 7 and length 0 give 07 00 00 00, 00 00 00 00, 01 00 00 00 and then the letters
// RCRD.
Bytes preamble(std::uint32_t version, std::uint32_t tag, std::uint32_t length) {
    Bytes out;
    putU32(out, tag);
    putU32(out, length);
    putU32(out, version);
    out.insert(out.end(), std::begin(preambleMarker), std::end(preambleMarker));
    return out;
}
Bytes bare(double value) {
    Bytes out;
    // The bits are stored and not a converted number, so negative zero and the payload of a NaN
    // survive the round trip.
    putU64(out, std::bit_cast<std::uint64_t>(value));
    return out;
}
Bytes framed(double value) {
    // The braces make a vector holding the marker as its one element. The eight bytes of the
    // double follow, nine in all.
    Bytes out{framedMarker};
    putU64(out, std::bit_cast<std::uint64_t>(value));
    return out;
}
Bytes int32(c_Int32 value) {
    Bytes out;
    putU32(out, static_cast<std::uint32_t>(value));
    return out;
}
// A boolean takes four bytes, and its value is written as it is, without being reduced to 0 or 1.
Bytes boolean(c_Bool value) { return int32(value); }
Bytes uint8(c_UInt8 value) { return Bytes{value}; }
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
}  // namespace encode

cmath_xformDeform makeDeform(c_Int32 n) {
    cmath_xformDeform value{};
    // A negative n gives empty lists but is still stored in count, so a test can build a value
    // with a bad count that can nevertheless be freed.
    const std::int64_t count = std::max<c_Int32>(n, 0);
    value.count = n;
    makeLists(value, count);
    // Made after the seven lists, so just after reset() the lists are block#1 to block#7 and the
    // row block is block#8.
    value.matrixRows = makeMatrix(static_cast<c_Int32>(count + CMATH_XFORMDEFORM_EXTRA_ROWS), static_cast<c_Int32>(count));
    return value;
}

// Works on what the value holds at this moment: lists that are no longer live blocks are skipped,
// and so is a matrix the double does not know. Clearing the fields makes a second call harmless.
void freeDeform(cmath_xformDeform& value) {
    releaseLists(listsOf(value));
    if (value.matrixRows != nullptr) releaseMatrix(value.matrixRows);
    value.vectorList1 = value.vectorList2 = value.vectorList3 = value.vectorList4 = nullptr;
    value.flagList = nullptr;
    value.numberList1 = value.numberList2 = nullptr;
    value.matrixRows = nullptr;
    value.count = 0;
}

cmath_xformPoly makePoly(c_Int32 count) {
    cmath_xformPoly value{};
    value.count = count;
    // A negative count gives an empty block, while the count field keeps the number as passed.
    value.numberList =
        static_cast<double*>(makeBlock(std::int64_t{std::max<c_Int32>(count, 0)} * std::int64_t{sizeof(double)}));
    return value;
}

void freePoly(cmath_xformPoly& value) {
    if (isBlock(value.numberList)) releaseBlock(value.numberList);
    value.numberList = nullptr;
    value.count = 0;
}

namespace {
void TestsStarted::TearDown() {
    // Runs first so that blocks whose release a test failed on purpose are freed and not reported
    // as leaks. The blocks reported below therefore carry their prior#n names.
    reset();
    for (const auto& entry : state().blocks) {
        ADD_FAILURE() << "a block of the services was not released: " << entry.second.name << " of "
                      << entry.second.size << " bytes";
    }
    for (const auto& entry : state().objects) {
        if (entry.second.libraryMade) ADD_FAILURE() << "an object made by construct was not destroyed: " << entry.second.name;
    }
}
}  // namespace

}  // namespace recording

// ---- the service functions ---------------------------------------------------

using recording::Bytes;
using recording::Call;
using recording::objectName;
using recording::state;

extern "C" {

// ---- zelarca: objects ----

c_Int32 carca_archiveObjectSave_construct(carca_archiveObjectSave* object) {
    return recording::constructObject("objectSave.construct", object, "save#", state().saveCounter,
                                      [](carca_archiveObjectSave& save) {
                                          // A construct prefix makes each new save object start
                                          // with bytes already in it, so its size is not zero
                                          // before the library has written anything.
                                          const Bytes& prefix = state().constructPrefix;
                                          const auto size = static_cast<c_Int32>(prefix.size());
                                          save.vector = {recording::copyBytes(prefix), size, size};
                                          return save.vector.begin;
                                      });
}

c_Int32 carca_archiveObjectLoad_construct(carca_archiveObjectLoad* object) {
    return recording::constructObject("objectLoad.construct", object, "load#", state().loadCounter,
                                      [](carca_archiveObjectLoad& load) {
                                          load.size = 0;
                                          load.readPosition = 0;
                                          // A load object starts without bytes and is filled by
                                          // popFrontObject. Reading from it before that finds
                                          // nothing left at the position.
                                          load.bytes = nullptr;
                                          return load.bytes;
                                      });
}

c_Int32 carca_archiveObjectSave_destruct(void* object) {
    return recording::destructObject<carca_archiveObjectSave>("objectSave.destruct", object);
}

c_Int32 carca_archiveObjectLoad_destruct(void* object) {
    return recording::destructObject<carca_archiveObjectLoad>("objectLoad.destruct", object);
}

c_Int32 carca_archiveSave_appendObject(carca_archiveSave* archive, carca_archiveObjectSave* object) {
    Call call("appendObject");
    if (const auto refused = recording::refuseArchiveCall(call, archive, object)) return *refused;
    const auto size = static_cast<std::size_t>(object->vector.size);
    // The bytes are copied into the archive before the object is emptied, in the next step.
    archive->objects.push_back(size == 0 ? Bytes{} : Bytes(object->vector.begin, object->vector.begin + size));
    recording::releaseBytes(object);
    // The object stays registered and still has to be destructed. Clearing the pointer keeps
    // reset() from deleting the bytes a second time if that does not happen.
    state().objects[object].bytes = nullptr;
    return call.finish(0);
}

c_Int32 carca_archiveLoad_popFrontArchiveObjectLoad(carca_archiveLoad* archive, carca_archiveObjectLoad* object) {
    Call call("popFrontObject");
    if (const auto refused = recording::refuseArchiveCall(call, archive, object)) return *refused;
    // Checked before the old bytes are released, so an empty archive leaves the object and its
    // read position as they were.
    if (archive->objects.empty()) return call.finish(carcaResultNoMoreObjects);
    recording::releaseBytes(object);
    object->bytes = recording::copyBytes(archive->objects.front());
    object->size = archive->objects.front().size();
    object->readPosition = 0;
    // The entry has to follow the new bytes, so that reset() can release them if the object is not
    // destructed.
    state().objects[object].bytes = object->bytes;
    archive->objects.pop_front();
    return call.finish(0);
}

// ---- zelarca: records and primitives ----

c_Int32 carca_archiveObjectSave_writePreamble(carca_archiveObjectSave* object, c_Int32 version, c_Int32 tag) {
    Call call("writePreamble");
    call.arg(objectName(object));
    call.arg(version);
    call.arg(tag);
    if (call.failsNow()) return call.fail();
    return call.finish(recording::append(
        object, recording::encode::preamble(static_cast<std::uint32_t>(version), static_cast<std::uint32_t>(tag))));
}

c_Int32 carca_archiveObjectLoad_readPreamble(carca_archiveObjectLoad* object, c_Int32* version, c_Int32* tag,
                                             c_Int32* length) {
    Call call("readPreamble");
    call.arg(objectName(object));
    if (call.failsNow()) return call.fail();
    if (version == nullptr || tag == nullptr || length == nullptr) return call.finish(carcaResultNullArgument);
    const c_UInt8* at = nullptr;
    const c_Int32 result = recording::peek(object, recording::encode::preambleSize, &at);
    if (result < 0) return call.finish(result);
    // The marker is the last of the four fields, at offset 12. It is checked before the outputs
    // are written, so a bad preamble changes neither them nor the read position.
    if (std::memcmp(at + 12, recording::preambleMarker, 4) != 0) return call.finish(recording::resultBadPreamble);
    *tag = static_cast<c_Int32>(recording::getU32(at));
    *length = static_cast<c_Int32>(recording::getU32(at + 4));
    *version = static_cast<c_Int32>(recording::getU32(at + 8));
    object->readPosition += recording::encode::preambleSize;
    call.arg(*version);
    call.arg(*tag);
    // Logged as an unsigned number while the caller gets a signed one: the bytes FF FF FF FF show
    // as 4294967295 here and arrive as -1 in *length.
    call.arg(std::int64_t{recording::getU32(at + 4)});
    return call.finish(0);
}

c_Int32 carca_archiveObjectSave_pushBack_double(carca_archiveObjectSave* object, const double* value) {
    return recording::pushPrimitive<double>("pushBack_double", object, value, &recording::encode::bare,
                                            &recording::showDouble);
}
c_Int32 carca_archiveObjectSave_pushBack_c_Int32(carca_archiveObjectSave* object, const c_Int32* value) {
    return recording::pushPrimitive<c_Int32>("pushBack_c_Int32", object, value, &recording::encode::int32,
                                             &recording::showInt32);
}
c_Int32 carca_archiveObjectSave_pushBack_c_Bool(carca_archiveObjectSave* object, const c_Bool* value) {
    return recording::pushPrimitive<c_Bool>("pushBack_c_Bool", object, value, &recording::encode::boolean,
                                            &recording::showInt32);
}
c_Int32 carca_archiveObjectSave_pushBack_c_UInt8(carca_archiveObjectSave* object, const c_UInt8* value) {
    return recording::pushPrimitive<c_UInt8>("pushBack_c_UInt8", object, value, &recording::encode::uint8,
                                             &recording::showUInt8);
}
// Differs from pushBack_double in its marker byte in front and in its name in the log, which
// failNext must use to reach it.
c_Int32 carca_archiveObjectSave_byValue_double(carca_archiveObjectSave* object, const double* value) {
    return recording::pushPrimitive<double>("pushBackFramed_double", object, value, &recording::encode::framed,
                                            &recording::showDouble);
}

c_Int32 carca_archiveObjectLoad_popFront_double(carca_archiveObjectLoad* object, double* value) {
    return recording::popPrimitive<double>(
        "popFront_double", object, value, recording::encode::bareDoubleSize,
        [](const c_UInt8* at, double& v) { v = std::bit_cast<double>(recording::getU64(at)); return 0; },
        &recording::showDouble);
}
c_Int32 carca_archiveObjectLoad_popFront_c_Int32(carca_archiveObjectLoad* object, c_Int32* value) {
    return recording::popPrimitive<c_Int32>(
        "popFront_c_Int32", object, value, 4,
        [](const c_UInt8* at, c_Int32& v) { v = static_cast<c_Int32>(recording::getU32(at)); return 0; },
        &recording::showInt32);
}
// The four bytes are taken over unchanged, so a stored 2 reaches the caller as 2.
c_Int32 carca_archiveObjectLoad_popFront_c_Bool(carca_archiveObjectLoad* object, c_Bool* value) {
    return recording::popPrimitive<c_Bool>(
        "popFront_c_Bool", object, value, 4,
        [](const c_UInt8* at, c_Bool& v) { v = static_cast<c_Bool>(recording::getU32(at)); return 0; },
        &recording::showInt32);
}
c_Int32 carca_archiveObjectLoad_popFront_c_UInt8(carca_archiveObjectLoad* object, c_UInt8* value) {
    return recording::popPrimitive<c_UInt8>(
        "popFront_c_UInt8", object, value, 1, [](const c_UInt8* at, c_UInt8& v) { v = at[0]; return 0; },
        &recording::showUInt8);
}
c_Int32 carca_archiveObjectLoad_byValue_double(carca_archiveObjectLoad* object, double* value) {
    return recording::popPrimitive<double>(
        "popFrontFramed_double", object, value, recording::encode::framedDoubleSize,
        [](const c_UInt8* at, double& v) {
            // A wrong marker is refused before the value is touched, and popPrimitive then leaves
            // the position on the marker. Both returns spell out c_Int32 because a lambda with two
            // return statements needs the same type in each.
            if (at[0] != recording::encode::framedMarker) return c_Int32{carcaResultBadFramedDouble};
            v = std::bit_cast<double>(recording::getU64(at + 1));
            return c_Int32{0};
        },
        &recording::showDouble);
}

// ---- zelarca: registration ----

c_Int32 carca_install_archiveAllocatorAndConstructorFromFunctions(c_Int32 tag, carca_registeredConstructor construct,
                                                                   carca_registeredFieldReader read, c_Int32 size) {
    auto& s = state();
    // No Call is made here, so registrations neither take a call number nor appear in the log. The
    // entry is kept even when a function is null and the call fails.
    s.registrations.push_back({tag, construct, read, size, !s.testsStarted});
    if (construct == nullptr || read == nullptr) return carcaResultNullArgument;
    return 0;
}

// ---- zelsys ----

c_Int32 cstd_vector8_getSize(const cstd_vector8* vector, c_Int32* size) {
    Call call("getSize");
    // The lookup uses the vector's own address, so the name of an object appears only when the
    // vector lies at the start of a registered object.
    call.arg(objectName(vector));
    if (call.failsNow()) return call.fail();
    if (vector == nullptr || size == nullptr) return call.finish(csysResultNullArgument);
    *size = vector->size;
    call.arg(*size);
    return call.finish(0);
}

// The address is handed out as it is and holds until the next append, which moves the bytes to a
// new block.
c_Int32 cstd_vector8_getBegin(cstd_vector8* vector, c_UInt8** begin) {
    Call call("getBegin");
    call.arg(objectName(vector));
    if (call.failsNow()) return call.fail();
    if (vector == nullptr || begin == nullptr) return call.finish(csysResultNullArgument);
    *begin = vector->begin;
    return call.finish(0);
}

c_Int32 csys_memory_alloc_internal(int64_t size, void* pointerAddress) {
    Call call("alloc");
    call.arg(size);
    if (pointerAddress == nullptr) return call.finish(call.failsNow() ? call.fail() : csysResultNullArgument);
    // After any failure the pointer is null: there is no block to release.
    recording::writePointer(pointerAddress, nullptr);
    if (call.failsNow()) return call.fail();
    if (size < 0) return call.finish(csysResultNegativeSize);
    if (size > recording::allocationLimit) return call.finish(csysResultOutOfMemory);
    // A size of zero is a success too: the caller gets a non-null pointer that has to be freed.
    void* block = recording::makeBlock(size);
    recording::writePointer(pointerAddress, block);
    call.arg(recording::blockName(block));
    return call.finish(0);
}

c_Int32 csys_memory_realloc_internal(int64_t size, void* pointerAddress) {
    Call call("realloc");
    call.arg(size);
    // Read ahead of the planned failure so that the log names the old block in any case.
    void* old = pointerAddress == nullptr ? nullptr : recording::readPointer(pointerAddress);
    call.arg(recording::blockName(old));
    if (call.failsNow()) return call.fail();
    if (pointerAddress == nullptr) return call.finish(csysResultNullArgument);
    // Refused before the size lookup below, where indexing the map with an unknown address would
    // add an entry for it. On each refusal the old block and the caller's pointer stay as they
    // were.
    if (old != nullptr && !recording::isBlock(old)) return call.finish(recording::resultForeignBlock);
    if (size < 0) return call.finish(csysResultNegativeSize);
    if (size > recording::allocationLimit) return call.finish(csysResultOutOfMemory);
    // A new block is made even when the size shrinks or stays the same, and while the old one is
    // still live, so the address is sure to change.
    void* block = recording::makeBlock(size);
    if (old != nullptr) {
        // From 24 to 16 bytes the first 16 are kept. From 16 to 24 all 16 are kept, and the last 8
        // are zero because makeBlock clears the block.
        const std::int64_t kept = std::min(size, state().blocks[old].size);
        if (kept > 0) std::memcpy(block, old, static_cast<std::size_t>(kept));
        recording::releaseBlock(old);
    }
    recording::writePointer(pointerAddress, block);
    call.arg(recording::blockName(block));
    return call.finish(0);
}

c_Int32 csys_memory_free_internal(void* pointerAddress) {
    Call call("free");
    void* block = pointerAddress == nullptr ? nullptr : recording::readPointer(pointerAddress);
    call.arg(recording::blockName(block));
    if (call.failsNow()) {
        // The caller sees a failed release and keeps its pointer. The block stays live for the
        // rest of the test and is left to reset().
        recording::abandon(block);
        return call.fail();
    }
    if (pointerAddress == nullptr) return call.finish(csysResultNullArgument);
    if (block == nullptr) return call.finish(0);
    if (!recording::isBlock(block)) return call.finish(recording::resultForeignBlock);
    recording::releaseBlock(block);
    // The caller's pointer is cleared, so freeing through the same address again succeeds as a
    // free of null.
    recording::writePointer(pointerAddress, nullptr);
    return call.finish(0);
}

c_Int32 csys_cleanupExecute_(csys_cleanupEntry* entries, c_Int32* count, c_Int32* result, c_Int32 keep) {
    Call call("cleanupExecute");
    call.arg(count == nullptr ? std::string("null") : std::to_string(*count));
    call.arg(keep);
    call.arg(result == nullptr ? std::string("null") : std::to_string(*result));
    // The entries are described before any of them runs, while the objects and blocks they point
    // to still have their names.
    if (count != nullptr && entries != nullptr) {
        for (c_Int32 i = 0; i < *count; ++i) {
            const csys_cleanupEntry& entry = entries[i];
            std::string target = objectName(entry.target);
            if (entry.kind == csysCleanupKindMemoryBlock && entry.target != nullptr) {
                // For a memory block the target is the address of the caller's pointer, so the
                // block it points to is named, with an & in front.
                target = std::string("&").append(recording::blockName(recording::readPointer(entry.target)));
            }
            call.arg(std::string("{").append(std::to_string(entry.flags)).append(" ").append(std::to_string(entry.kind))
                         .append(" ").append(target).append(" ").append(recording::releaseName(entry.function)).append("}"));
        }
    }
    if (call.failsNow()) {
        // A planned failure releases nothing and leaves *count alone. The blocks of all entries
        // are handed to reset(), including those that keep would have spared.
        for (c_Int32 i = 0; count != nullptr && entries != nullptr && i < *count; ++i) {
            if (entries[i].kind == csysCleanupKindMemoryBlock && entries[i].target != nullptr) {
                recording::abandon(recording::readPointer(entries[i].target));
            }
        }
        return call.fail();
    }
    if (count == nullptr || result == nullptr) return call.finish(csysResultNullArgument);
    // A null list is accepted when there is nothing in it to release.
    if (entries == nullptr && *count > 0) return call.finish(csysResultNullArgument);
    const c_Int32 floor = keep < 0 ? 0 : keep;
    // Entries run last in, first out, down to the number to keep. With a count of 3 and keep 1,
    // entry 2 runs, then entry 1, and *count ends at 1.
    while (*count > floor) {
        const csys_cleanupEntry entry = entries[*count - 1];
        // Lowered before the release function runs, so an entry counts as done even when its
        // release fails, and it is not tried twice.
        --*count;
        const c_Int32 released = entry.function == nullptr ? csysResultNullArgument : entry.function(entry.target);
        // The first failure is kept and the later releases still run. With *result at 0 and
        // releases returning -3 and then -4 it ends at -3, and a failure already there on entry is
        // not replaced.
        if (released < 0 && *result >= 0) *result = released;
    }
    auto& s = state();
    // Applied after the releases, so the override changes the reported result and not what was
    // released. It serves one run.
    if (s.cleanupOverride) {
        *result = *s.cleanupOverride;
        s.cleanupOverride.reset();
    }
    return call.finish(0);
}

// ---- zelnlxf ----

c_Int32 cmath_xformPerspective_construct(cmath_xformPerspective* storage) {
    Call call("perspectiveConstruct");
    if (call.failsNow()) return call.fail();
    if (storage == nullptr) return call.finish(cnlxfResultNullArgument);
    *storage = cmath_xformPerspective{};
    // Everything else was cleared by the assignment above, so these ones on the diagonals turn
    // both matrices into the identity.
    storage->linear.matrix.element[0][0] = 1.0;
    storage->linear.matrix.element[1][1] = 1.0;
    for (int i = 0; i < 3; ++i) storage->matrix3.element[i][i] = 1.0;
    return call.finish(0);
}

c_Int32 cmath_xformDeform_init(cmath_xformDeform* value, const cmath_vect* vectors, c_Int32 n, double parameter) {
    Call call("deformInit");
    call.arg(recording::blockName(vectors));
    call.arg(n);
    call.arg(recording::text(parameter));
    const std::int64_t vectorBytes = std::int64_t{n} * std::int64_t{sizeof(cmath_vect)};
    // The vectors are read for the log only when they start a known block large enough for n of
    // them, and for at most 8, which keeps the line short. In other cases the line shows just the
    // block's name and n.
    if (n >= 0 && n <= 8 && recording::isBlock(vectors) && state().blocks[vectors].size >= vectorBytes) {
        std::string shown = "[";
        for (c_Int32 i = 0; i < n; ++i) {
            if (i != 0) shown += ' ';
            shown += recording::text(vectors[i].x) + " " + recording::text(vectors[i].y);
        }
        call.arg(shown + "]");
    }
    if (call.failsNow()) return call.fail();
    // Null vectors are accepted for n = 0, since there is nothing to copy. With a negative n they
    // fall through to the check of the count.
    if (value == nullptr || (vectors == nullptr && n > 0)) return call.finish(cnlxfResultNullArgument);
    if (n < 0) return call.finish(cnlxfResultNegativeCount);
    const c_Int32 rows = n + CMATH_XFORMDEFORM_EXTRA_ROWS;
    if (vectorBytes > recording::allocationLimit || n > INT32_MAX - CMATH_XFORMDEFORM_EXTRA_ROWS ||
        !recording::matrixFits(rows, n)) {
        return call.finish(cnlxfResultOutOfMemory);
    }
    // As the service does: new zeroed lists and new zeroed matrix storage for
    // n + CMATH_XFORMDEFORM_EXTRA_ROWS rows of n, the old ones released.
    const recording::DeformLists old = recording::listsOf(*value);
    double** oldMatrix = value->matrixRows;
    recording::makeLists(*value, n);
    value->matrixRows = recording::makeMatrix(rows, n);
    // The input goes into vectorList3; the other lists and the matrix stay zeroed.
    if (n > 0) std::memcpy(value->vectorList3, vectors, static_cast<std::size_t>(vectorBytes));
    recording::releaseLists(old);
    if (oldMatrix != nullptr) recording::releaseMatrix(oldMatrix);
    value->count = n;
    value->parameter = parameter;
    return call.finish(0);
}

c_Int32 cmath_xformDeform_deallocateMatrix_(double*** matrixRows) {
    Call call("deformDeallocateMatrix");
    call.arg(matrixRows == nullptr ? std::string("null") : recording::blockName(*matrixRows));
    if (call.failsNow()) return call.fail();
    if (matrixRows == nullptr) return call.finish(cnlxfResultNullArgument);
    // A null matrix is a success, so a second call after a release does nothing.
    if (*matrixRows == nullptr) return call.finish(0);
    // The rows are counted from the double's own table, so the caller passes no dimensions. A
    // pointer that is not a matrix is left as it is.
    if (!recording::releaseMatrix(*matrixRows)) return call.finish(recording::resultForeignBlock);
    *matrixRows = nullptr;
    return call.finish(0);
}

c_Int32 cmath_xformDeform_allocateMatrix_(double*** matrixRows, c_Int32 rows, c_Int32 columns) {
    Call call("deformAllocateMatrix");
    call.arg(rows);
    call.arg(columns);
    if (matrixRows == nullptr) return call.finish(call.failsNow() ? call.fail() : cnlxfResultNullArgument);
    // After any failure *matrixRows is null.
    *matrixRows = nullptr;
    if (call.failsNow()) return call.fail();
    // Zero is allowed for both: no rows still gives a row block of its own, and its non-null
    // pointer has to be released.
    if (rows < 0 || columns < 0) return call.finish(cnlxfResultNegativeCount);
    if (!recording::matrixFits(rows, columns)) return call.finish(cnlxfResultOutOfMemory);
    *matrixRows = recording::makeMatrix(rows, columns);
    call.arg(recording::blockName(*matrixRows));
    return call.finish(0);
}

}  // extern "C"
