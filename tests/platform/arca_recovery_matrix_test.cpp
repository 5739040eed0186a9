// The recovery scanner against a matrix of ordinary damage: each kind of
// damage, at the first, a middle and the last object, over archives of
// several shapes. What must come back is worked out here from the bytes,
// never from the scanner: an object is intact when its whole frame, its
// 12-byte header and its bytes as the original archive held them, stands
// unchanged somewhere in the damaged file, wherever it now lies; every intact
// object must come back with its index and bytes, and nothing else.
//
// The archives are a few kilobytes, the damaged sectors scaled down to them,
// so that the whole matrix runs in well under a second.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform_archive.hpp"
#include "support/platform.hpp"
#include "zelarca.h"

namespace {

using namespace archive_test;
using platform_test::Bytes;
using platform_test::ScratchFolder;
using platform_test::writeWholeFile;

// A fixed sequence of bytes that look random.
struct Noise {
    // The seed is the starting state, so equal seeds give equal bytes on every run and a failing
    // case can be repeated.
    std::uint64_t state;
    // A linear congruential step in 64-bit arithmetic that wraps around. The byte is taken from
    // the top of the state because the low bits of such a generator repeat after short periods.
    std::uint8_t next() {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint8_t>(state >> 56);
    }
    Bytes bytes(std::size_t count) {
        Bytes out(count);
        for (std::uint8_t& byte : out) byte = next();
        return out;
    }
};

struct Shape {
    std::string name;
    std::vector<Bytes> objects;
};

// One generator runs through all the objects, so two objects of the same length still get
// different parts of the sequence. A length of 0 gives an empty object and uses up no bytes.
std::vector<Bytes> sized(const std::vector<std::size_t>& lengths, std::uint64_t seed) {
    Noise noise{seed};
    std::vector<Bytes> objects;
    for (std::size_t length : lengths) objects.push_back(noise.bytes(length));
    return objects;
}

std::vector<Shape> shapes() {
    std::vector<std::size_t> small;
    // Lengths run from 1 to 29: i = 0 gives 1, i = 1 gives 8, i = 4 gives 29, i = 5 gives 7. As 7
    // and 29 share no factor, the first 29 objects have every length once.
    for (std::size_t i = 0; i < 48; ++i) small.push_back(1 + (i * 7) % 29);
    // Another archive's bytes as the middle object, whose own frames hold
    // for indices that this archive also has.
    std::vector<Bytes> nested = sized({40, 17, 60, 9, 33, 70, 5}, 7);
    // Index 3 is the one the test picks as the middle of 7 objects (7 / 2), so the per-object
    // damage lands on the frame that wraps the inner archive. The inner objects are never expected
    // back, even when the outer length no longer covers them.
    nested[3] = file(sized({12, 30, 8, 25, 14, 19, 11, 6}, 8));
    // More objects than a damaged sector of a few kilobytes leaves any trace
    // of: 13 to 15 bytes a frame.
    std::vector<std::size_t> tiny;
    // A frame takes 13.5 bytes on average, so 4 KiB of damage wipes out about 300 frames in a row,
    // and the scanner has to find the right index again after that gap.
    for (std::size_t i = 0; i < 700; ++i) tiny.push_back(i % 4);
    return {
        {"small objects", sized(small, 1)},
        {"700 objects of 0 to 3 bytes", sized(tiny, 4)},
        {"sizes from empty to 300 bytes, the last empty", sized({0, 300, 17, 0, 129, 64, 5, 250, 1, 90, 33, 200, 12, 0}, 2)},
        {"larger objects", sized({1200, 2600, 1800, 2100, 1500}, 3)},
        {"an object holding another archive", nested},
    };
}

using Damage = Bytes;

// Where things lie in the undamaged archive. It holds references only, so the file, the offsets
// and the objects must outlive it. Its positions are those before any insertion or removal.
struct Layout {
    const Bytes& file;
    const std::vector<std::uint64_t>& offsets;
    const std::vector<Bytes>& objects;
    std::size_t frameStart(std::size_t k) const { return offsets[k]; }
    std::size_t frameEnd(std::size_t k) const { return offsets[k] + frameHeaderSize + objects[k].size(); }
    // A position that is always within frame k: the middle byte of the object, or, for an empty
    // object, byte 6 of the frame header, past the length field. A 300-byte object gives the
    // frame's start + 12 + 150, a 1-byte object its only byte.
    std::size_t inside(std::size_t k) const {
        return objects[k].empty() ? offsets[k] + 6 : offsets[k] + frameHeaderSize + objects[k].size() / 2;
    }
};

Damage overwritten(const Bytes&, Bytes damaged) { return damaged; }

// A nonzero mask always changes the byte, and the file keeps its size, so every other frame stays
// where it was.
Damage flipped(const Layout& at, std::size_t where, std::uint8_t mask) {
    Bytes file = at.file;
    file[where] ^= mask;
    return overwritten(at.file, file);
}

// Overwrites the first four bytes of the frame, its length field. If the object already has that
// length, as when an empty one is set to 0, the file does not change; intact() then finds the
// frame and the object is expected back.
Damage lengthSet(const Layout& at, std::size_t k, std::uint64_t length) {
    Bytes file = at.file;
    set32(file, at.frameStart(k), static_cast<std::uint32_t>(length));
    return overwritten(at.file, file);
}

// Damage starts 5 bytes into the frame, so the length field survives while most of the checksum
// part and the object's start are lost. With a size of 64, that is 7 header bytes and up to 57
// bytes after them; in short objects it runs on into the next frames. A negative fill means noise
// from a fixed seed.
Damage sector(const Layout& at, std::size_t k, std::size_t size, int fill) {
    Bytes file = at.file;
    Noise noise{99};
    const std::size_t start = at.frameStart(k) + 5;
    // The second bound keeps the file's size: near the end, a 4 KiB sector covers just what is
    // left.
    for (std::size_t i = start; i < start + size && i < file.size(); ++i)
        file[i] = fill < 0 ? noise.next() : static_cast<std::uint8_t>(fill);
    return overwritten(at.file, file);
}

// The insertion goes into a copy, so the bytes may come from at.file itself, as when the archive
// is doubled; inserting a vector's own range into itself would be undefined. A position equal to
// the file's size appends.
Damage inserted(const Layout& at, std::size_t where, const Bytes& bytes) {
    Bytes file = at.file;
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(where), bytes.begin(), bytes.end());
    return file;
}

// Removes the half-open range from start to end. It may reach into the next frame: for the 1-byte
// first object of the small shape, three bytes from its middle are the object's only byte and two
// bytes of the next length field, so two objects are lost.
Damage removed(const Layout& at, std::size_t start, std::size_t end) {
    Bytes file = at.file;
    // Three bytes taken from the middle of a short last object can pass the end of the file, and
    // erasing beyond it would be undefined.
    end = std::min(end, file.size());
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(start), file.begin() + static_cast<std::ptrdiff_t>(end));
    return file;
}

// Callers pass a size within the file; a larger one would pad it with zeros instead of cutting it.
Damage truncated(const Layout& at, std::size_t size) {
    Bytes file = at.file;
    file.resize(size);
    return file;
}

Bytes rangeOf(const Bytes& file, std::size_t start, std::size_t end) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start), file.begin() + static_cast<std::ptrdiff_t>(end));
}

struct Kind {
    // Printed in failures, but also read by the test: a name containing L-1 is skipped for empty
    // objects, so that text must stay on the kind it guards.
    const char* name;
    bool perObject;  // applied at the first, a middle and the last object; else once
    // Gets the layout and the index of the object to damage. Kinds applied once are called with
    // index 0 and ignore it.
    std::function<Damage(const Layout&, std::size_t)> apply;
};

std::vector<Kind> kinds() {
    // The size is unsigned, so L-1 of an empty object would wrap round and be stored as 2^32-1,
    // which is another kind; the test skips that case.
    const auto length = [](const Layout& at, std::size_t k) { return at.objects[k].size(); };
    // The length field is little-endian: mask 0x01 in byte 0 is its low bit, 0x10 in byte 1 is bit
    // 12 and 0x80 in byte 3 is bit 31. Flipping bit 12 turns a length of 1200 into 5296, flipping
    // the low bit turns 17 into 16.
    return {
        {"nothing", false, [](const Layout& at, std::size_t) { return overwritten(at.file, at.file); }},
        {"the header's count flipped", false, [](const Layout& at, std::size_t) { return flipped(at, 12, 0x04); }},
        {"the magic number flipped", false, [](const Layout& at, std::size_t) { return flipped(at, 2, 0x01); }},
        {"the length's low bit flipped", true,
         [](const Layout& at, std::size_t k) { return flipped(at, at.frameStart(k), 0x01); }},
        {"the length's bit 12 flipped", true,
         [](const Layout& at, std::size_t k) { return flipped(at, at.frameStart(k) + 1, 0x10); }},
        {"the length's top bit flipped", true,
         [](const Layout& at, std::size_t k) { return flipped(at, at.frameStart(k) + 3, 0x80); }},
        {"the checksum flipped", true,
         [](const Layout& at, std::size_t k) { return flipped(at, at.frameStart(k) + 7, 0x20); }},
        {"a byte of the object flipped", true,
         [](const Layout& at, std::size_t k) { return flipped(at, at.inside(k), 0x08); }},
        {"the length set to 0", true, [](const Layout& at, std::size_t k) { return lengthSet(at, k, 0); }},
        {"the length set to 1", true, [](const Layout& at, std::size_t k) { return lengthSet(at, k, 1); }},
        {"the length set to L-1", true,
         [length](const Layout& at, std::size_t k) { return lengthSet(at, k, length(at, k) - 1); }},
        {"the length set to L+1", true,
         [length](const Layout& at, std::size_t k) { return lengthSet(at, k, length(at, k) + 1); }},
        {"the length set to 2^31-1", true, [](const Layout& at, std::size_t k) { return lengthSet(at, k, 0x7FFFFFFF); }},
        {"the length set to 2^32-1", true, [](const Layout& at, std::size_t k) { return lengthSet(at, k, 0xFFFFFFFF); }},
        {"the length set to the file's end", true,
         [](const Layout& at, std::size_t k) {
             // The frame now claims everything up to the end of the file: at offset 100 of a
             // 1000-byte file the length becomes 888. The length alone thus looks plausible, and
             // the objects behind it must still be found.
             return lengthSet(at, k, at.file.size() - at.frameStart(k) - frameHeaderSize);
         }},
        {"64 bytes zeroed", true, [](const Layout& at, std::size_t k) { return sector(at, k, 64, 0); }},
        {"300 bytes zeroed", true, [](const Layout& at, std::size_t k) { return sector(at, k, 300, 0); }},
        {"4 KiB zeroed", true, [](const Layout& at, std::size_t k) { return sector(at, k, 4096, 0); }},
        {"4 KiB of 0xFF", true, [](const Layout& at, std::size_t k) { return sector(at, k, 4096, 0xFF); }},
        {"4 KiB of random bytes", true, [](const Layout& at, std::size_t k) { return sector(at, k, 4096, -1); }},
        {"300 bytes of 0xFF", true, [](const Layout& at, std::size_t k) { return sector(at, k, 300, 0xFF); }},
        {"300 random bytes", true, [](const Layout& at, std::size_t k) { return sector(at, k, 300, -1); }},
        {"cut in the frame header", true,
         [](const Layout& at, std::size_t k) { return truncated(at, at.frameStart(k) + 6); }},
        {"cut in the object", true, [](const Layout& at, std::size_t k) { return truncated(at, at.inside(k)); }},
        {"1 byte inserted in the object", true,
         [](const Layout& at, std::size_t k) { return inserted(at, at.inside(k), {0x5A}); }},
        {"13 bytes inserted in the object", true,
         [](const Layout& at, std::size_t k) { return inserted(at, at.inside(k), Noise{5}.bytes(13)); }},
        {"3 bytes inserted before the frame", true,
         [](const Layout& at, std::size_t k) { return inserted(at, at.frameStart(k), {0xEE, 0xEE, 0xEE}); }},
        {"3 bytes inserted after the object", true,
         [](const Layout& at, std::size_t k) { return inserted(at, at.frameEnd(k), {0x01, 0x02, 0x03}); }},
        {"1 byte deleted from the frame", true,
         [](const Layout& at, std::size_t k) { return removed(at, at.inside(k), at.inside(k) + 1); }},
        {"3 bytes deleted from the frame", true,
         [](const Layout& at, std::size_t k) { return removed(at, at.inside(k), at.inside(k) + 3); }},
        {"the frame header deleted", true,
         [](const Layout& at, std::size_t k) { return removed(at, at.frameStart(k), at.frameStart(k) + 12); }},
        {"the whole frame deleted", true,
         [](const Layout& at, std::size_t k) { return removed(at, at.frameStart(k), at.frameEnd(k)); }},
        {"the frame duplicated after itself", true,
         [](const Layout& at, std::size_t k) {
             // Both copies hold for the same index, yet the object is expected once. A second
             // hand-out would also break the report check in recover(), which wants each index
             // above the one before.
             return inserted(at, at.frameEnd(k), rangeOf(at.file, at.frameStart(k), at.frameEnd(k)));
         }},
        {"40 bytes duplicated from the frame on", true,
         [](const Layout& at, std::size_t k) {
             // Forty bytes can span several frames: from the first of the 700 tiny objects they
             // cover frames of 12, 13 and 14 bytes and one byte of the fourth.
             const std::size_t end = std::min(at.frameStart(k) + 40, at.file.size());
             // The rest of the file follows the second copy, which therefore reads on unbroken
             // from the frame's start. Every object is still intact and must come back, although a
             // copy that may break off in mid-frame comes first.
             return inserted(at, end, rangeOf(at.file, at.frameStart(k), end));
         }},
        {"the archive twice", false,
         [](const Layout& at, std::size_t) { return inserted(at, at.file.size(), at.file); }},
        {"another archive after it", false,
         [](const Layout& at, std::size_t) {
             // Sixty objects are more than most shapes have, so the appended archive brings frames
             // for indices the original shares and for indices beyond its count. None of them may
             // be handed out.
             std::vector<std::size_t> lengths(60, 20);
             return inserted(at, at.file.size(), file(sized(lengths, 11)));
         }},
    };
}

// Looks for the original frame at any position, so a frame that was moved still counts. The
// pattern is never empty, since even an empty object has its 12 header bytes; an empty pattern
// would match everywhere.
bool intact(const Layout& at, std::size_t k, const Bytes& damaged) {
    const auto frame = at.file.begin() + static_cast<std::ptrdiff_t>(at.frameStart(k));
    const auto frameEnd = at.file.begin() + static_cast<std::ptrdiff_t>(at.frameEnd(k));
    return std::search(damaged.begin(), damaged.end(), frame, frameEnd) != damaged.end();
}

struct Recovered {
    std::uint32_t index;
    Bytes bytes;
    bool operator==(const Recovered&) const = default;
};

// Writes each object as index and size, for example 3(17) 4(0). The contents are left out, so two
// lists can print alike and still differ in their bytes.
std::string describe(const std::vector<Recovered>& objects) {
    std::ostringstream out;
    for (const Recovered& object : objects) out << object.index << "(" << object.bytes.size() << ") ";
    return out.str();
}

// Runs the scanner over `file`; the objects it hands out, and whether its
// report holds together: each loss starts where the last object ended and
// counts the indices skipped.
std::vector<Recovered> recover(const std::string& path, const Bytes& file, bool* reportHolds) {
    std::vector<Recovered> found;
    *reportHolds = false;
    // If writing or opening fails, the list is empty and the report counts as not holding, so a
    // case that expects no objects fails too instead of passing by accident.
    if (!writeWholeFile(path, file)) return found;
    carca_archiveRecovery* recovery = nullptr;
    if (carca_archiveRecovery_openFile(path.c_str(), &recovery) < 0) return found;
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    carca_recoveredObject where{};
    bool holds = true;
    std::uint64_t previousEnd = 0;
    std::uint32_t nextIndex = 0;
    c_Int32 result = 0;
    // Zero means an object was handed out. Any other result ends the loop, and whether it was the
    // proper end is judged below.
    while ((result = carca_archiveRecovery_next(recovery, &object, &where)) == 0) {
        // The first object is exempt, because nothing was handed out before it whose end could be
        // compared.
        if (!found.empty()) holds = holds && where.lostStart == previousEnd;
        // Indices must rise and each skipped one must be counted: if index 3 was due and 7 comes,
        // lostObjects must be 4. The lost span must end exactly where the found frame starts.
        holds = holds && where.objectIndex >= nextIndex && where.lostObjects == where.objectIndex - nextIndex &&
                where.lostEnd == where.frameOffset;
        // The bytes are copied out because the same load object goes into the next call.
        found.push_back({where.objectIndex, Bytes(object.bytes, object.bytes + object.size)});
        previousEnd = where.frameOffset + frameHeaderSize + object.size;
        nextIndex = where.objectIndex + 1;
    }
    // After the last object, the report describes the tail: it runs from the end of the last
    // object to the end of the file. Any result but the one for no more objects, such as a read
    // error, makes the check fail.
    holds = holds && result == carcaResultNoMoreObjects && where.lostEnd == file.size() &&
            (found.empty() || where.lostStart == previousEnd) && where.objectIndex >= nextIndex;
    carca_archiveObjectLoad_destruct(&object);
    carca_archiveRecovery_destroy(recovery);
    *reportHolds = holds;
    return found;
}

// Every case overwrites the same scratch file. The checks are expectations, not assertions, so one
// failing case does not hide the others.
TEST(RecoveryMatrix, EveryIntactObjectComesBackAndNothingElse) {
    ScratchFolder folder;
    const std::string path = folder.file("damaged.zarc");
    for (const Shape& shape : shapes()) {
        const Bytes original = file(shape.objects);
        const std::vector<std::uint64_t> offsets = frameOffsets(shape.objects);
        const Layout layout{original, offsets, shape.objects};
        const std::size_t n = shape.objects.size();
        for (const Kind& kind : kinds()) {
            std::vector<std::size_t> places{0};
            // For 14 objects the places are 0, 7 and 13, for 5 they are 0, 2 and 4. A shape needs
            // at least one object, or n - 1 would wrap round.
            if (kind.perObject) places = {0, n / 2, n - 1};
            for (std::size_t k : places) {
                // The length kinds need a length to change.
                if (std::string(kind.name).find("L-1") != std::string::npos && shape.objects[k].empty()) continue;
                const Damage damage = kind.apply(layout, k);
                std::vector<Recovered> expected;
                // The list is built in ascending index order and compared as a whole, so the
                // scanner must also hand out the objects in that order.
                for (std::size_t i = 0; i < n; ++i)
                    if (intact(layout, i, damage)) expected.push_back({static_cast<std::uint32_t>(i), shape.objects[i]});
                bool reportHolds = false;
                const std::vector<Recovered> got = recover(path, damage, &reportHolds);
                EXPECT_TRUE(got == expected) << shape.name << ", " << kind.name << " at object " << k << "\n  got:      "
                                         << describe(got) << "\n  expected: " << describe(expected);
                EXPECT_TRUE(reportHolds) << shape.name << ", " << kind.name << " at object " << k;
            }
        }
    }
}

// Where the lost bytes read two ways, a frame that holds for an index the
// tries give and the header's count with the chain to the file's end, which
// refute it, the structure is kept and the other reading is told, with the
// span it lies in. Object 1 holds the frames of objects 1 and 2 of another
// archive (no header of theirs), which hold for indices this archive has.
TEST(RecoveryMatrix, AReadingTheStructureRefutesIsSetAsideAndTold) {
    const std::vector<Bytes> foreign = sized({10, 20, 15}, 21);
    const Bytes foreignFile = file(foreign);
    // Taking the foreign file from its frame 1 leaves out its header and frame 0, so the bytes
    // placed in object 1 begin directly with a frame for index 1.
    const std::uint64_t foreignFrame1 = frameOffsets(foreign)[1];
    std::vector<Bytes> objects = sized({40, 0, 60, 70, 55, 80, 65}, 22);
    // The object becomes 59 bytes long: a 20-byte and a 15-byte object, each with its 12-byte
    // header.
    objects[1] = rangeOf(foreignFile, foreignFrame1, foreignFile.size());
    const Bytes original = file(objects);
    const std::vector<std::uint64_t> offsets = frameOffsets(objects);
    const Layout layout{original, offsets, objects};
    struct Row {
        const char* name;
        Damage damage;
        std::size_t keptBefore;  // the object handed out after the span, or objects.size() for the end
        // When false, no span may be told and keptBefore is not read.
        bool setAside;
    };
    // Flipping the low bit turns object 1's length of 59 into 58. The cut in the last row leaves
    // three bytes of frame 1, so the foreign frames are gone as well.
    const Row rows[] = {
        {"sound", original, 0, false},
        {"object 1's length flipped", flipped(layout, layout.frameStart(1), 0x01), 2, true},
        {"object 1's checksum flipped", flipped(layout, layout.frameStart(1) + 6, 0x01), 2, false},
        {"objects 1 to 6 cut", truncated(layout, layout.frameStart(1) + 3), objects.size(), false},
    };
    ScratchFolder folder;
    const std::string path = folder.file("damaged.zarc");
    for (const Row& row : rows) {
        ASSERT_TRUE(writeWholeFile(path, row.damage));
        carca_archiveRecovery* recovery = nullptr;
        ASSERT_EQ(carca_archiveRecovery_openFile(path.c_str(), &recovery), 0);
        carca_archiveObjectLoad object;
        carca_archiveObjectLoad_construct(&object);
        carca_recoveredObject where{};
        std::vector<std::uint32_t> told;  // the index kept after each span told
        // Both start at 1 so that the first call has to write the zeros expected when nothing was
        // set aside.
        std::uint64_t offset = 1;
        std::uint32_t index = 1;
        c_Int32 result = 0;
        // The body also runs for the call that reports the end, since a span could lie in the tail
        // after the last object.
        do {
            result = carca_archiveRecovery_next(recovery, &object, &where);
            if (carca_archiveRecovery_setAside(recovery, &offset, &index) == 1) {
                told.push_back(where.objectIndex);
                // The other reading: the foreign frame of index 1, where
                // object 1's bytes start.
                EXPECT_EQ(offset, layout.frameStart(1) + frameHeaderSize) << row.name;
                EXPECT_EQ(index, 1u) << row.name;
            } else {
                EXPECT_EQ(offset, 0u) << row.name;
                EXPECT_EQ(index, 0u) << row.name;
            }
        } while (result == 0);
        EXPECT_EQ(result, carcaResultNoMoreObjects) << row.name;
        // The lists must match exactly: the span is told once, with the object after it, and not
        // again with later objects.
        const std::vector<std::uint32_t> expected =
            row.setAside ? std::vector<std::uint32_t>{static_cast<std::uint32_t>(row.keptBefore)}
                         : std::vector<std::uint32_t>{};
        EXPECT_EQ(told, expected) << row.name;
        EXPECT_EQ(carca_archiveRecovery_setAside(nullptr, &offset, &index), carcaResultNullArgument);
        carca_archiveObjectLoad_destruct(&object);
        carca_archiveRecovery_destroy(recovery);
    }
}

}  // namespace
