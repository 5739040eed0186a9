// Records offered to the wrong type, and payloads cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/leak_check.hpp"
#include "support/unit_samples.hpp"

namespace {

using namespace unit;

class LinearRecords : public LeakCheck<> {};

// A record of Source offered to the nested and top-level loads of Target:
// refused by the tag alone, after the preamble, the value untouched.
template <class Source, class Target>
void expectRefusedByTheTag() {
    SCOPED_TRACE(std::string(Oracle<Source>::name) + " offered to " + Oracle<Target>::name);
    const Payload sourcePayload = payload<Source>();
    const Bytes record = recordOf(Oracle<Source>::tag, sourcePayload);
    recording::reset();
    recording::ObjectLoad in("in", record);
    Target value = target<Target>();
    EXPECT_EQ(zelarmt::Traits<Target>::nestedLoad(in.get(), &value), resultWrongTag);
    EXPECT_EQ(recording::log(), (Lines{"readPreamble in 1 " + std::to_string(Oracle<Source>::tag) + " " +
                                       std::to_string(recordLength(sourcePayload))}));
    EXPECT_TRUE(samples::sameArchived(value, target<Target>()));
    EXPECT_EQ(in.readPosition(), recording::encode::preambleSize);

    recording::ArchiveLoad archive("archive", {record});
    EXPECT_EQ(zelarmt::Traits<Target>::topLoad(archive.get(), &value), resultWrongTag);
    EXPECT_TRUE(samples::sameArchived(value, target<Target>()));
}

// Pairs whose payloads could be mistaken for one another.
TEST_F(LinearRecords, RecordOfAnotherTypeIsRefusedByTheTag) {
    expectRefusedByTheTag<cmath_vect, cmath_matrix>();           // 129 against 130
    expectRefusedByTheTag<cmath_matrix3, cmath_xform3Linear>();  // 132 against 135
    expectRefusedByTheTag<cmath_matrix1, cmath_xformLinear1>();  // 139 against 140
    expectRefusedByTheTag<cmath_vect1, cmath_radian>();          // 138 against 133: the same payload form
    expectRefusedByTheTag<cmath_radian, cmath_vect1>();          // 133 against 138
}

// An object that ends inside the last double: the archive service's failure
// comes back from that read, the members before it hold the values read and
// the last one keeps its own.
TEST_F(LinearRecords, PayloadEndingInsideItsLastDoubleFailsAtThatRead) {
    zelarmt::forEachType([](auto type) {
        using T = typename decltype(type)::type;
        if constexpr (!samples::isNonlinear<T>) {
            SCOPED_TRACE(Oracle<T>::name);
            const Payload items = payload<T>();
            Bytes bytes = bytesOf(items);
            bytes.pop_back();
            recording::ObjectLoad in("in", bytes);
            T value = target<T>();
            EXPECT_EQ(zelarmt::Traits<T>::fieldLoad(in.get(), &value), carcaResultReadPastEnd);
            // The sample, with the member that holds the last item's value as in the target.
            T expected = sample<T>();
            const T before = target<T>();
            const double last = items.back().number();
            std::vector<double*> slots;
            std::vector<const double*> previous;
            Oracle<T>::members(expected, [&](const char*, double* data, std::size_t count) {
                for (std::size_t i = 0; i < count; ++i) slots.push_back(data + i);
            });
            Oracle<T>::members(before, [&](const char*, const double* data, std::size_t count) {
                for (std::size_t i = 0; i < count; ++i) previous.push_back(data + i);
            });
            for (std::size_t i = 0; i < slots.size(); ++i) {
                if (*slots[i] == last) *slots[i] = *previous[i];
            }
            EXPECT_TRUE(samples::sameArchived(value, expected));
        }
    });
}

}  // namespace
