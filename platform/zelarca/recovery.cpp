// Damaged archive files: their diagnosis without holding them
// (carca_archive_diagnoseFile), and the recovery of their sound objects
// (carca_archiveRecovery_*, docs/encoding.md "Recovery").
//
// The recovery reads the file through the bounded window of an archive
// load. Where the next frame is expected it checks that frame; when it does
// not hold, it tries the frame that its length points to, then searches
// forward byte by byte. The search is what costs: each candidate whose length
// fits is hashed once per index tried, so the indices tried and the bytes
// hashed in all are bounded (below), and a candidate whose length does not fit
// in the file is passed over before any hashing.
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "files.hpp"
#include "format.hpp"
#include "internal.hpp"
#include "sources.hpp"

namespace zelarca {
namespace {

// The indices tried for one candidate, by its length: many small objects can
// be lost in a damaged sector, and hashing a small candidate is cheap.
constexpr std::uint32_t indicesForSmall = 256;     // objects of up to 4 KiB
constexpr std::uint32_t indicesForMedium = 16;     // up to 1 MiB
constexpr std::uint32_t indicesForLarge = 4;       // beyond
constexpr std::uint64_t smallObject = std::uint64_t{4} << 10;
constexpr std::uint64_t mediumObject = std::uint64_t{1} << 20;
// What one hash costs in the search's budget beyond its bytes.
constexpr std::uint64_t hashCost = 64;
// The bytes the search may hash in all: a multiple of the file's size and a
// constant, so that no file, however made, keeps it going for long.
constexpr std::uint64_t budgetPerFileByte = 16;
constexpr std::uint64_t budgetConstant = std::uint64_t{256} << 20;

std::uint32_t indexLimit(std::uint32_t length) {
    return length <= smallObject ? indicesForSmall : length <= mediumObject ? indicesForMedium : indicesForLarge;
}

}  // namespace
}  // namespace zelarca

struct carca_archiveRecovery {
    zelarca::ArchiveBytes bytes;
    bool headerSound = false;
    std::uint32_t count = 0;
    std::uint64_t position = 0;  // where the next frame is expected: the end of the last sound one
    std::uint32_t nextIndex = 0;
    std::uint64_t budget = 0;    // bytes the search may still hash
    bool finished = false;
};

namespace zelarca {
namespace {

using Candidate = Frame;

// Whether a frame at `start` fits in the file, into *candidate; only a failed
// read is a failure.
c_Int32 frameAt(ArchiveBytes& bytes, std::uint64_t start, Candidate* candidate, bool* fits) {
    const c_Int32 result = readFrame(bytes, start, candidate);
    *fits = result >= 0;
    return result == carcaResultTruncated || result == carcaResultObjectTooLarge ? 0 : result;
}

c_Int32 holdsWith(ArchiveBytes& bytes, const Candidate& candidate, std::uint32_t index, bool* holds) {
    return frameHoldsIn(bytes, candidate, index, holds);
}

// The bytes one hash of the candidate costs the search: its own, a fixed
// part, and the window read again after a candidate longer than it.
std::uint64_t costOf(const Candidate& candidate) {
    return candidate.length + hashCost + (candidate.length > fileBufferSize ? fileBufferSize : 0);
}

// Searches from `from` for the first frame that holds with an index the
// bytes skipped since the expected place can account for. *found is false
// when the file ends, or the budget is spent, first.
c_Int32 search(carca_archiveRecovery& recovery, std::uint64_t from, Candidate* candidate, std::uint32_t* index,
               bool* found) {
    *found = false;
    ArchiveBytes& bytes = recovery.bytes;
    for (std::uint64_t frame = from; frame < bytes.size(); ++frame) {
        bool fits = false;
        c_Int32 result = frameAt(bytes, frame, candidate, &fits);
        if (result < 0) return result;
        if (!fits) {
            if (bytes.size() - frame < objectFrameHeaderSize) return 0;
            continue;
        }
        // Each object lost whole took at least a frame header's bytes.
        const std::uint64_t lostAtMost = (frame - recovery.position) / objectFrameHeaderSize;
        std::uint64_t tries = lostAtMost + 1;
        if (tries > indexLimit(candidate->length)) tries = indexLimit(candidate->length);
        for (std::uint64_t k = 0; k < tries; ++k) {
            const std::uint64_t tried = std::uint64_t{recovery.nextIndex} + k;
            if (tried > maximumObjectCount) break;
            if (recovery.budget < costOf(*candidate)) {
                recovery.budget = 0;
                return 0;
            }
            recovery.budget -= costOf(*candidate);
            bool holds = false;
            result = holdsWith(bytes, *candidate, static_cast<std::uint32_t>(tried), &holds);
            if (result < 0) return result;
            if (holds) {
                *index = static_cast<std::uint32_t>(tried);
                *found = true;
                return 0;
            }
        }
    }
    return 0;
}

// The next sound frame from the expected place on.
c_Int32 nextSoundFrame(carca_archiveRecovery& recovery, Candidate* candidate, std::uint32_t* index, bool* found) {
    ArchiveBytes& bytes = recovery.bytes;
    *found = false;
    bool fits = false;
    c_Int32 result = frameAt(bytes, recovery.position, candidate, &fits);
    if (result < 0 || !fits) return result < 0 ? result : search(recovery, recovery.position + 1, candidate, index, found);
    bool holds = false;
    result = holdsWith(bytes, *candidate, recovery.nextIndex, &holds);
    if (result < 0) return result;
    if (holds) {
        *index = recovery.nextIndex;
        *found = true;
        return 0;
    }
    // A length that fits but bytes that do not hold: most likely the bytes
    // (or the checksum) are damaged, and the next frame is where the length
    // says.
    Candidate after{};
    result = frameAt(bytes, candidate->end(), &after, &fits);
    if (result < 0) return result;
    if (fits && recovery.nextIndex < maximumObjectCount) {
        result = holdsWith(bytes, after, recovery.nextIndex + 1, &holds);
        if (result < 0) return result;
        if (holds) {
            *candidate = after;
            *index = recovery.nextIndex + 1;
            *found = true;
            return 0;
        }
    }
    return search(recovery, recovery.position + 1, candidate, index, found);
}

// The object's bytes into a block of their own, checked again there, so that
// nothing is handed out that was not checked.
c_Int32 takeCandidate(ArchiveBytes& bytes, const Candidate& candidate, std::uint32_t index, c_UInt8** block) {
    *block = nullptr;
    if (candidate.length == 0) return 0;
    auto* copy = static_cast<c_UInt8*>(std::malloc(candidate.length));
    if (copy == nullptr) return carcaResultOutOfMemory;
    c_Int32 result = bytes.copy(copy, candidate.bytesStart(), candidate.length);
    if (result >= 0 && !frameHolds(candidate, index, copy))
        result = carcaResultFileChanged;
    if (result < 0) {
        ErrnoKeeper keep;
        std::free(copy);
        return result;
    }
    *block = copy;
    return 0;
}

}  // namespace
}  // namespace zelarca

using namespace zelarca;

c_Int32 carca_archive_diagnoseFile(const char* path, uint32_t* objectIndex, uint64_t* offset) {
    if (objectIndex != nullptr) *objectIndex = 0;
    if (offset != nullptr) *offset = 0;
    if (path == nullptr) return carcaResultNullArgument;
    Descriptor fd;
    std::uint64_t size = 0;
    c_Int32 result = openRegularFile(path, &fd, &size);
    if (result < 0) return result;
    ArchiveBytes bytes;
    result = bytes.useFile(std::move(fd), size);
    if (result < 0) return result;
    const Diagnosis diagnosis = examine(bytes);
    if (objectIndex != nullptr) *objectIndex = diagnosis.objectIndex;
    if (offset != nullptr) *offset = diagnosis.offset;
    return diagnosis.result;
}

c_Int32 carca_archiveRecovery_openFile(const char* path, carca_archiveRecovery** recovery) {
    if (recovery == nullptr) return carcaResultNullArgument;
    *recovery = nullptr;
    if (path == nullptr) return carcaResultNullArgument;
    carca_archiveRecovery* made = nullptr;
    c_Int32 result = makeOverFile(path, &made);
    if (result < 0) return result;
    const std::uint64_t size = made->bytes.size();
    c_UInt8 header[archiveHeaderSize] = {};
    const std::uint64_t present = size < archiveHeaderSize ? size : archiveHeaderSize;
    result = made->bytes.copy(header, 0, present);
    if (result < 0) {
        ErrnoKeeper keep;
        delete made;
        return result;
    }
    const Diagnosis diagnosis = examineHeader(header, present);
    made->headerSound = diagnosis.result >= 0;
    made->count = made->headerSound ? diagnosis.count : 0;
    // A header that starts with the magic number is a header, damaged or
    // not, and its bytes are no object's; without the magic number the file
    // is searched from its first byte.
    const bool headerPresent = made->headerSound || (startsWithMagic(header, present) && present == archiveHeaderSize);
    made->position = headerPresent ? archiveHeaderSize : 0;
    made->budget = size > (UINT64_MAX - budgetConstant) / budgetPerFileByte ? UINT64_MAX
                                                                             : size * budgetPerFileByte + budgetConstant;
    *recovery = made;
    return 0;
}

c_Int32 carca_archiveRecovery_next(carca_archiveRecovery* recovery, carca_archiveObjectLoad* object,
                                                  carca_recoveredObject* found) {
    if (recovery == nullptr || object == nullptr || found == nullptr) return carcaResultNullArgument;
    Candidate candidate{};
    std::uint32_t index = 0;
    bool sound = false;
    c_Int32 result = 0;
    if (!recovery->finished) result = nextSoundFrame(*recovery, &candidate, &index, &sound);
    if (result < 0) return result;
    if (!sound) {
        // What is left after the last sound object is lost, and so are the
        // objects that the header counts beyond it.
        recovery->finished = true;
        const std::uint32_t end =
            recovery->headerSound && recovery->count > recovery->nextIndex ? recovery->count : recovery->nextIndex;
        *found = {end, recovery->bytes.size(), recovery->position, recovery->bytes.size(), end - recovery->nextIndex};
        return carcaResultNoMoreObjects;
    }
    c_UInt8* block = nullptr;
    result = takeCandidate(recovery->bytes, candidate, index, &block);
    if (result < 0) return result;
    std::free(object->bytes);
    object->bytes = block;
    object->size = candidate.length;
    object->readPosition = 0;
    *found = {index, candidate.start, recovery->position, candidate.start, index - recovery->nextIndex};
    recovery->position = candidate.start + objectFrameHeaderSize + candidate.length;
    // The last index there can be: nothing can follow it.
    if (index == maximumObjectCount) recovery->finished = true;
    else recovery->nextIndex = index + 1;
    return 0;
}

c_Int32 carca_archiveRecovery_header(const carca_archiveRecovery* recovery, uint32_t* count) {
    if (recovery == nullptr || count == nullptr) return carcaResultNullArgument;
    *count = recovery->count;
    return recovery->headerSound ? 1 : 0;
}

void carca_archiveRecovery_destroy(carca_archiveRecovery* recovery) { delete recovery; }
