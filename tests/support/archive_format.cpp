// The archive file format, written out for the tests (archive_format.hpp).
#include "archive_format.hpp"

// Compiled in, so that the tests and the fuzzers need no library for it.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace archive_format {

// header() copies these 12 bytes and appends the count, so their number must stay equal to
// countOffset. The last four are the version, low byte first.
const Bytes magicAndVersion = {0x89, 0x5A, 0x41, 0x52, 0x43, 0x0D, 0x0A, 0x1A, 0x01, 0x00, 0x00, 0x00};

// Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 as an int
// would reach the sign bit. Reading byte by byte also makes host byte order and alignment
// irrelevant.
std::uint32_t load32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

void store32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void store64(std::uint8_t* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put32(Bytes& out, std::uint32_t value) {
    out.resize(out.size() + 4);
    // The address is taken after the resize, which may move the storage.
    store32(out.data() + out.size() - 4, value);
}

void put64(Bytes& out, std::uint64_t value) {
    out.resize(out.size() + 8);
    store64(out.data() + out.size() - 8, value);
}

std::uint64_t headerChecksum(const std::uint8_t* header) { return XXH3_64bits(header, headerChecksumOffset); }

std::uint64_t objectChecksum(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t index) {
    // Index 2 and length 5 give the seed 0x0000000200000005, so equal bytes at another index are
    // hashed with another seed.
    return XXH3_64bits_withSeed(length == 0 ? nullptr : bytes, length, (std::uint64_t{index} << 32) | length);
}

std::uint64_t zeroObjectChecksum(std::uint32_t length, std::uint32_t index) {
    static const Bytes zeros(std::size_t{1} << 20);
    XXH3_state_t state;
    XXH3_INITSTATE(&state);  // the reset reads the seed a state holds
    XXH3_64bits_reset_withSeed(&state, (std::uint64_t{index} << 32) | length);
    // Feeds the shared 1 MiB block repeatedly: a length of 2.5 MiB takes pieces of 1, 1 and 0.5
    // MiB. Length 0 skips the loop and digests empty input.
    for (std::uint64_t done = 0; done < length;) {
        const std::uint64_t piece = length - done < zeros.size() ? length - done : zeros.size();
        XXH3_64bits_update(&state, zeros.data(), static_cast<std::size_t>(piece));
        done += piece;
    }
    return XXH3_64bits_digest(&state);
}

Bytes header(std::uint32_t count) {
    Bytes out = magicAndVersion;
    put32(out, count);
    // The count must already be in place, since the hash covers it.
    put64(out, headerChecksum(out.data()));
    return out;
}

Bytes frameHeader(std::uint32_t length, std::uint64_t checksum) {
    Bytes out;
    put32(out, length);
    put64(out, checksum);
    return out;
}

Bytes file(const std::vector<Bytes>& objects) {
    Bytes out = header(static_cast<std::uint32_t>(objects.size()));
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto length = static_cast<std::uint32_t>(objects[i].size());
        const Bytes frame = frameHeader(length, objectChecksum(objects[i].data(), length, static_cast<std::uint32_t>(i)));
        out.insert(out.end(), frame.begin(), frame.end());
        out.insert(out.end(), objects[i].begin(), objects[i].end());
    }
    return out;
}

std::vector<std::uint64_t> frameOffsets(const std::vector<Bytes>& objects) {
    std::vector<std::uint64_t> offsets;
    std::uint64_t at = headerSize;
    for (const Bytes& object : objects) {
        offsets.push_back(at);
        // Objects of 5 and 0 bytes start at 24 and 24 + 12 + 5 = 41.
        at += frameHeaderSize + object.size();
    }
    return offsets;
}

// The caller must pass at least headerSize bytes; nothing here checks it.
void resealHeader(Bytes& file) { set64(file, headerChecksumOffset, headerChecksum(file.data())); }

std::vector<Frame> wholeFrames(const std::uint8_t* data, std::size_t size) {
    std::vector<Frame> frames;
    if (size < headerSize) return frames;
    const std::uint32_t count = load32(data + countOffset);
    std::size_t start = headerSize;
    // start never passes size, so the unsigned subtraction cannot wrap. With 50 bytes and a first
    // length of 10, start moves from 24 to 46, and the 4 bytes left end the loop.
    for (std::uint32_t index = 0; index < count && size - start >= frameHeaderSize; ++index) {
        const std::uint32_t length = load32(data + start);
        // A frame cut short ends the walk, as the next start depends on its length.
        if (size - start - frameHeaderSize < length) break;
        frames.push_back({start, length});
        start += frameHeaderSize + length;
    }
    return frames;
}

void resealAll(std::uint8_t* data, std::size_t size) {
    if (size < headerSize) return;
    store64(data + headerChecksumOffset, headerChecksum(data));
    std::uint32_t index = 0;
    // Only checksum fields are rewritten, so the lengths and the count that located these frames
    // stay valid.
    for (const Frame& frame : wholeFrames(data, size)) {
        const std::uint8_t* bytes = data + frame.start + frameHeaderSize;
        store64(data + frame.start + frameChecksumOffset, objectChecksum(bytes, frame.length, index));
        ++index;
    }
}

}  // namespace archive_format
