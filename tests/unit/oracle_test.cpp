// The oracle's rows (support/samples.hpp) against the library's own table and
// the record lengths documented in each row: a row that named another tag, or a payload
// worked out with an item too many or too few, would make every suite that
// uses it check the wrong thing.
#include <gtest/gtest.h>

#include <string>

#include "support/samples.hpp"

namespace {

TEST(Oracle, EveryTypeHasARowWithTheLibrarysTagAndName) {
    int rows = 0;
    zelarmt::forEachType([&](auto type) {
        using T = typename decltype(type)::type;
        SCOPED_TRACE(samples::Oracle<T>::name);
        EXPECT_EQ(samples::Oracle<T>::tag, zelarmt::Traits<T>::tag);
        EXPECT_STREQ(samples::Oracle<T>::name, zelarmt::Traits<T>::name);
        // Each row's documented record lengths (docs/records.md: 12 bytes of
        // preamble and the payload in the archive service's encoding).
        if constexpr (samples::hasLists<T>) {
            EXPECT_EQ(samples::record(samples::Oracle<T>::tag, samples::Oracle<T>::payload(samples::Oracle<T>::sampleCount))
                          .size(),
                      samples::Oracle<T>::recordLength);
            EXPECT_EQ(samples::record(samples::Oracle<T>::tag, samples::Oracle<T>::payload(0)).size(),
                      samples::Oracle<T>::emptyRecordLength)
                << "count 0";
        } else {
            EXPECT_EQ(samples::record(samples::Oracle<T>::tag, samples::Oracle<T>::payload()).size(),
                      samples::Oracle<T>::recordLength);
        }
        ++rows;
    });
    EXPECT_EQ(rows, ZELARMT_TYPE_COUNT);
}

// The comparison sees a member's bits: -0.0 is not 0.0, and a NaN's payload counts.
TEST(Oracle, ArchivedMembersAreComparedByTheirBits) {
    cmath_vect a{0.0, 1.0};
    cmath_vect b{-0.0, 1.0};
    EXPECT_FALSE(samples::sameArchived(a, b));
    a = {samples::bitsAs<double>(std::uint64_t{0x7FF8000000000001}), 1.0};
    b = {samples::bitsAs<double>(std::uint64_t{0x7FF8000000000003}), 1.0};  // another NaN payload
    EXPECT_FALSE(samples::sameArchived(a, b));
    b = a;
    EXPECT_TRUE(samples::sameArchived(a, b));
}

}  // namespace
