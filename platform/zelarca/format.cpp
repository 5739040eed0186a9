// The archive file format (format.hpp, docs/encoding.md).
#include "format.hpp"

// The hash functions are compiled in here, so that hashing an object of a
// hundred bytes costs no call into the shared library.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zelarca {

namespace {

constexpr c_UInt8 archiveMagic[8] = {archiveMagicFirstByte, 'Z', 'A', 'R', 'C', '\r', '\n', 0x1A};
constexpr std::uint32_t archiveFormatVersion = 1;
// The header fields lie back to back: magic in bytes 0 to 7, version in 8 to 11, count in 12 to
// 15, checksum in 16 to 23, which makes up the 24 bytes of archiveHeaderSize.
constexpr std::uint64_t archiveVersionOffset = 8;
constexpr std::uint64_t archiveCountOffset = 12;
constexpr std::uint64_t archiveHeaderChecksumOffset = 16;

// Covers the 16 bytes before the checksum field, so magic, version and count must be in place
// before it is called.
std::uint64_t headerChecksum(const c_UInt8* header) { return XXH3_64bits(header, archiveHeaderChecksumOffset); }

// The seed binds the checksum to the object's length and its place in the
// archive, so that a corrupt length, or objects swapped or repeated, fail the
// check as surely as corrupt bytes do.
std::uint64_t objectChecksumSeed(std::uint32_t length, std::uint32_t index) {
    // Index 2 and length 5 give 0x0000000200000005. The cast comes before the shift because
    // shifting a 32-bit value by 32 is undefined.
    return (static_cast<std::uint64_t>(index) << 32) | length;
}

// The checksum of the frame's object as the bytes hold it, streamed over
// views for an object larger than one view.
c_Int32 viewedChecksum(ByteSource& bytes, const Frame& frame, std::uint32_t index, std::uint64_t* sum) {
    c_Int32 result = 0;
    if (frame.length <= bytes.largestView()) {
        // An empty object needs no view: its null pointer goes to objectChecksum, which reads no
        // bytes for length 0. After a failed view *sum is left unset.
        const c_UInt8* objectBytes = frame.length == 0 ? nullptr : bytes.view(frame.bytesStart(), frame.length, &result);
        if (result >= 0) *sum = objectChecksum(objectBytes, frame.length, index);
        return result;
    }
    // Streaming with the same seed gives the value that objectChecksum gives in one call, so both
    // branches agree on what a frame must hold.
    XXH3_state_t* state = XXH3_createState();
    if (state == nullptr) return carcaResultOutOfMemory;
    (void)XXH3_64bits_reset_withSeed(state, objectChecksumSeed(frame.length, index));
    // With views of at most 4096 bytes, an object of 10000 is hashed as 4096, 4096 and 1808. A
    // failed view ends the loop through `result`, not by a return, so that the state is still
    // freed below.
    for (std::uint64_t done = 0; done < frame.length && result >= 0;) {
        const std::uint64_t left = frame.length - done;
        const std::uint64_t piece = left < bytes.largestView() ? left : bytes.largestView();
        const c_UInt8* objectBytes = bytes.view(frame.bytesStart() + done, piece, &result);
        if (objectBytes != nullptr) (void)XXH3_64bits_update(state, objectBytes, static_cast<std::size_t>(piece));
        done += piece;
    }
    if (result >= 0) *sum = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return result;
}

}  // namespace

std::uint64_t objectChecksum(const c_UInt8* objectBytes, std::uint32_t length, std::uint32_t index) {
    return XXH3_64bits_withSeed(length == 0 ? nullptr : objectBytes, length, objectChecksumSeed(length, index));
}

// ---- writing ------------------------------------------------------------------

void encodeHeader(std::uint32_t count, c_UInt8 (&header)[archiveHeaderSize]) {
    std::memcpy(header, archiveMagic, sizeof archiveMagic);
    store32(header + archiveVersionOffset, archiveFormatVersion);
    store32(header + archiveCountOffset, count);
    // Stored last, since the checksum is taken over the fields written above.
    store64(header + archiveHeaderChecksumOffset, headerChecksum(header));
}

c_Int32 writeHeader(ByteSink& sink, std::uint32_t count) {
    c_UInt8 header[archiveHeaderSize];
    encodeHeader(count, header);
    return sink.write(header, sizeof header);
}

// `index` must be the object's place in the archive, as it seeds the checksum. The size must fit
// 32 bits and stay within objectSizeLimit, or readFrame refuses the frame. A failed second write
// leaves the frame's header in the sink without its object.
c_Int32 writeFrame(ByteSink& sink, const cstd_vector8& object, std::uint32_t index) {
    const auto length = static_cast<std::uint32_t>(object.size);
    c_UInt8 frame[objectFrameHeaderSize];
    store32(frame, length);
    store64(frame + frameChecksumOffset, objectChecksum(object.begin, length, index));
    c_Int32 result = sink.write(frame, sizeof frame);
    if (result >= 0 && length > 0) result = sink.write(object.begin, length);
    return result;
}

// The frames go out unchecked: `count` must be their true number, or examine will find the file
// truncated or with trailing bytes.
c_Int32 writeArchive(ByteSink& sink, const c_UInt8* frames, std::uint64_t framesSize, std::uint32_t count) {
    c_Int32 result = writeHeader(sink, count);
    if (result >= 0 && framesSize > 0) result = sink.write(frames, framesSize);
    return result;
}

// ---- reading ------------------------------------------------------------------

c_Int32 readFrame(ByteSource& bytes, std::uint64_t start, Frame* frame) {
    const std::uint64_t size = bytes.size();
    // Testing `start > size` first keeps the subtraction from wrapping. With size 100 and start
    // 90, the 10 bytes left cannot hold a 12-byte frame header.
    if (start > size || size - start < objectFrameHeaderSize) return carcaResultTruncated;
    c_Int32 result = 0;
    const c_UInt8* frameHeader = bytes.view(start, objectFrameHeaderSize, &result);
    if (frameHeader == nullptr) return result;
    *frame = decodeFrame(start, frameHeader);
    // The limit is tested before the fit, so an oversized length is reported as such even when the
    // file also ends too early.
    if (frame->length > objectSizeLimit) return carcaResultObjectTooLarge;
    if (size - start - objectFrameHeaderSize < frame->length) return carcaResultTruncated;
    return 0;
}

c_Int32 RunList::append(Run run) {
    if (count_ == capacity_) {
        const std::size_t capacity = capacity_ < 16 ? 16 : capacity_ * 2;
        if (capacity > SIZE_MAX / sizeof(Run)) return carcaResultOutOfMemory;
        void* grown = std::realloc(runs_, capacity * sizeof(Run));
        if (grown == nullptr) return carcaResultOutOfMemory;
        // A failed realloc leaves the old block in runs_, so the list keeps its runs and the
        // destructor still frees them.
        runs_ = static_cast<Run*>(grown);
        capacity_ = capacity;
    }
    runs_[count_++] = run;
    return 0;
}

RunScan scanRun(const c_UInt8* bytes, std::uint64_t size, std::uint32_t index, std::uint32_t most) {
    RunScan scan;
    // The subtraction cannot wrap, because scan.length grows only by frames found to fit. In 40
    // bytes, objects of 5 and 0 bytes take 17 and 12; the 11 bytes left end the scan at length 29
    // with 2 objects.
    while (scan.objects < most && size - scan.length >= objectFrameHeaderSize) {
        const c_UInt8* frame = bytes + scan.length;
        const std::uint32_t length = load32(frame);
        // Not a mismatch: a frame cut by the end of a view is normal, and the caller decides what
        // the stop means.
        if (length > objectSizeLimit || size - scan.length - objectFrameHeaderSize < length) break;
        const std::uint64_t sum = objectChecksum(frame + objectFrameHeaderSize, length, index + scan.objects);
        if (sum != load64(frame + frameChecksumOffset)) {
            scan.mismatch = true;
            break;
        }
        scan.digest = runDigest(scan.digest, sum);
        scan.length += objectFrameHeaderSize + length;
        ++scan.objects;
    }
    return scan;
}

bool runHolds(const c_UInt8* bytes, std::uint64_t length, std::uint32_t index, std::uint64_t digest) {
    // No run holds more objects than there are indices after its first.
    const RunScan scan = scanRun(bytes, length, index, maximumObjectCount - index);
    // The length must match too, since scanRun stops without a mismatch at a frame that is cut
    // short or too long.
    return !scan.mismatch && scan.length == length && scan.digest == digest;
}

// A failed read also sets *holds to false, so the result must be tested first to tell it from a
// damaged object.
c_Int32 frameHoldsIn(ByteSource& bytes, const Frame& frame, std::uint32_t index, bool* holds) {
    std::uint64_t sum = 0;
    const c_Int32 result = viewedChecksum(bytes, frame, index, &sum);
    *holds = result >= 0 && sum == frame.checksum;
    return result;
}

Diagnosis examineHeader(const c_UInt8* header, std::uint64_t present) {
    const std::uint64_t magicPresent = present < sizeof archiveMagic ? present : sizeof archiveMagic;
    // Compares just the bytes present: a 3-byte file that matches so far, or an empty one, is
    // truncated and not a foreign file.
    if (std::memcmp(header, archiveMagic, static_cast<std::size_t>(magicPresent)) != 0)
        return {carcaResultNotAnArchive, 0, 0, 0};
    if (present < archiveCountOffset) return {carcaResultTruncated, 0, 0, 0};
    // Tested before the header's full length and checksum, so that another version is reported as
    // unsupported whatever follows its version field.
    if (load32(header + archiveVersionOffset) != archiveFormatVersion)
        return {carcaResultUnsupportedVersion, 0, archiveVersionOffset, 0};
    if (present < archiveHeaderSize) return {carcaResultTruncated, 0, 0, 0};
    if (headerChecksum(header) != load64(header + archiveHeaderChecksumOffset))
        return {carcaResultChecksumMismatch, 0, 0, 0};
    return {0, 0, 0, load32(header + archiveCountOffset)};
}

bool startsWithMagic(const c_UInt8* header, std::uint64_t present) {
    return present >= sizeof archiveMagic && std::memcmp(header, archiveMagic, sizeof archiveMagic) == 0;
}

Diagnosis examine(ByteSource& bytes, RunList* runs) {
    const std::uint64_t size = bytes.size();
    c_UInt8 header[archiveHeaderSize] = {};
    const std::uint64_t headerPresent = size < archiveHeaderSize ? size : archiveHeaderSize;
    c_Int32 result = bytes.copy(header, 0, headerPresent);
    if (result < 0) return {result, 0, 0, 0};
    const Diagnosis headerDiagnosis = examineHeader(header, headerPresent);
    if (headerDiagnosis.result < 0) return headerDiagnosis;
    const std::uint32_t count = headerDiagnosis.count;
    std::uint64_t start = archiveHeaderSize;
    std::uint32_t index = 0;
    // One run per pass: the frames that one view from `start` holds whole,
    // checked where they lie, or else the one frame at `start`, checked
    // through views of its pieces (or found damaged).
    while (index < count) {
        // Cannot wrap: a sound header means at least 24 bytes, and `start` then moves only over
        // frames that lie within the file.
        const std::uint64_t rest = size - start;
        const std::uint64_t viewed = rest < bytes.largestView() ? rest : bytes.largestView();
        const c_UInt8* run = viewed < objectFrameHeaderSize ? nullptr : bytes.view(start, viewed, &result);
        if (result < 0) return {result, index, start, count};
        RunScan scan;
        // The cap of `count - index` stops the scan at the last object, leaving any bytes after it
        // to the trailing check.
        if (run != nullptr) scan = scanRun(run, viewed, index, count - index);
        if (scan.mismatch) return {carcaResultChecksumMismatch, index + scan.objects, start + scan.length, count};
        std::uint64_t digest = scan.digest;
        std::uint64_t at = scan.length;
        index += scan.objects;
        // The first frame did not lie whole in the view, or fewer than 12 bytes remain; readFrame
        // tells a large frame from a truncated or oversized one. Taking one frame here also
        // ensures that every pass advances.
        if (at == 0) {
            Frame frame{};
            result = readFrame(bytes, start, &frame);
            std::uint64_t sum = 0;
            if (result >= 0) result = viewedChecksum(bytes, frame, index, &sum);
            if (result >= 0 && sum != frame.checksum) result = carcaResultChecksumMismatch;
            if (result < 0) return {result, index, start, count};
            // Folded from the seed just as scanRun does, so runHolds gets the same digest from
            // this frame read again.
            digest = runDigest(digest, sum);
            at = frame.end() - start;
            ++index;
        }
        start += at;
        if (runs != nullptr) {
            // `start` and `index` have already moved past the run, as Run records where the next
            // one begins. After a later failure the list still holds the earlier runs, so it
            // describes the whole file only when the result is 0.
            result = runs->append(Run{start, digest, index});
            if (result < 0) return {result, index, start, count};
        }
    }
    // With one 4-byte object the frames end at 24 + 16 = 40, so a 60-byte file is reported with
    // trailing bytes at offset 40. An archive of no objects must be exactly 24 bytes.
    if (start != size) return {carcaResultTrailingBytes, count, start, count};
    return {0, count, size, count};
}

}  // namespace zelarca
