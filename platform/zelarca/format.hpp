// The archive file format (docs/encoding.md), whole and in one place: the
// header, the object frames, their checksums, the checks made before any
// object is handed out, and the one serialiser of an archive file. No I/O:
// the bytes come from a ByteSource and go to a ByteSink (internal.hpp).
#ifndef ZELARCA_FORMAT_HPP
#define ZELARCA_FORMAT_HPP

#include <cstdint>
#include <limits>

#include "internal.hpp"

namespace zelarca {

inline constexpr std::uint64_t archiveHeaderSize = 24;
// Each object: its length (4 bytes), its checksum (8 bytes), its bytes.
inline constexpr std::uint64_t objectFrameHeaderSize = 12;
inline constexpr std::uint32_t maximumObjectCount = std::numeric_limits<std::uint32_t>::max();

// ---- writing ------------------------------------------------------------------

// The header of an archive of `count` objects.
void encodeHeader(std::uint32_t count, c_UInt8 (&header)[archiveHeaderSize]);
c_Int32 writeHeader(ByteSink& sink, std::uint32_t count);
// The frame of the object at `index`: its header, then its bytes.
c_Int32 writeFrame(ByteSink& sink, const cstd_vector8& object, std::uint32_t index);
// The whole archive file: the header, then the `count` objects' frames, made
// by writeFrame one after another (`framesSize` bytes).
c_Int32 writeArchive(ByteSink& sink, const c_UInt8* frames, std::uint64_t framesSize, std::uint32_t count);

// ---- reading ------------------------------------------------------------------

// An object's frame as it stands in the bytes.
struct Frame {
    std::uint64_t start;  // of the frame header
    std::uint32_t length;
    std::uint64_t checksum;

    std::uint64_t bytesStart() const { return start + objectFrameHeaderSize; }
    std::uint64_t end() const { return bytesStart() + length; }
};

// Where a frame header holds the object's checksum, after its length.
inline constexpr std::uint64_t frameChecksumOffset = 4;

// The frame whose 12-byte header, at `start`, is `frameHeader`. Inline, as
// is frameHolds: they are the per-object work of every take.
inline Frame decodeFrame(std::uint64_t start, const c_UInt8* frameHeader) {
    return Frame{start, load32(frameHeader), load64(frameHeader + frameChecksumOffset)};
}

// Decodes the frame header at `start` and checks that the object fits:
// carcaResultTruncated when the frame header or the object's bytes pass the
// end, carcaResultObjectTooLarge for a length past the limit, or the code of
// a failed read. Every comparison is made on what remains, so that no length
// can overflow an offset.
c_Int32 readFrame(ByteSource& bytes, std::uint64_t start, Frame* frame);

// The same for the frame's object where it lies in `bytes`, hashed through
// views of at most largestView() bytes: *holds, or the code of a failed read.
c_Int32 frameHoldsIn(ByteSource& bytes, const Frame& frame, std::uint32_t index, bool* holds);

// The checksum that the frame of `length` bytes at `index` must hold for
// `objectBytes`.
std::uint64_t objectChecksum(const c_UInt8* objectBytes, std::uint32_t length, std::uint32_t index);

// Whether `objectBytes` (the frame's length of them) are the object that
// the frame at `index` holds.
inline bool frameHolds(const Frame& frame, std::uint32_t index, const c_UInt8* objectBytes) {
    return objectChecksum(objectBytes, frame.length, index) == frame.checksum;
}

// ---- runs: what ties the bytes read later to the bytes checked at opening ----
// The check of a file cuts its frames into runs: whole frames, back to back,
// as many as one view of at most largestView() bytes from the run's first
// frame holds, or one frame larger than that on its own. (Two runs side by
// side pass that size, so a run averages at least half of it.) Each run keeps
// its end and a digest of its objects' checksums in order, 16 bytes per run;
// bytes read again later are the bytes checked if their checksums give the
// same digest (a change that kept it would have to keep 64 bits by chance).

struct Run {
    std::uint64_t end;  // the next run's first frame; the first run begins at archiveHeaderSize
    std::uint64_t digest;
    std::uint32_t next;  // the next run's first object; the first run begins at 0
};

inline constexpr std::uint64_t runDigestSeed = 0x27D4EB2F165667C5u;

// The digest of a run after one more object's checksum, in order: XXH64's
// round, a bijection of the digest for each checksum.
inline std::uint64_t runDigest(std::uint64_t digest, std::uint64_t checksum) {
    digest += checksum * 0xC2B2AE3D27D4EB4Fu;
    digest = (digest << 31) | (digest >> 33);
    return digest * 0x9E3779B185EBCA87u;
}

// The runs of a file, in order, in a block of the C heap.
class RunList {
public:
    RunList() = default;
    RunList(const RunList&) = delete;
    RunList& operator=(const RunList&) = delete;
    ~RunList() { std::free(runs_); }

    // carcaResultOutOfMemory when the list cannot grow.
    c_Int32 append(Run run);
    std::size_t size() const { return count_; }
    const Run& operator[](std::size_t index) const { return runs_[index]; }

private:
    Run* runs_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

// The one rule that cuts a run and reads it again: the frames that lie whole,
// back to back, in the `size` bytes at `bytes`, at most `most` of them, the
// first being the object at `index`. Each frame's checksum is computed where
// it lies, compared with the one its header holds, and folded into the run's
// digest; the scan stops before a frame that does not lie whole (or has a
// length past the limit) and at a frame that does not hold (`mismatch`, with
// `length` its start). Reads nothing outside the bytes, whatever they hold.
struct RunScan {
    std::uint64_t length = 0;   // the bytes of the whole frames scanned
    std::uint32_t objects = 0;  // their number
    std::uint64_t digest = runDigestSeed;
    bool mismatch = false;
};
RunScan scanRun(const c_UInt8* bytes, std::uint64_t size, std::uint32_t index, std::uint32_t most);

// Whether `bytes`, the `length` bytes of a run read again, are frames back to
// back that fill them exactly, starting with the object at `index`, that hold
// and give `digest`: scanRun over them.
bool runHolds(const c_UInt8* bytes, std::uint64_t length, std::uint32_t index, std::uint64_t digest);

struct Diagnosis {
    c_Int32 result;
    std::uint32_t objectIndex;
    std::uint64_t offset;
    std::uint32_t count;
};

// The checks of the header on the first `present` bytes of a file (at most
// archiveHeaderSize of them): result 0 and the object count when the header
// is sound, else the code, index 0 and offset that examine gives for it.
Diagnosis examineHeader(const c_UInt8* header, std::uint64_t present);
// The magic number's first byte: a cheap first test for an archive header.
inline constexpr c_UInt8 archiveMagicFirstByte = 0x89;
// Whether the bytes present start with the magic number (all 8 of it).
bool startsWithMagic(const c_UInt8* header, std::uint64_t present);

// Checks an archive's bytes in file order (the header before anything after
// it is read) and stops at the first problem. Each byte is read once, besides
// the start of a frame that one view could not hold whole, which the next
// view reads again. With `runs`, the runs are recorded (a list that cannot
// grow gives carcaResultOutOfMemory).
Diagnosis examine(ByteSource& bytes, RunList* runs = nullptr);

}  // namespace zelarca

#endif
