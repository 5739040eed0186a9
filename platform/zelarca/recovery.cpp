// Damaged archive files: their diagnosis without holding them
// (carca_archive_diagnoseFile), and the recovery of their sound objects
// (carca_archiveRecovery_*, docs/encoding.md "Recovery").
//
// The recovery reads the file through the bounded window of an archive
// load. Where the next frame is expected it checks that frame, then the frame
// its length points to. Past that it resynchronises on structure before it
// hashes anything: a position is a candidate only when its frame chains (its
// length lands on another frame that fits, and so on for a few frames, or
// exactly on the file's end), which costs 12 bytes read per frame and no
// payload. A candidate's index comes from the structure where it can: the
// header's count less the frames of a chain that ends exactly at the file's
// end. Only where that is not known are indices tried, on the smallest frame
// of the chain, from the next index on; where the count refutes a frame that
// those tries would have read as an object, that reading is set aside and
// told (carca_archiveRecovery_setAside). A candidate whose index the count
// gives but whose check would cost more than a candidate may spend at once
// waits for the search to reach its end (struct Deferred), and so does one
// without a count whose tries would cost that much, and a later frame of a
// chain that holds where the chain's first frame does not (a sound frame
// before it, leapt over by a random length, comes first). Without a count,
// the tries of chains that neither reach the file's end nor are long are paid
// from a budget of their own, so that the junk of a damaged sector cannot
// spend what the sound frame after it needs. Every other hash and every frame
// header read away from the window is paid from a budget that grows with the
// bytes scanned, so that no file, however made, costs more than a small
// multiple of its size.
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "files.hpp"
#include "format.hpp"
#include "internal.hpp"
#include "recovery.hpp"
#include "sources.hpp"

namespace zelarca {
namespace {

// Frames a chain needs before its first one is worth hashing, unless the
// chain ends exactly at the file's end (any number of frames), or at a frame
// that the file's end cuts (two frames at least).
constexpr std::uint64_t chainFrames = 4;
// Frames one walk of a chain takes before it calls the chain long: a longer
// chain gives no index from the header's count.
constexpr std::uint64_t walkLimit = std::uint64_t{1} << 20;
// The positions of each walk are kept in a direct-mapped cache, so that the
// chains that run into one another (those of a zeroed sector, one every 12
// bytes) are walked about once: the first walkKept positions of a walk, then
// one every walkSparse frames. A walk that joins a chain already walked finds
// it within walkSparse frames, and keeps what it walked to get there.
constexpr std::size_t walkKept = 4096;
constexpr std::uint64_t walkSparse = 256;
constexpr std::size_t walkPlaces = walkKept + walkLimit / walkSparse;
constexpr std::size_t cacheBits = 16;
constexpr std::size_t cacheSize = std::size_t{1} << cacheBits;
// What the budget is charged beyond the bytes hashed: one hash (a small one
// costs about what 256 more bytes would: the copy to the scratch block and
// the call), one frame header read in the window, one read outside it.
constexpr std::uint64_t hashCost = 256;
// An empty frame's hash is its seed and the call alone, with no copy: a
// tenth of a small one.
constexpr std::uint64_t emptyHashCost = 32;
std::uint64_t costOfHash(std::uint64_t length) { return length == 0 ? emptyHashCost : length + hashCost; }
constexpr std::uint64_t stepCost = 4;
constexpr std::uint64_t farReadCost = 64;
// The budget: a constant (recoveryBudgetConstant) and the file's size to
// begin with, and this much for each byte the scan passes.
// Hashing gets 8 a byte; walks 1 (a quarter of a step a byte): a walk's
// steps cost memory reads at random places, and on a file whose every
// position chains they are what the search's time is made of. The sound
// frames after ordinary damage need few steps: the chain of the archive's
// frames is walked once and kept in the cache.
constexpr std::uint64_t budgetPerByte = 8;
constexpr std::uint64_t walkBudgetPerByte = 1;
// Small objects away from the window are hashed from a copy, leaving the
// window where the scan is.
constexpr std::size_t scratchSize = std::size_t{64} << 10;
// Frame headers away from the window are read through a second, smaller one,
// so that a chain walked past the window's end costs a read per 16 KiB, not
// one per frame (a first read there takes 256 bytes, a read that follows on
// 16 KiB). Each fill is paid for as its bytes and a read.
constexpr std::size_t walkWindowSize = std::size_t{16} << 10;
constexpr std::size_t walkWindowFirst = 256;

// The frames that follow one another from a position.
struct Chain {
    std::uint64_t frames = 0;  // frames that fit, each starting where the one before ends
    bool toEnd = false;        // the last of them ends exactly at the file's end
    bool cutByEnd = false;     // the next is cut by the file's end (or fewer than 12 bytes are left)
    bool isLong = false;       // the walk stopped first (frames is then a lower bound)
};

// A chain as the cache keeps it, in 16 bytes (a chain of more frames than
// 32 bits count is kept as long).
struct CacheEntry {
    std::uint64_t position = UINT64_MAX;
    std::uint32_t frames = 0;
    bool toEnd = false;
    bool cutByEnd = false;
    bool isLong = false;

    Chain chain() const { return {frames, toEnd, cutByEnd, isLong}; }
    void keep(std::uint64_t at, const Chain& chain) {
        position = at;
        const bool fits = chain.frames <= UINT32_MAX;
        frames = fits ? static_cast<std::uint32_t>(chain.frames) : UINT32_MAX;
        toEnd = chain.toEnd && fits;
        cutByEnd = chain.cutByEnd && fits;
        isLong = chain.isLong || !fits;
    }
};

// Empty frames of one checksum, tried for the indices [low, high).
struct EmptyTried {
    bool used;
    std::uint64_t checksum;
    std::uint64_t low;
    std::uint64_t high;
};
constexpr std::size_t emptyKinds = 8;

struct WalkedPlace {
    std::uint64_t position;
    std::uint64_t step;
};

// A candidate whose index the header's count gives but whose check the
// budget could not pay, or one larger than a candidate may spend at once:
// checked when the search reaches its end (where its successor lies), unless
// a sound frame turns up first inside its span. Random bytes over a sector
// make such candidates (a random length that lands exactly on a frame of the
// archive chains to the file's end), and at most one of those that are
// pending at once can be an object of the archive: they all span the search's
// position. An object's end is the nearest, so the pending ones nearest their
// end are kept.
//
// Without the count, a candidate whose tries (every index the bytes skipped
// allow, on the smallest frame of its chain) would cost more than a candidate
// may spend at once waits the same way, with its chain's first frames: the
// bytes left of an object that a sector cut, and random bytes over a sector,
// hold such candidates by the dozen just before the first sound frame after
// it, and tried at once they spent the budget that frame's tries needed.
struct Deferred {
    Frame frame;
    std::uint32_t index;
    bool tries = false;  // the index is to be tried, from firsts, as at `at`
    bool weak = false;   // those tries paid from the weak chains' budget
    std::uint64_t at = 0;
    std::size_t firstCount = 0;
    Frame firsts[chainFrames] = {};
};
constexpr std::size_t deferredPlaces = 16;

}  // namespace
}  // namespace zelarca

struct carca_archiveRecovery {
    zelarca::ArchiveBytes bytes;
    bool headerSound = false;
    std::uint32_t count = 0;
    std::uint64_t position = 0;  // where the next frame is expected: the end of the last sound one
    std::uint32_t nextIndex = 0;
    bool finished = false;
    std::uint64_t budget = 0;      // what hashing may still cost
    // What the tries of candidates whose chain neither reaches the file's end
    // nor is long may still cost: random bytes hold such candidates every
    // hundred bytes or so, and paid from `budget` they left nothing for the
    // tries of the sound frame after them, whose chain reaches the end.
    std::uint64_t weakBudget = 0;
    std::uint64_t walkBudget = 0;  // what walks and their reads away from the window may still cost
    std::uint64_t debt = 0;      // what the check of an expected frame cost beyond the budget
    std::uint64_t credited = 0;  // the bytes the scan has passed, paid into the budget up to here
    // Empty frames of one search already tried: their checksums and the
    // indices tried, so that a zeroed sector is not tried again at each frame.
    zelarca::EmptyTried emptyTried[zelarca::emptyKinds] = {};
    std::size_t emptyNext = 0;
    zelarca::CacheEntry cache[zelarca::cacheSize];
    // A byte of each cached position beside its entry, 64 KiB that stay in
    // the processor's cache: a walk asks the cache at every step, and most
    // asks miss, which this answers without a read of the entry itself.
    std::uint8_t cacheTags[zelarca::cacheSize] = {};
    zelarca::WalkedPlace walked[zelarca::walkPlaces] = {};
    c_UInt8 scratch[zelarca::scratchSize] = {};
    c_UInt8 walkWindow[zelarca::walkWindowSize] = {};
    std::uint64_t walkWindowStart = 0;
    std::uint64_t walkWindowFilled = 0;
    // A reading set aside by the search of the last take: a frame that holds
    // for an index the tries give (asideIndex), at asideOffset, but that the
    // header's count and the chain to the file's end refuted.
    bool asideTried = false;
    bool aside = false;
    std::uint64_t asideOffset = 0;
    std::uint32_t asideIndex = 0;
    // The candidates of this search whose checks wait for the search to reach
    // their end, the nearest end first.
    zelarca::Deferred deferred[zelarca::deferredPlaces] = {};
    std::size_t deferredCount = 0;
};

namespace zelarca {
namespace {

using Recovery = carca_archiveRecovery;

// Pays the bytes the scan passed up to `at` into the budget, the debt first.
void credit(Recovery& recovery, std::uint64_t at) {
    if (at <= recovery.credited) return;
    const std::uint64_t passed = at - recovery.credited;
    recovery.credited = at;
    std::uint64_t paid = passed > UINT64_MAX / budgetPerByte ? UINT64_MAX : passed * budgetPerByte;
    const std::uint64_t repaid = paid < recovery.debt ? paid : recovery.debt;
    recovery.debt -= repaid;
    paid -= repaid;
    recovery.budget = UINT64_MAX - recovery.budget < paid ? UINT64_MAX : recovery.budget + paid;
    const std::uint64_t weak = passed > UINT64_MAX / budgetPerByte ? UINT64_MAX : passed * budgetPerByte;
    recovery.weakBudget = UINT64_MAX - recovery.weakBudget < weak ? UINT64_MAX : recovery.weakBudget + weak;
    const std::uint64_t walks = passed > UINT64_MAX / walkBudgetPerByte ? UINT64_MAX : passed * walkBudgetPerByte;
    recovery.walkBudget = UINT64_MAX - recovery.walkBudget < walks ? UINT64_MAX : recovery.walkBudget + walks;
}

// Hashing is paid from `budget`, walks and the reads they make from
// `walkBudget`, so that neither can starve the other.
bool spend(Recovery& recovery, std::uint64_t cost) {
    if (recovery.budget < cost) return false;
    recovery.budget -= cost;
    return true;
}

bool spendOnWalks(Recovery& recovery, std::uint64_t cost) {
    if (recovery.walkBudget < cost) return false;
    recovery.walkBudget -= cost;
    return true;
}

enum class Stand { fits, cut, tooLarge };

// The frame header at `at` and whether its object fits: from the window (the
// scan's own reads fill it, `scanning`), else read on its own and paid for.
// *afforded is false when the budget cannot pay for that read.
c_Int32 standAt(Recovery& recovery, std::uint64_t at, bool scanning, Frame* frame, Stand* stand, bool* afforded) {
    ArchiveBytes& bytes = recovery.bytes;
    const std::uint64_t size = bytes.size();
    *afforded = true;
    if (at > size || size - at < objectFrameHeaderSize) {
        *stand = Stand::cut;
        return 0;
    }
    c_Int32 result = 0;
    const c_UInt8* header = bytes.held(at, objectFrameHeaderSize);
    if (header == nullptr && scanning) {
        header = bytes.view(at, objectFrameHeaderSize, &result);
        if (header == nullptr) return result;
    } else if (header == nullptr) {
        const std::uint64_t into = at - recovery.walkWindowStart;
        if (at >= recovery.walkWindowStart && into <= recovery.walkWindowFilled &&
            recovery.walkWindowFilled - into >= objectFrameHeaderSize) {
            header = recovery.walkWindow + into;
        } else {
            // A walk that goes on past this window's end gets it whole; a
            // read that lands anywhere else (a random length) only a little.
            const bool onward = recovery.walkWindowFilled > 0 && at >= recovery.walkWindowStart &&
                                at - recovery.walkWindowStart < 2 * walkWindowSize;
            const std::uint64_t wanted = onward ? walkWindowSize : walkWindowFirst;
            const std::uint64_t rest = size - at;
            const std::uint64_t count = rest < wanted ? rest : wanted;
            if (!spendOnWalks(recovery, count + farReadCost)) {
                *afforded = false;
                *stand = Stand::cut;
                return 0;
            }
            recovery.walkWindowFilled = 0;
            result = bytes.copy(recovery.walkWindow, at, count);
            if (result < 0) return result;
            recovery.walkWindowStart = at;
            recovery.walkWindowFilled = count;
            header = recovery.walkWindow;
        }
    }
    *frame = decodeFrame(at, header);
    *stand = frame->length > objectSizeLimit ? Stand::tooLarge
             : size - at - objectFrameHeaderSize < frame->length ? Stand::cut
                                                                  : Stand::fits;
    return 0;
}

// The slot of a position, and its tag: the next 8 bits of the same hash, never
// 0 (the tag of a slot that holds nothing).
std::size_t cacheIndex(std::uint64_t position) {
    return static_cast<std::size_t>((position * 0x9E3779B97F4A7C15u) >> (64 - cacheBits));
}
std::uint8_t cacheTag(std::uint64_t position) {
    return static_cast<std::uint8_t>((((position * 0x9E3779B97F4A7C15u) >> (56 - cacheBits)) & 0x7F) | 0x80);
}

// The cached chain of `position`, or null.
const CacheEntry* cached(const Recovery& recovery, std::uint64_t position) {
    const std::size_t index = cacheIndex(position);
    if (recovery.cacheTags[index] != cacheTag(position)) return nullptr;
    const CacheEntry& entry = recovery.cache[index];
    return entry.position == position ? &entry : nullptr;
}

void cacheKeep(Recovery& recovery, std::uint64_t position, const Chain& chain) {
    const std::size_t index = cacheIndex(position);
    recovery.cacheTags[index] = cacheTag(position);
    recovery.cache[index].keep(position, chain);
}

// Walks the chain from `from` (whose frame fits), reading frame headers
// only, until it stops, reaches a position the cache knows, or has taken
// walkLimit frames; the first chainFrames frames into `firsts` (read on past
// a position the cache knows). The positions walked go into the cache.
c_Int32 walk(Recovery& recovery, std::uint64_t from, Chain* chain, Frame* firsts, std::size_t* firstCount) {
    const std::uint64_t size = recovery.bytes.size();
    std::uint64_t at = from;
    std::uint64_t steps = 0;
    std::size_t kept = 0;
    Chain rest{};
    bool known = false;
    bool starved = false;  // stopped by the budget: nothing learnt for the cache
    *firstCount = 0;
    for (;;) {
        if (at == size) {
            rest.toEnd = steps > 0;
            break;
        }
        if (const CacheEntry* slot = cached(recovery, at)) {
            rest = slot->chain();
            known = true;
            break;
        }
        if (steps == walkLimit) {
            rest.isLong = true;
            break;
        }
        if (!spendOnWalks(recovery, stepCost)) {
            rest.isLong = true;
            starved = true;
            break;
        }
        Frame frame{};
        Stand stand = Stand::cut;
        bool afforded = true;
        const c_Int32 result = standAt(recovery, at, false, &frame, &stand, &afforded);
        if (result < 0) return result;
        if (!afforded) {
            rest.isLong = true;
            starved = true;
            break;
        }
        if (stand != Stand::fits) {
            rest.cutByEnd = stand == Stand::cut;
            break;
        }
        if (*firstCount < chainFrames) firsts[(*firstCount)++] = frame;
        if (steps < walkKept || steps % walkSparse == 0) recovery.walked[kept++] = {at, steps};
        ++steps;
        at = frame.end();
    }
    *chain = rest;
    chain->frames = rest.frames + steps;
    for (std::size_t i = 0; i < kept && !starved; ++i) {
        Chain from = rest;
        from.frames = rest.frames + (steps - recovery.walked[i].step);
        cacheKeep(recovery, recovery.walked[i].position, from);
    }
    // The rest of the first frames, past the position the cache knew.
    while (known && *firstCount < chainFrames && at != size) {
        Frame frame{};
        Stand stand = Stand::cut;
        bool afforded = true;
        const c_Int32 result = standAt(recovery, at, false, &frame, &stand, &afforded);
        if (result < 0) return result;
        if (!afforded || stand != Stand::fits) break;
        firsts[(*firstCount)++] = frame;
        at = frame.end();
    }
    return 0;
}

bool worthHashing(const Chain& chain) {
    return chain.frames >= chainFrames || (chain.frames >= 1 && chain.toEnd) || (chain.frames >= 2 && chain.cutByEnd);
}

// Whether the frame holds for `index`, paid from the budget (*afforded false
// when it cannot pay, and nothing is hashed).
c_Int32 holdsAt(Recovery& recovery, const Frame& frame, std::uint32_t index, bool* holds, bool* afforded) {
    ArchiveBytes& bytes = recovery.bytes;
    *holds = false;
    const c_UInt8* held = frame.length == 0 ? nullptr : bytes.held(frame.bytesStart(), frame.length);
    const bool moved = frame.length > 0 && held == nullptr && frame.length > scratchSize;
    const std::uint64_t cost = costOfHash(frame.length) + (moved ? fileBufferSize : 0);
    *afforded = spend(recovery, cost);
    if (!*afforded) return 0;
    if (frame.length == 0 || held != nullptr) {
        *holds = frameHolds(frame, index, held);
        return 0;
    }
    if (!moved) {
        const c_Int32 result = bytes.copy(recovery.scratch, frame.bytesStart(), frame.length);
        if (result < 0) return result;
        *holds = frameHolds(frame, index, recovery.scratch);
        return 0;
    }
    return frameHoldsIn(bytes, frame, index, holds);
}

// Whether a sound archive header starts at `at` (another archive's bytes
// within this one's), and if so where its frames end: as many of the frames
// that follow as it counts, as long as each holds for its index there.
c_Int32 innerArchiveAt(Recovery& recovery, std::uint64_t at, const c_UInt8* first, bool* found, std::uint64_t* end) {
    *found = false;
    ArchiveBytes& bytes = recovery.bytes;
    if (first[0] != archiveMagicFirstByte || bytes.size() - at < archiveHeaderSize) return 0;
    c_Int32 result = 0;
    const c_UInt8* header = bytes.view(at, archiveHeaderSize, &result);
    if (header == nullptr) return result;
    const Diagnosis diagnosis = examineHeader(header, archiveHeaderSize);
    if (diagnosis.result < 0) return 0;
    *found = true;
    std::uint64_t next = at + archiveHeaderSize;
    for (std::uint32_t i = 0; i < diagnosis.count; ++i) {
        Frame frame{};
        Stand stand = Stand::cut;
        bool afforded = true;
        result = standAt(recovery, next, false, &frame, &stand, &afforded);
        if (result < 0) return result;
        if (!afforded || stand != Stand::fits) break;
        bool holds = false;
        result = holdsAt(recovery, frame, i, &holds, &afforded);
        if (result < 0) return result;
        if (!holds) break;
        next = frame.end();
    }
    *end = next;
    return 0;
}

// The indices tried for a candidate whose index the structure does not give:
// from the next index on, as many as the bytes skipped can account for (each
// lost object took at least 12 bytes) and two more (bytes deleted with a
// frame's header), on the smallest frame of its chain; then the frames before
// that one, each with its own index.
c_Int32 tryIndicesFrom(Recovery& recovery, std::uint64_t at, const Frame* firsts, std::size_t firstCount,
                       Frame* candidate, std::uint32_t* index, bool* found) {
    std::size_t smallest = 0;
    for (std::size_t i = 1; i < firstCount; ++i)
        if (firsts[i].length < firsts[smallest].length) smallest = i;
    const Frame& tried = firsts[smallest];
    const std::uint64_t low = std::uint64_t{recovery.nextIndex} + smallest;
    const std::uint64_t high = low + (at - recovery.position) / objectFrameHeaderSize + 2;
    const bool empty = tried.length == 0;
    EmptyTried* record = nullptr;
    if (empty) {
        for (EmptyTried& kind : recovery.emptyTried)
            if (kind.used && kind.checksum == tried.checksum) record = &kind;
        if (record == nullptr) {
            record = &recovery.emptyTried[recovery.emptyNext];
            recovery.emptyNext = (recovery.emptyNext + 1) % emptyKinds;
            *record = {true, tried.checksum, low, low};  // none tried yet
        }
    }
    // One candidate may spend an eighth of the budget at most, so that junk
    // whose frames happen to chain cannot take it all from the candidates
    // after it.
    const std::uint64_t allowed = recovery.budget / 8 + scratchSize;
    const std::uint64_t before = recovery.budget;
    const c_UInt8* triedBytes = nullptr;
    for (std::uint64_t own = low; own <= high && own <= maximumObjectCount; ++own) {
        if (before - recovery.budget > allowed) return 0;
        // An empty frame of the same checksum was tried for [low, high) of
        // the record already.
        if (record != nullptr && own >= record->low && own < record->high) own = record->high;
        if (own > high || own > maximumObjectCount) break;
        bool holds = false;
        bool afforded = true;
        c_Int32 result = 0;
        if (triedBytes != nullptr || tried.length == 0) {
            // Its bytes at hand: each try is the hash alone.
            if (!spend(recovery, costOfHash(tried.length))) return 0;
            holds = frameHolds(tried, static_cast<std::uint32_t>(own), triedBytes);
        } else {
            result = holdsAt(recovery, tried, static_cast<std::uint32_t>(own), &holds, &afforded);
            if (result < 0) return result;
            if (!afforded) return 0;
            // A small frame away from the window is copied once, not at each
            // try: holdsAt left it in the scratch block.
            if (tried.length <= scratchSize) {
                const c_UInt8* held = recovery.bytes.held(tried.bytesStart(), tried.length);
                triedBytes = held != nullptr ? held : recovery.scratch;
            }
        }
        if (record != nullptr && own == record->high) record->high = own + 1;
        if (record != nullptr && own + 1 == record->low) record->low = own;
        if (!holds) continue;
        for (std::size_t earlier = 0; earlier < smallest; ++earlier) {
            const std::uint64_t itsIndex = own - (smallest - earlier);
            result = holdsAt(recovery, firsts[earlier], static_cast<std::uint32_t>(itsIndex), &holds, &afforded);
            if (result < 0) return result;
            if (holds) {
                *candidate = firsts[earlier];
                *index = static_cast<std::uint32_t>(itsIndex);
                *found = true;
                return 0;
            }
        }
        *candidate = tried;
        *index = static_cast<std::uint32_t>(own);
        *found = true;
        return 0;
    }
    return 0;
}

// The same, paid from the budget of the weak chains' tries when `weak` (a
// chain that neither reaches the file's end nor is long).
c_Int32 tryIndices(Recovery& recovery, bool weak, std::uint64_t at, const Frame* firsts, std::size_t firstCount,
                   Frame* candidate, std::uint32_t* index, bool* found) {
    if (weak) std::swap(recovery.budget, recovery.weakBudget);
    const c_Int32 result = tryIndicesFrom(recovery, at, firsts, firstCount, candidate, index, found);
    if (weak) std::swap(recovery.budget, recovery.weakBudget);
    return result;
}

// The reading that the tries give at `at`, where the header's count and the
// chain to the file's end refuted the frame: kept aside when one holds.
c_Int32 setAsideAt(Recovery& recovery, std::uint64_t at, const Frame* firsts, std::size_t firstCount) {
    Frame other{};
    std::uint32_t otherIndex = 0;
    bool holds = false;
    const c_Int32 result = tryIndices(recovery, false, at, firsts, firstCount, &other, &otherIndex, &holds);
    if (result < 0 || !holds) return result;
    recovery.aside = true;
    recovery.asideOffset = other.start;
    recovery.asideIndex = otherIndex;
    return 0;
}

// Puts a candidate among those whose check waits for the search to reach
// their end: in order of their ends (then of their starts), the furthest end
// dropped when all places are taken.
void deferEntry(Recovery& recovery, const Deferred& entry) {
    const Frame& frame = entry.frame;
    std::size_t place = recovery.deferredCount;
    while (place > 0) {
        const Frame& before = recovery.deferred[place - 1].frame;
        if (before.end() < frame.end() || (before.end() == frame.end() && before.start <= frame.start)) break;
        --place;
    }
    if (place == deferredPlaces) return;
    const std::size_t last = recovery.deferredCount < deferredPlaces ? recovery.deferredCount : deferredPlaces - 1;
    for (std::size_t i = last; i > place; --i) recovery.deferred[i] = recovery.deferred[i - 1];
    recovery.deferred[place] = entry;
    if (recovery.deferredCount < deferredPlaces) ++recovery.deferredCount;
}

void defer(Recovery& recovery, const Frame& frame, std::uint32_t index) {
    Deferred entry{};
    entry.frame = frame;
    entry.index = index;
    deferEntry(recovery, entry);
}

// A candidate whose index is to be tried, waiting: its first frame's end is
// where the search checks it.
void deferTries(Recovery& recovery, bool weak, std::uint64_t at, const Frame* firsts, std::size_t firstCount) {
    Deferred entry{};
    entry.frame = firsts[0];
    entry.tries = true;
    entry.weak = weak;
    entry.at = at;
    entry.firstCount = firstCount;
    for (std::size_t i = 0; i < firstCount; ++i) entry.firsts[i] = firsts[i];
    deferEntry(recovery, entry);
}

// Whether trying every index the bytes skipped allow for the candidate at
// `at` would cost more than one candidate may spend at once (tryIndices).
bool triesTooCostly(const Recovery& recovery, bool weak, std::uint64_t at, const Frame* firsts, std::size_t firstCount) {
    std::uint64_t smallest = firsts[0].length;
    for (std::size_t i = 1; i < firstCount; ++i)
        if (firsts[i].length < smallest) smallest = firsts[i].length;
    const std::uint64_t tries = (at - recovery.position) / objectFrameHeaderSize + 3;
    const std::uint64_t each = costOfHash(smallest);
    const std::uint64_t allowed = (weak ? recovery.weakBudget : recovery.budget) / 8 + scratchSize;
    return tries > allowed / each;
}

// Checks the deferred candidates whose end the search has reached (`at` or
// before it), the nearest end first, until one holds. Each check is paid from
// the budget as far as it goes and made all the same: it hashes no more bytes
// than the search passed since that candidate, and no more than
// deferredPlaces candidates wait at once, so that their checks come to at
// most that many times the file's size.
c_Int32 checkDeferred(Recovery& recovery, std::uint64_t at, Frame* candidate, std::uint32_t* index, bool* found) {
    while (recovery.deferredCount > 0 && recovery.deferred[0].frame.end() <= at) {
        const Deferred next = recovery.deferred[0];
        --recovery.deferredCount;
        for (std::size_t i = 0; i < recovery.deferredCount; ++i) recovery.deferred[i] = recovery.deferred[i + 1];
        if (next.tries) {
            // Paid from the budget as tries at once are: the search passed
            // the candidate's bytes since, and the budget grew with them.
            const c_Int32 result =
                tryIndices(recovery, next.weak, next.at, next.firsts, next.firstCount, candidate, index, found);
            if (result < 0) return result;
            if (*found && candidate->start != next.frame.start) {
                *found = false;
                defer(recovery, *candidate, *index);
            }
            if (*found) return 0;
            continue;
        }
        const std::uint64_t cost = next.frame.length + hashCost;
        recovery.budget -= recovery.budget < cost ? recovery.budget : cost;
        bool holds = false;
        const c_Int32 result = frameHoldsIn(recovery.bytes, next.frame, next.index, &holds);
        if (result < 0) return result;
        if (holds) {
            *candidate = next.frame;
            *index = next.index;
            *found = true;
            return 0;
        }
    }
    return 0;
}

// Searches from `from` for the next frame that holds with an index after the
// last one handed out. *found is false when the file ends first.
c_Int32 search(Recovery& recovery, std::uint64_t from, Frame* candidate, std::uint32_t* index, bool* found) {
    *found = false;
    for (EmptyTried& kind : recovery.emptyTried) kind.used = false;
    recovery.deferredCount = 0;
    ArchiveBytes& bytes = recovery.bytes;
    const std::uint64_t size = bytes.size();
    for (std::uint64_t at = from; at < size && size - at >= objectFrameHeaderSize; ++at) {
        c_Int32 result = 0;
        const c_UInt8* header = bytes.held(at, objectFrameHeaderSize);
        if (header == nullptr) header = bytes.view(at, objectFrameHeaderSize, &result);
        if (header == nullptr) return result;
        // The positions that the window holds are first passed over in a
        // tight loop while their 12 bytes cannot start a frame (a length past
        // the limit or the file's end, twelve zero bytes) nor an archive
        // header: most junk costs a load and a compare a byte.
        {
            const c_UInt8* held = header;
            const std::uint64_t inWindow = bytes.heldFrom(at);
            std::uint64_t last = inWindow < objectFrameHeaderSize ? 0 : inWindow - objectFrameHeaderSize;
            // Never past the end of a deferred candidate: it is checked there.
            if (recovery.deferredCount > 0) {
                const std::uint64_t end = recovery.deferred[0].frame.end();
                if (end - at < last) last = end - at;
            }
            // While the walks' budget cannot pay a step, a position that the
            // cache does not know gives nothing (its walk stops before its
            // first frame), and is passed over here too.
            const bool walksStarved = recovery.walkBudget < stepCost;
            std::uint64_t skip = 0;
            while (skip < last) {
                const c_UInt8* here = held + skip;
                if (here[0] == archiveMagicFirstByte) break;
                const std::uint64_t length = load32(here);
                const std::uint64_t rest = size - (at + skip) - objectFrameHeaderSize;
                if (length <= objectSizeLimit && length <= rest && (length != 0 || load64(here + frameChecksumOffset) != 0)) {
                    if (!walksStarved) break;
                    const std::uint64_t owed = (at + skip - recovery.credited) * walkBudgetPerByte;
                    if (recovery.walkBudget + owed >= stepCost || cached(recovery, at + skip) != nullptr) break;
                }
                ++skip;
            }
            at += skip;
            header = held + skip;
        }
        credit(recovery, at);
        if (recovery.deferredCount > 0 && recovery.deferred[0].frame.end() <= at) {
            result = checkDeferred(recovery, at, candidate, index, found);
            if (result < 0 || *found) return result;
            header = bytes.held(at, objectFrameHeaderSize);
            if (header == nullptr) header = bytes.view(at, objectFrameHeaderSize, &result);
            if (header == nullptr) return result;
        }
        bool inner = false;
        std::uint64_t innerEnd = 0;
        result = innerArchiveAt(recovery, at, header, &inner, &innerEnd);
        if (result < 0) return result;
        if (inner) {
            // Another archive's header and frames: none of them is an object
            // of this archive.
            at = innerEnd - 1;
            continue;
        }
        const Frame first = decodeFrame(at, header);
        if (first.length > objectSizeLimit || size - at - objectFrameHeaderSize < first.length) continue;
        // Twelve zero bytes (a zeroed sector) are an empty frame whose
        // checksum would have to be 0: no index gives that but by a chance
        // of one in 2^64, and a zeroed sector is passed at the cost of a read.
        if (first.length == 0 && first.checksum == 0) continue;
        Chain chain{};
        Frame firsts[chainFrames];
        std::size_t firstCount = 0;
        result = walk(recovery, at, &chain, firsts, &firstCount);
        if (result < 0) return result;
        if (!worthHashing(chain) || firstCount == 0) continue;
        // The header's count less the frames to the file's end is the index
        // the candidate must have, and no other is tried: so the frames of
        // an object that holds another archive, which chain on into this
        // archive's, are not taken for its own. A count of 0 (a bound save
        // that was never committed) or one that the objects handed out
        // already passed is no count to go by.
        const bool countHolds = recovery.headerSound && recovery.count > 0 && recovery.count >= recovery.nextIndex;
        if (countHolds && chain.toEnd && !chain.isLong) {
            bool holds = false;
            bool afforded = true;
            if (chain.frames <= recovery.count - recovery.nextIndex) {
                const auto exact = static_cast<std::uint32_t>(recovery.count - chain.frames);
                // A candidate that would spend more than an eighth of the
                // budget, or more than is left, waits for the search to
                // reach its end: so a few dozen random lengths that land on
                // frames of the archive, far on, cannot spend the budget
                // that the sound frames after them need.
                if (firsts[0].length + hashCost > recovery.budget / 8 + scratchSize) {
                    defer(recovery, firsts[0], exact);
                    continue;
                }
                result = holdsAt(recovery, firsts[0], exact, &holds, &afforded);
                if (result < 0) return result;
                if (!afforded) {
                    defer(recovery, firsts[0], exact);
                    continue;
                }
                if (holds) {
                    *candidate = firsts[0];
                    *index = exact;
                    *found = true;
                    return 0;
                }
            }
            // The structure refuted this reading; what the tries would have
            // read here is kept aside and told (once a search), never handed
            // out.
            if (afforded && !recovery.asideTried) {
                recovery.asideTried = true;
                result = setAsideAt(recovery, at, firsts, firstCount);
                if (result < 0) return result;
            }
            continue;
        }
        // With a count to go by, the sound frames after damage get their
        // index from it, and every try is paid from the one budget.
        const bool weak = !countHolds && !chain.toEnd && !chain.isLong;
        if (!countHolds && triesTooCostly(recovery, weak, at, firsts, firstCount)) {
            deferTries(recovery, weak, at, firsts, firstCount);
            continue;
        }
        result = tryIndices(recovery, weak, at, firsts, firstCount, candidate, index, found);
        if (result < 0) return result;
        // A later frame of the chain that holds, where the candidate itself
        // does not, is sound, but the search has not yet passed the bytes
        // before it: a sound frame there (one that a random length lands
        // beyond) comes first. It waits for the search to reach its end.
        if (*found && candidate->start != at) {
            *found = false;
            defer(recovery, *candidate, *index);
            continue;
        }
        if (*found) return 0;
    }
    credit(recovery, size);
    return checkDeferred(recovery, size, candidate, index, found);
}

// Checks the frame expected at the recovery's position with the next index.
// A check the budget cannot pay is made all the same unless an earlier one
// left a debt: a sound object is never passed over for want of budget, and a
// file of frames that claim the rest of it cannot make the checks add up.
c_Int32 expectedHolds(Recovery& recovery, const Frame& frame, std::uint32_t index, bool* holds) {
    *holds = false;
    const std::uint64_t cost = frame.length + hashCost;
    if (recovery.budget < cost && recovery.debt > 0) return 0;
    const c_Int32 result = frameHoldsIn(recovery.bytes, frame, index, holds);
    if (result < 0 || *holds) return result;
    if (recovery.budget >= cost) {
        recovery.budget -= cost;
    } else {
        recovery.debt = cost - recovery.budget;
        recovery.budget = 0;
    }
    return 0;
}

// The next sound frame from the expected place on.
c_Int32 nextSoundFrame(Recovery& recovery, Frame* candidate, std::uint32_t* index, bool* found) {
    *found = false;
    credit(recovery, recovery.position);
    Stand stand = Stand::cut;
    bool afforded = true;
    c_Int32 result = standAt(recovery, recovery.position, true, candidate, &stand, &afforded);
    if (result < 0) return result;
    if (stand != Stand::fits) return search(recovery, recovery.position, candidate, index, found);
    bool holds = false;
    result = expectedHolds(recovery, *candidate, recovery.nextIndex, &holds);
    if (result < 0) return result;
    if (holds) {
        *index = recovery.nextIndex;
        *found = true;
        return 0;
    }
    // A length that fits but bytes that do not hold: most likely the bytes
    // (or the checksum) are damaged, and the next frame is where the length
    // says.
    Frame after{};
    result = standAt(recovery, candidate->end(), false, &after, &stand, &afforded);
    if (result < 0) return result;
    if (stand == Stand::fits && recovery.nextIndex < maximumObjectCount) {
        result = holdsAt(recovery, after, recovery.nextIndex + 1, &holds, &afforded);
        if (result < 0) return result;
        if (holds) {
            *candidate = after;
            *index = recovery.nextIndex + 1;
            *found = true;
            return 0;
        }
    }
    // The frame at the expected place may still be sound with a later index
    // (whole frames deleted before it): the search starts there.
    return search(recovery, recovery.position, candidate, index, found);
}

// The object's bytes into a block of their own, checked again there, so that
// nothing is handed out that was not checked.
c_Int32 takeCandidate(ArchiveBytes& bytes, const Frame& candidate, std::uint32_t index, c_UInt8** block) {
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

namespace zelarca {
std::uint64_t recoveryBudgetConstant = std::uint64_t{4} << 20;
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
    // As much again as the file's size to begin with: the walk of one chain
    // to the file's end reads every frame header after it once.
    made->budget = recoveryBudgetConstant + size;
    made->weakBudget = recoveryBudgetConstant + size;
    made->walkBudget = recoveryBudgetConstant + size;
    made->credited = made->position;
    *recovery = made;
    return 0;
}

c_Int32 carca_archiveRecovery_next(carca_archiveRecovery* recovery, carca_archiveObjectLoad* object,
                                                  carca_recoveredObject* found) {
    if (recovery == nullptr || object == nullptr || found == nullptr) return carcaResultNullArgument;
    recovery->aside = false;
    recovery->asideTried = false;
    Frame candidate{};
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
    // A reading set aside is told with the span it lies in, before the
    // object kept: one that reaches into the kept object is no other reading
    // of the lost bytes.
    if (recovery->aside && recovery->asideOffset >= candidate.start) recovery->aside = false;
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

c_Int32 carca_archiveRecovery_setAside(const carca_archiveRecovery* recovery, uint64_t* frameOffset,
                                       uint32_t* objectIndex) {
    if (recovery == nullptr || frameOffset == nullptr || objectIndex == nullptr) return carcaResultNullArgument;
    *frameOffset = recovery->aside ? recovery->asideOffset : 0;
    *objectIndex = recovery->aside ? recovery->asideIndex : 0;
    return recovery->aside ? 1 : 0;
}

c_Int32 carca_archiveRecovery_header(const carca_archiveRecovery* recovery, uint32_t* count) {
    if (recovery == nullptr || count == nullptr) return carcaResultNullArgument;
    *count = recovery->count;
    return recovery->headerSound ? 1 : 0;
}

void carca_archiveRecovery_destroy(carca_archiveRecovery* recovery) { delete recovery; }
