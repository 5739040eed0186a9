// The recovery scanner's budget, set small (recoveryBudgetConstant) so that a
// few kilobytes show what a large archive shows with the default: random
// bytes over a sector hold frame headers whose lengths land exactly on frames
// of the archive far on, each of which chains to the file's end and so gets
// the index that the header's count gives; their checks must not spend the
// budget that the sound objects after the sector need.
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

}  // namespace
