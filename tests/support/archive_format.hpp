// The archive file format as the tests and the fuzz mutator know it: written
// out from docs/encoding.md with xxHash itself, and never through the
// archive service, so that it can serve as the expected value of the
// service's own writer and reader.
//
// A file is a 24-byte header (the magic number, 8 bytes; the format version
// 1, 4 bytes; the object count, 4 bytes; XXH3-64 of bytes 0 to 15, 8 bytes),
// then for each object a frame: its length L (4 bytes), XXH3-64 of its L
// bytes with the seed (index << 32) | L (8 bytes), and the bytes. Every
// number is little-endian.
#ifndef ZELARMT_TESTS_SUPPORT_ARCHIVE_FORMAT_HPP
#define ZELARMT_TESTS_SUPPORT_ARCHIVE_FORMAT_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/bytes.hpp"

namespace archive_format {

using test_support::Bytes;

inline constexpr std::size_t headerSize = 24;
inline constexpr std::size_t versionOffset = 8;
inline constexpr std::size_t countOffset = 12;
inline constexpr std::size_t headerChecksumOffset = 16;
inline constexpr std::size_t frameHeaderSize = 12;
inline constexpr std::size_t frameChecksumOffset = 4;
inline constexpr std::uint32_t largestObject = 0x7FFFFFFF;

// The magic number and the format version 1: the first 12 bytes of a file.
extern const Bytes magicAndVersion;

std::uint32_t load32(const std::uint8_t* in);
void store32(std::uint8_t* out, std::uint32_t value);
void store64(std::uint8_t* out, std::uint64_t value);
void put32(Bytes& out, std::uint32_t value);
void put64(Bytes& out, std::uint64_t value);
inline void set32(Bytes& bytes, std::size_t at, std::uint32_t value) { store32(bytes.data() + at, value); }
inline void set64(Bytes& bytes, std::size_t at, std::uint64_t value) { store64(bytes.data() + at, value); }

// The checksum of a header's first 16 bytes.
std::uint64_t headerChecksum(const std::uint8_t* header);
// The checksum of the object at `index`, `length` bytes at `bytes`.
std::uint64_t objectChecksum(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t index);
// The same for `length` zero bytes, without holding them.
std::uint64_t zeroObjectChecksum(std::uint32_t length, std::uint32_t index);

// The 24-byte header of a file of `count` objects.
Bytes header(std::uint32_t count);
// The 12-byte frame header of an object at `index` with this checksum.
Bytes frameHeader(std::uint32_t length, std::uint64_t checksum);
// The whole file of `objects`.
Bytes file(const std::vector<Bytes>& objects);
// The offset of each object's frame in the file of `objects`.
std::vector<std::uint64_t> frameOffsets(const std::vector<Bytes>& objects);

// Rewrites the header checksum after a change to bytes 0 to 15.
void resealHeader(Bytes& file);

// A frame that lies whole in a file's bytes.
struct Frame {
    std::size_t start;  // of the frame header
    std::uint32_t length;
};
// The frames that lie whole in the bytes, in order, up to the header's count;
// none when the header is not whole.
std::vector<Frame> wholeFrames(const std::uint8_t* data, std::size_t size);
// Rewrites the header checksum and the checksum of every whole frame, so that
// the bytes pass the checksums whatever else they hold.
void resealAll(std::uint8_t* data, std::size_t size);

}  // namespace archive_format

#endif
