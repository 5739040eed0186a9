// The oracle's rows (support/samples.hpp) against the library's own table and
// the documented record lengths: a row that named another tag, or a payload
// worked out with an item too many or too few, would make every suite that
// uses it check the wrong thing.
#include <gtest/gtest.h>

#include <string>

#include "support/samples.hpp"

namespace {

// The record length of each sample (docs/records.md): 12 bytes of preamble
// and the payload in the archive service's encoding.
std::uint32_t documentedLength(const std::string& name, c_Int32 count) {
    struct Row {
        const char* name;
        c_Int32 count;
        std::uint32_t length;
    };
    const Row rows[] = {
        {"cmath_vect", 0, 28},          {"cmath_matrix", 0, 44},       {"cmath_vect3", 0, 36},
        {"cmath_matrix3", 0, 93},       {"cmath_radian", 0, 20},       {"cmath_xform3Linear", 0, 117},
        {"cmath_vect1", 0, 20},         {"cmath_matrix1", 0, 21},      {"cmath_xformLinear1", 0, 29},
        {"cmath_xformLinear", 0, 60},   {"cmath_xformPerspective", 0, 142},
        {"cmath_xformDeform", 2, 421},  {"cmath_xformDeform", 0, 12 + 1 + 48 + 8 + 4 + 96 + 4},
        {"cmath_xformPoly", 3, 213},    {"cmath_xformPoly", 0, 213 - 24},
        {"cmath_xformPolar", 0, 173},
    };
    for (const Row& row : rows) {
        if (name == row.name && count == row.count) return row.length;
    }
    return 0;
}

TEST(Oracle, EveryTypeHasARowWithTheLibrarysTagAndName) {
    int rows = 0;
    zelarmt::forEachType([&](auto type) {
        using T = typename decltype(type)::type;
        SCOPED_TRACE(samples::Oracle<T>::name);
        EXPECT_EQ(samples::Oracle<T>::tag, zelarmt::Traits<T>::tag);
        EXPECT_STREQ(samples::Oracle<T>::name, zelarmt::Traits<T>::name);
        std::vector<c_Int32> counts{0};
        if constexpr (samples::hasLists<T>) {
            counts = {samples::Oracle<T>::sampleCount, 0};
            for (const c_Int32 count : counts) {
                EXPECT_EQ(samples::record(samples::Oracle<T>::tag, samples::Oracle<T>::payload(count)).size(),
                          documentedLength(samples::Oracle<T>::name, count))
                    << "count " << count;
            }
        } else {
            EXPECT_EQ(samples::record(samples::Oracle<T>::tag, samples::Oracle<T>::payload()).size(),
                      documentedLength(samples::Oracle<T>::name, 0));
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
