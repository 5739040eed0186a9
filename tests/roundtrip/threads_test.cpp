// Eight threads at once, each on archives of its own, through the real
// platform services: every round saves a value of each of the types,
// reopens the archive in memory, loads each value back into a value in another
// state, saves what was loaded and compares the two archives byte for byte;
// and it builds perspective transforms through the registration, which one
// thread renews meanwhile as a library being loaded would. Run under
// ThreadSanitizer (-DZELARMT_SANITIZE=thread) this finds any data race; the
// number of rounds comes from ZELARMT_THREAD_ROUNDS (default 20).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/samples.hpp"
#include "support/roundtrip.hpp"
#include "zelarmt.h"
#include "zelnlxf.h"

namespace {

using namespace roundtrip;

// ---- a value of each type in two states, and its release ---------------------

template <class T>
    requires(!samples::isNonlinear<T>)
T make(std::uint64_t seed, bool) {
    T value;
    fillDoubles(value, seed);
    return value;
}
template <class T>
    requires(!samples::isNonlinear<T>)
void release(T&) {}

template <class T>
    requires std::same_as<T, cmath_xformPerspective>
T make(std::uint64_t seed, bool) {
    cmath_xformPerspective value;
    EXPECT_EQ(cmath_xformPerspective_construct(&value), 0);
    fillDoubles(value.linear, seed);
    fillDoubles(value.matrix3, seed + 6);
    return value;
}

template <class T>
    requires std::same_as<T, cmath_xformPolar>
T make(std::uint64_t seed, bool) {
    cmath_xformPolar value{};
    fillDoubles(value.linear, seed);
    fill(&value.number1, 6, seed + 6);
    fill(&value.number7, 6, seed + 12);
    value.flag1 = static_cast<c_Bool>(seed);
    value.flag4 = -1;
    return value;
}

template <class T>
    requires std::same_as<T, cmath_xformPoly>
T make(std::uint64_t seed, bool sample) {
    cmath_xformPoly value;
    const c_Int32 count = sample ? 5 : 1;
    EXPECT_EQ(cmath_xformPoly_construct(&value, count), 0);
    fillDoubles(value.linear, seed);
    fill(value.numberList, static_cast<std::size_t>(count), seed + 6);
    value.integer3 = static_cast<c_Int32>(seed);
    return value;
}
void release(cmath_xformPoly& value) { EXPECT_EQ(cmath_xformPoly_destroy(&value), 0); }

template <class T>
    requires std::same_as<T, cmath_xformDeform>
T make(std::uint64_t seed, bool sample) {
    cmath_xformDeform value;
    EXPECT_EQ(cmath_xformDeform_construct(&value), 0);
    const c_Int32 count = sample ? 4 : 2;
    std::vector<cmath_vect> vectors(static_cast<std::size_t>(count));
    fill(vectors.data(), vectors.size(), seed);
    EXPECT_EQ(cmath_xformDeform_init(&value, vectors.data(), count, special(seed + 1)), 0);
    fillDoubles(value.linear, seed + 2);
    fill(value.numberList1, vectors.size(), seed + 3);
    fill(value.matrixRows[count + CMATH_XFORMDEFORM_EXTRA_ROWS - 1], vectors.size(), seed + 4);
    return value;
}
void release(cmath_xformDeform& value) { EXPECT_EQ(cmath_xformDeform_destroy(&value), 0); }

void release(cmath_xformPerspective&) {}
void release(cmath_xformPolar&) {}

std::vector<std::uint8_t> bytesOf(const carca_archiveSave* archive) {
    void* bytes = nullptr;
    std::uint64_t size = 0;
    EXPECT_GE(carca_archiveSave_toBuffer(archive, &bytes, &size), 0);
    std::vector<std::uint8_t> copy;
    if (bytes != nullptr) copy.assign(static_cast<std::uint8_t*>(bytes), static_cast<std::uint8_t*>(bytes) + size);
    csys_memory_free_internal(&bytes);
    return copy;
}

// Save, load into a value in another state, save again: the same bytes.
template <class T>
bool roundTrips(std::uint64_t seed) {
    T saved = make<T>(seed, true);
    T loaded = make<T>(seed + 50, false);
    carca_archiveSave* first = nullptr;
    carca_archiveSave* second = nullptr;
    bool same = carca_archiveSave_create(&first) >= 0 && carca_archiveSave_create(&second) >= 0 &&
                zelarmt::Traits<T>::topSave(first, &saved) >= 0;
    carca_archiveLoad* load = same ? reopen(first) : nullptr;
    same = same && load != nullptr && zelarmt::Traits<T>::topLoad(load, &loaded) >= 0 &&
           zelarmt::Traits<T>::topSave(second, &loaded) >= 0 && bytesOf(first) == bytesOf(second);
    carca_archiveLoad_destroy(load);
    carca_archiveSave_destroy(first);
    carca_archiveSave_destroy(second);
    release(saved);
    release(loaded);
    return same;
}

template <class... T>
int failedTypes(zelarmt::TypeList<T...>, std::uint64_t seed) {
    return (0 + ... + (roundTrips<T>(seed) ? 0 : 1));
}

// A perspective transform built by the archive service from its tag.
bool builtByTag(std::uint64_t seed) {
    const cmath_xformPerspective saved = make<cmath_xformPerspective>(seed, true);
    carca_archiveSave* archive = nullptr;
    if (carca_archiveSave_create(&archive) < 0) return false;
    bool built = carca_archiveSave_byValue_cmath_xformPerspective(archive, &saved) >= 0;
    carca_archiveLoad* load = built ? reopen(archive) : nullptr;
    carca_archiveSave_destroy(archive);
    cmath_xformPerspective* value = nullptr;
    built = built && load != nullptr && carca_archiveLoad_popFrontRegistered(load, cmath_xformPerspective_tag, &value) >= 0 &&
            value != nullptr && sameBits(value->linear, saved.linear) && sameBits(value->matrix3, saved.matrix3);
    carca_registeredValue_release(value);
    carca_archiveLoad_destroy(load);
    return built;
}

int rounds() {
    const char* text = std::getenv("ZELARMT_THREAD_ROUNDS");
    const int wanted = text == nullptr ? 0 : std::atoi(text);
    return wanted > 0 ? wanted : 20;
}

TEST(Threads, EightThreadsOnArchivesOfTheirOwnWithTheRegistration) {
    constexpr int threadCount = 8;
    const int roundCount = rounds();
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, roundCount, &failures] {
            for (int round = 0; round < roundCount; ++round) {
                const auto seed = static_cast<std::uint64_t>(t * 100000 + round * 10);
                failures += failedTypes(zelarmt::AllTypes{}, seed);
                if (!builtByTag(seed + 7)) ++failures;
            }
        });
    }
    // As a library being loaded meanwhile would: the same registration again.
    std::thread registering([&done, &failures] {
        while (!done) {
            if (carca_install_archiveAllocatorAndConstructorFromFunctions(
                    cmath_xformPerspective_tag, &cmath_xformPerspective_construct,
                    &carca_archiveObjectLoad_popFront_cmath_xformPerspective,
                    static_cast<c_Int32>(sizeof(cmath_xformPerspective))) < 0) {
                ++failures;
            }
            std::this_thread::yield();
        }
    });
    for (std::thread& thread : threads) thread.join();
    done = true;
    registering.join();
    EXPECT_EQ(failures.load(), 0) << roundCount << " rounds of " << threadCount << " threads";
}

}  // namespace
