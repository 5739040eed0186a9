// A mutator for archive files that keeps them past the checksums: libFuzzer's
// own mutation, either of the whole file or of one object's bytes, after which
// the header checksum and the length and checksum of every object whose frame
// lies whole in the bytes are written anew. One mutant in eight keeps its
// checksums as mutated, so that the checks themselves stay exercised. Setting
// ZELARMT_FUZZ_PLAIN_MUTATOR=1 turns the repair off, to measure what it adds.
//
// The layout, from docs/encoding.md: a 24-byte header (magic 8 bytes, format
// version 4, object count 4, XXH3-64 of bytes 0 to 15); then for each object
// a frame of its length L (4 bytes), the XXH3-64 of its L bytes with the seed
// (index << 32) | L (8 bytes) and the bytes; all little-endian.
#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

constexpr std::size_t headerSize = 24;
constexpr std::size_t countOffset = 12;
constexpr std::size_t headerChecksumOffset = 16;
constexpr std::size_t frameHeaderSize = 12;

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

struct Frame {
    std::size_t start;  // of the frame header
    std::uint32_t length;
};

// The frames that lie whole in the bytes, in order, up to the header's count.
std::vector<Frame> wholeFrames(const std::uint8_t* data, std::size_t size) {
    std::vector<Frame> frames;
    if (size < headerSize) return frames;
    const std::uint32_t count = load32(data + countOffset);
    std::size_t start = headerSize;
    for (std::uint32_t index = 0; index < count && size - start >= frameHeaderSize; ++index) {
        const std::uint32_t length = load32(data + start);
        if (size - start - frameHeaderSize < length) break;
        frames.push_back({start, length});
        start += frameHeaderSize + length;
    }
    return frames;
}

void writeChecksums(std::uint8_t* data, std::size_t size) {
    if (size < headerSize) return;
    store64(data + headerChecksumOffset, XXH3_64bits(data, headerChecksumOffset));
    std::uint32_t index = 0;
    for (const Frame& frame : wholeFrames(data, size)) {
        const std::uint64_t seed = (static_cast<std::uint64_t>(index) << 32) | frame.length;
        const std::uint8_t* bytes = data + frame.start + frameHeaderSize;
        store64(data + frame.start + 4, XXH3_64bits_withSeed(frame.length == 0 ? nullptr : bytes, frame.length, seed));
        ++index;
    }
}

// Mutates the bytes of one whole object and writes its new length; the
// size of the file afterwards, or 0 when there is no object to mutate.
std::size_t mutateOneObject(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::minstd_rand& random) {
    const std::vector<Frame> frames = wholeFrames(data, size);
    if (frames.empty()) return 0;
    const Frame frame = frames[random() % frames.size()];
    const std::size_t bytesStart = frame.start + frameHeaderSize;
    const std::size_t after = size - bytesStart - frame.length;
    if (maxSize < bytesStart + after + 1) return 0;
    std::vector<std::uint8_t> object(maxSize - bytesStart - after);
    std::memcpy(object.data(), data + bytesStart, frame.length);
    const std::size_t length = LLVMFuzzerMutate(object.data(), frame.length, object.size());
    std::memmove(data + bytesStart + length, data + bytesStart + frame.length, after);
    std::memcpy(data + bytesStart, object.data(), length);
    store32(data + frame.start, static_cast<std::uint32_t>(length));
    return bytesStart + length + after;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    static const bool plain = [] {
        const char* setting = std::getenv("ZELARMT_FUZZ_PLAIN_MUTATOR");
        return setting != nullptr && std::strcmp(setting, "1") == 0;
    }();
    if (plain) return LLVMFuzzerMutate(data, size, maxSize);
    std::minstd_rand random(seed);
    std::size_t mutated = random() % 2 == 0 ? mutateOneObject(data, size, maxSize, random) : 0;
    if (mutated == 0) mutated = LLVMFuzzerMutate(data, size, maxSize);
    if (random() % 8 != 0) writeChecksums(data, mutated);
    return mutated;
}
