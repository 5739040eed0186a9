// Helpers of the round-trip tests: doubles with bits of their own, bit-exact
// comparison, the scratch folder (support/scratch_folder.hpp), and an archive handed from a save to a load
// in memory.
#ifndef ZELARMT_TESTS_SUPPORT_ROUNDTRIP_HPP
#define ZELARMT_TESTS_SUPPORT_ROUNDTRIP_HPP

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_folder.hpp"
#include "zelarmt.h"

namespace roundtrip {

// Doubles with bits of their own: NaNs with payloads, both zeros, both
// infinities, subnormals, extremes. Value i is pattern i (mod the table),
// varied by i, so swapped or dropped members cannot compare equal.
inline const std::uint64_t specialBits[] = {
    0x7FF8000000000001ull, 0xFFF4000000000abcull, 0x8000000000000000ull, 0x0000000000000000ull,
    0x7FF0000000000000ull, 0xFFF0000000000000ull, 0x0000000000000001ull, 0x800FFFFFFFFFFFFFull,
    0x7FEFFFFFFFFFFFFFull, 0x3FF8000000000000ull, 0xC000000000000000ull, 0x7FFFFFFFFFFFFFFFull,
};

inline double special(std::uint64_t i) {
    const std::uint64_t bits = specialBits[i % std::size(specialBits)] ^ ((i / std::size(specialBits)) << 1);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Fills `count` doubles, or vectors, from `seed` on.
inline void fill(double* doubles, std::size_t count, std::uint64_t seed) {
    for (std::size_t i = 0; i < count; ++i) doubles[i] = special(seed + i);
}
inline void fill(cmath_vect* vectors, std::size_t count, std::uint64_t seed) {
    for (std::size_t i = 0; i < count; ++i) vectors[i] = {special(seed + 2 * i), special(seed + 2 * i + 1)};
}
// Every double of a value made of doubles only.
template <class T>
void fillDoubles(T& value, std::uint64_t seed) {
    static_assert(sizeof(T) % sizeof(double) == 0);
    double doubles[sizeof(T) / sizeof(double)];
    fill(doubles, std::size(doubles), seed);
    std::memcpy(static_cast<void*>(&value), doubles, sizeof value);
}

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
inline bool sameBits(const void* a, const void* b, std::size_t bytes) {
    return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

using test_support::ScratchFolder;

// The archive file's bytes of `archive` opened as a new archive load; null
// (with a test failure) when either step fails.
inline carca_archiveLoad* reopen(const carca_archiveSave* archive) {
    void* bytes = nullptr;
    std::uint64_t size = 0;
    carca_archiveLoad* load = nullptr;
    EXPECT_GE(carca_archiveSave_toBuffer(archive, &bytes, &size), 0);
    if (bytes != nullptr) {
        EXPECT_GE(carca_archiveLoad_openBuffer(bytes, size, &load), 0);
    }
    csys_memory_free_internal(&bytes);
    return load;
}

// Records in one archive object of the caller's: `save` appends them to the
// object, which goes into an archive that is reopened in memory; `load` then
// reads them from that object.
template <class Save, class Load>
void inOneObject(Save save, Load load) {
    carca_archiveSave* archive = nullptr;
    ASSERT_GE(carca_archiveSave_create(&archive), 0);
    carca_archiveObjectSave object;
    ASSERT_GE(carca_archiveObjectSave_construct(&object), 0);
    save(&object);
    EXPECT_GE(carca_archiveSave_appendObject(archive, &object), 0);
    carca_archiveObjectSave_destruct(&object);
    carca_archiveLoad* archiveLoad = reopen(archive);
    carca_archiveSave_destroy(archive);
    ASSERT_NE(archiveLoad, nullptr);

    carca_archiveObjectLoad in;
    ASSERT_GE(carca_archiveObjectLoad_construct(&in), 0);
    EXPECT_GE(carca_archiveLoad_popFrontArchiveObjectLoad(archiveLoad, &in), 0);
    load(&in);
    carca_archiveObjectLoad_destruct(&in);
    carca_archiveLoad_destroy(archiveLoad);
}

}  // namespace roundtrip

#endif
