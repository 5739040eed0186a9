// The archive load, in one shape: the count and the position of the next
// frame, over one source of checked objects (memory, a file's window, or a
// stream read through a reader), and the one function that hands an object
// out of it (load.cpp).
#ifndef ZELARCA_LOAD_HPP
#define ZELARCA_LOAD_HPP

#include <cstdint>
#include <memory>

#include "format.hpp"
#include "internal.hpp"

namespace zelarca {

// An object found sound, ready to be handed out: its `length` bytes where
// they lie (`bytes`, valid until its source is read again), or a block of
// the C heap of its own (`block`), which the object load takes over.
struct TakenObject {
    const c_UInt8* bytes = nullptr;
    Block<c_UInt8[]> block;
    std::uint32_t length = 0;
};

// The one way an object is handed out of an archive load or a recovery: the
// object load takes the object, its read position at 0. Bytes where they lie
// are copied into the object load's block, reused when it fits (else the
// thread's spare, else a new block); carcaResultOutOfMemory leaves the object
// load as it was.
c_Int32 handOutObject(carca_archiveObjectLoad* object, TakenObject taken);

// The block of a run of frames (carca_archiveRun) when its frames are small.
inline constexpr std::uint64_t runBlockSize = std::uint64_t{256} << 10;

// Where an archive load's objects come from, each checked before it is
// handed out; one per kind of input, in load.cpp.
class LoadSource {
public:
    virtual ~LoadSource() = default;
    // The object at `index`, whose frame starts at `start`, found sound.
    virtual c_Int32 take(std::uint64_t start, std::uint32_t index, TakenObject* taken) = 0;
    // The next run of frames from `start` (the object at `index`, at most
    // `most` of them, `most` above 0) into `run`, each frame's length found
    // to fit: *objects tells how many, and the run's bytes how far they
    // reach. By default one object taken with take(), its checksum checked.
    virtual c_Int32 takeRun(std::uint64_t start, std::uint32_t index, std::uint32_t most, carca_archiveRun* run,
                            std::uint32_t* objects);
    // Past the header's count, with the last frame ending at `end`:
    // carcaResultNoMoreObjects when the archive ends there, else the fault.
    virtual c_Int32 finish(std::uint64_t end) = 0;
    // Whether a failed take leaves the source where nothing can follow (a
    // stream, read somewhere inside a frame): the load gives the failure
    // again from then on.
    virtual bool failureStays() const = 0;
    // The frame of the object at `index` (at most the count; the count is
    // the end of the last frame), the load being at the object `from`, whose
    // frame starts at `fromStart`: *start, read without the objects between.
    // carcaResultNotSeekable for a source read front to back, which the load
    // moves forward by taking.
    virtual c_Int32 locate(std::uint32_t index, std::uint32_t from, std::uint64_t fromStart, std::uint64_t* start) = 0;
};

}  // namespace zelarca

// A run of objects (services/zelarca.h): whole frames back to back in its
// block, from the file offset `start`, checked one by one as they are taken
// out; or one object already checked, in `single`.
struct carca_archiveRun {
    zelarca::Block<c_UInt8[]> block;
    std::uint64_t capacity = 0;  // of the block
    std::uint64_t size = 0;      // the bytes of whole frames at the block's start
    std::uint64_t position = 0;  // the next frame
    std::uint64_t start = 0;     // the file offset of the block's first byte
    std::uint32_t nextIndex = 0;
    bool single = false;  // the run is the one object in `owned`, at `start`
    carca_archiveObjectLoad owned{};  // owns its block
    carca_archiveObjectLoad view{};   // the object handed out, in the block
    c_Int32 failure = 0;  // a checksum that did not match: given again
    std::uint32_t failedIndex = 0;
    std::uint64_t failedOffset = 0;

    carca_archiveRun() = default;
    carca_archiveRun(const carca_archiveRun&) = delete;
    carca_archiveRun& operator=(const carca_archiveRun&) = delete;
    ~carca_archiveRun();
    // Empties the run, its block made runBlockSize bytes (a larger one is
    // given back): carcaResultOutOfMemory when no block can be had.
    c_Int32 reset();
};

// An archive load: its objects are taken out from the front, each into the
// object load's block, out of its source.
struct carca_archiveLoad {
    std::unique_ptr<zelarca::LoadSource> source;
    std::uint32_t count = 0;
    std::uint32_t taken = 0;
    std::uint64_t nextFrame = zelarca::archiveHeaderSize;  // offset of the next object's frame
    c_Int32 failure = 0;  // a failure that stays, given again from then on
    int failureErrno = 0;
};

#endif
