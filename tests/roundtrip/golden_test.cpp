// The golden archive: one object for each type, in the order of the type
// list, each holding one record of the oracle's sample (support/samples.hpp),
// written by the real library over the real services. Its bytes are pinned
// twice: against tests/support/golden/all-types.zar, byte for byte, and that
// file against the archive worked out from the documented format
// (support/archive_format.hpp, from docs/encoding.md; the records from the
// oracle's payloads). A new type, or a changed sample, re-makes the file with
// ZELARMT_REMAKE_GOLDEN=1 from the worked-out bytes, never from the library's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/archive_format.hpp"
#include "support/samples.hpp"
#include "zelarmt.hpp"

#ifndef ZELARMT_GOLDEN_DIR
#error "ZELARMT_GOLDEN_DIR names tests/support/golden"
#endif

namespace {

using samples::Bytes;

Bytes workedOut() {
    std::vector<Bytes> objects;
    zelarmt::forEachType([&](auto type) {
        using T = typename decltype(type)::type;
        objects.push_back(samples::record(samples::Oracle<T>::tag, samples::Oracle<T>::payload()));
    });
    return archive_format::file(objects);  // the documented format
}

Bytes written() {
    zelarmt::ArchiveSave archive;
    zelarmt::forEachType([&](auto type) {
        using T = typename decltype(type)::type;
        if constexpr (std::is_same_v<T, cmath_xformPoly>) {
            zelarmt::XformPoly poly(samples::Oracle<T>::sampleCount);
            samples::Oracle<T>::sample(*poly);
            zelarmt::save(archive, *poly);
        } else if constexpr (std::is_same_v<T, cmath_xformDeform>) {
            zelarmt::XformDeform deform;
            deform.init(std::vector<cmath_vect>(samples::Oracle<T>::sampleCount), 0.0);
            samples::Oracle<T>::sample(*deform);
            zelarmt::save(archive, *deform);
        } else {
            static_assert(!zelarmt::ownsLists<T>, "a type that owns lists is made here for its sample's count");
            T value{};
            samples::Oracle<T>::sample(value);
            zelarmt::save(archive, value);
        }
    });
    const std::vector<unsigned char> bytes = archive.toBuffer();
    return Bytes(bytes.begin(), bytes.end());
}

// "" when equal; else the first differing offset and 16 bytes of each from the row it lies in.
std::string difference(const Bytes& actual, const Bytes& expected) {
    if (actual == expected) return "";
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const std::size_t row = at - at % 16;
    auto slice = [&](const Bytes& bytes) {
        return samples::hex(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(row, bytes.size())),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(std::min(row + 16, bytes.size()))));
    };
    std::ostringstream out;
    out << "sizes " << actual.size() << " and " << expected.size() << ", first difference at byte " << at
        << "\n  actual   @" << row << ": " << slice(actual) << "\n  expected @" << row << ": " << slice(expected);
    return out.str();
}

const std::string goldenPath = std::string(ZELARMT_GOLDEN_DIR) + "/all-types.zar";

TEST(GoldenArchive, TheLibraryWritesTheGoldenFileByteForByte) {
    const Bytes expected = workedOut();
    if (const char* remake = std::getenv("ZELARMT_REMAKE_GOLDEN"); remake != nullptr && *remake == '1') {
        std::ofstream(goldenPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(expected.data()), static_cast<std::streamsize>(expected.size()));
    }
    std::ifstream in(goldenPath, std::ios::binary);
    ASSERT_TRUE(in) << goldenPath;
    const Bytes golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(difference(golden, expected), "") << "the golden file against the documented format";
    EXPECT_EQ(difference(written(), golden), "") << "the library's archive against the golden file";
}

// The golden file reads back: each object's record into its type, every
// archived member with the sample's bits.
TEST(GoldenArchive, ReadsBackAsTheSamples) {
    std::ifstream in(goldenPath, std::ios::binary);
    const Bytes golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zelarmt::ArchiveLoad load = zelarmt::ArchiveLoad::openBuffer(golden.data(), golden.size());
    int objects = 0;
    zelarmt::forEachType([&](auto type) {
        using T = typename decltype(type)::type;
        SCOPED_TRACE(samples::Oracle<T>::name);
        zelarmt::ObjectLoad object;
        load.next(object.get());
        zelarmt::loadNext(object, [&](const auto& value) {
            using Loaded = std::decay_t<decltype(value)>;
            ASSERT_TRUE((std::is_same_v<Loaded, T>));
            if constexpr (std::is_same_v<Loaded, T> && !samples::hasLists<T>) {
                T sample{};
                samples::Oracle<T>::sample(sample);
                EXPECT_TRUE(samples::sameArchived(value, sample));
            }
        });
        ++objects;
    });
    EXPECT_EQ(load.remainingObjects(), 0u);
    EXPECT_EQ(objects, ZELARMT_TYPE_COUNT);
}

}  // namespace
