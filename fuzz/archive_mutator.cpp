// A mutator for archive files that keeps them past the checksums: libFuzzer's
// own mutation, either of the whole file or of one object's bytes, after which
// the header checksum and the length and checksum of every object whose frame
// lies whole in the bytes are written anew. One mutant in eight keeps its
// checksums as mutated, so that the checks themselves stay exercised. Setting
// ZELARMT_FUZZ_PLAIN_MUTATOR=1 turns the repair off, to measure what it adds.
//
// The layout comes from the tests' description of the file format
// (tests/support/archive_format.hpp), never from the archive service.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "support/archive_format.hpp"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using archive_format::Frame;
using archive_format::frameHeaderSize;

// Mutates the bytes of one whole object and writes its new length; the
// size of the file afterwards, or 0 when there is no object to mutate.
std::size_t mutateOneObject(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::minstd_rand& random) {
    const std::vector<Frame> frames = archive_format::wholeFrames(data, size);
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
    archive_format::store32(data + frame.start, static_cast<std::uint32_t>(length));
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
    if (random() % 8 != 0) archive_format::resealAll(data, mutated);
    return mutated;
}
