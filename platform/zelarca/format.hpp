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
// The whole archive file: the header, then every frame.
c_Int32 writeArchive(ByteSink& sink, const cstd_vector8* objects, std::uint32_t count);
std::uint64_t archiveFileSize(const cstd_vector8* objects, std::uint32_t count);

// ---- reading ------------------------------------------------------------------

// An object's frame as it stands in the bytes.
struct Frame {
    std::uint64_t start;  // of the frame header
    std::uint32_t length;
    std::uint64_t checksum;

    std::uint64_t bytesStart() const { return start + objectFrameHeaderSize; }
    std::uint64_t end() const { return bytesStart() + length; }
};

// The frame whose 12-byte header, at `start`, is `frameHeader`.
Frame decodeFrame(std::uint64_t start, const c_UInt8* frameHeader);

// Decodes the frame header at `start` and checks that the object fits:
// carcaResultTruncated when the frame header or the object's bytes pass the
// end, carcaResultObjectTooLarge for a length past the limit, or the code of
// a failed read. Every comparison is made on what remains, so that no length
// can overflow an offset.
c_Int32 readFrame(ByteSource& bytes, std::uint64_t start, Frame* frame);

// Whether `objectBytes` (the frame's length of them) are the object that
// the frame at `index` holds.
bool frameHolds(const Frame& frame, std::uint32_t index, const c_UInt8* objectBytes);
// The same for the frame's object where it lies in `bytes`, hashed through
// views of at most largestView() bytes: *holds, or the code of a failed read.
c_Int32 frameHoldsIn(ByteSource& bytes, const Frame& frame, std::uint32_t index, bool* holds);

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
// Whether the bytes present start with the magic number (all 8 of it).
bool startsWithMagic(const c_UInt8* header, std::uint64_t present);

// Checks an archive's bytes in file order (the header before anything after
// it is read) and stops at the first problem.
Diagnosis examine(ByteSource& bytes);

}  // namespace zelarca

#endif
