// The recovery scanner's budget, set small (recoveryBudgetConstant) so that a
// few kilobytes show what a large archive shows with the default: random
// bytes over a sector hold frame headers whose lengths land exactly on frames
// of the archive far on, each of which chains to the file's end and so gets
// the index that the header's count gives; their checks must not spend the
// budget that the sound objects after the sector need. Without a sound
// header the index of the first sound frame after a sector is tried, and the
// candidates that random bytes and the bytes left of a cut object hold (by
// the dozen, just before that frame) must not spend what those tries need.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform_archive.hpp"
#include "support/platform.hpp"
#include "recovery.hpp"
#include "zelarca.h"

namespace {

using namespace archive_test;
using platform_test::Bytes;
using platform_test::ScratchFolder;
using platform_test::writeWholeFile;

struct BudgetConstant {
    std::uint64_t kept = zelarca::recoveryBudgetConstant;
    explicit BudgetConstant(std::uint64_t value) { zelarca::recoveryBudgetConstant = value; }
    ~BudgetConstant() { zelarca::recoveryBudgetConstant = kept; }
    BudgetConstant(const BudgetConstant&) = delete;
    BudgetConstant& operator=(const BudgetConstant&) = delete;
};

// The indices the scanner hands out for the file at `path`.
std::vector<std::uint32_t> recoveredIndices(const std::string& path) {
    std::vector<std::uint32_t> indices;
    carca_archiveRecovery* recovery = nullptr;
    EXPECT_EQ(carca_archiveRecovery_openFile(path.c_str(), &recovery), 0);
    if (recovery == nullptr) return indices;
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    carca_recoveredObject where{};
    c_Int32 result = 0;
    while ((result = carca_archiveRecovery_next(recovery, &object, &where)) == 0) indices.push_back(where.objectIndex);
    EXPECT_EQ(result, carcaResultNoMoreObjects);
    carca_archiveObjectLoad_destruct(&object);
    carca_archiveRecovery_destroy(recovery);
    return indices;
}

TEST(RecoveryBudget, LengthsThatLandOnFramesFarOnDoNotCostTheObjectsAfterTheSector) {
    // 200 objects of 10 bytes but object 40, of 1,000; objects 20 to 39 are
    // overwritten from byte 5 of object 20's frame on.
    std::vector<Bytes> objects;
    std::uint8_t fill = 1;
    for (std::size_t i = 0; i < 200; ++i) {
        Bytes object(i == 40 ? 1000 : 10);
        for (std::uint8_t& byte : object) byte = fill = static_cast<std::uint8_t>(fill * 37 + 11);
        objects.push_back(object);
    }
    const Bytes original = file(objects);
    const std::vector<std::uint64_t> offsets = frameOffsets(objects);
    Bytes damaged = original;
    const std::size_t start = offsets[20] + 5;
    for (std::size_t i = start; i < offsets[40]; ++i) damaged[i] = 0xFF;
    // Frame headers one after the other, of checksums that hold for nothing:
    // the first half's lengths land on objects 180, 172, ... 44 (thousands
    // of bytes), the second half's on object 40 (from a few hundred bytes
    // down to a few).
    std::size_t header = 0;
    for (std::size_t at = start; at + frameHeaderSize <= offsets[40]; at += frameHeaderSize, ++header) {
        const std::size_t target = header < 18 ? offsets[180 - 8 * header] : offsets[40];
        set32(damaged, at, static_cast<std::uint32_t>(target - at - frameHeaderSize));
    }
    ASSERT_EQ(header, 36u);
    std::vector<std::uint32_t> intact;
    for (std::uint32_t i = 0; i < 200; ++i)
        if (i < 20 || i >= 40) intact.push_back(i);
    ScratchFolder folder;
    const std::string path = folder.file("damaged.zarc");
    ASSERT_TRUE(writeWholeFile(path, damaged));
    // The default budget has room for every such check here; a budget of
    // nothing but the file's size and the bytes passed has not.
    for (const std::uint64_t constant : {std::uint64_t{4} << 20, std::uint64_t{0}}) {
        const BudgetConstant budget(constant);
        EXPECT_EQ(recoveredIndices(path), intact) << "budget constant " << constant;
    }
}

TEST(RecoveryBudget, WithoutASoundHeaderTheObjectsAfterASectorComeBack) {
    // 500 objects of 60 to 160 bytes, mostly zeros and small numbers (as
    // records are: lengths read at random places in them often fit); the
    // header's count damaged; 32 KiB of random or zero bytes over objects
    // 150 to 436, from byte 5 of object 150's frame. The first sound frame
    // after the sector needs a few hundred tries; the candidates before it
    // each want thousands.
    std::vector<Bytes> objects;
    std::uint64_t state = 5;
    const auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint8_t>(state >> 56);
    };
    for (std::size_t i = 0; i < 500; ++i) {
        Bytes object(60 + next() % 101);
        for (std::uint8_t& byte : object) byte = next() % 4 == 0 ? static_cast<std::uint8_t>(next() % 64) : 0;
        objects.push_back(object);
    }
    const Bytes original = file(objects);
    const std::vector<std::uint64_t> offsets = frameOffsets(objects);
    const std::size_t start = offsets[150] + 5;
    const std::size_t end = start + 32768;
    std::vector<std::uint32_t> intact;
    for (std::uint32_t i = 0; i < 500; ++i)
        if (offsets[i] + frameHeaderSize + objects[i].size() <= start || offsets[i] >= end) intact.push_back(i);
    ASSERT_EQ(intact.size(), 213u);
    ScratchFolder folder;
    for (const bool random : {true, false}) {
        Bytes damaged = original;
        damaged[12] ^= 0x01;
        for (std::size_t i = start; i < end; ++i) damaged[i] = random ? next() : 0;
        const std::string path = folder.file(random ? "random.zarc" : "zeroed.zarc");
        ASSERT_TRUE(writeWholeFile(path, damaged));
        for (const std::uint64_t constant : {std::uint64_t{4} << 20, std::uint64_t{0}}) {
            const BudgetConstant budget(constant);
            EXPECT_EQ(recoveredIndices(path), intact) << (random ? "random" : "zeroed") << " sector, budget constant "
                                                      << constant;
        }
    }
}

}  // namespace
