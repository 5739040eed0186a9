// What every implementation's cases share: the names of the cases, the loops
// around one operation, the counters they report, and the registration.
//
// A case is named <operation>/<type>[/<count>]/<implementation>:
//   nestedSave, nestedLoad  one record appended to / read from one reused
//                           object (the steady state: the object has grown);
//   topSave, topLoad        one record in an archive object of its own, into
//                           one archive save / out of one archive load;
//   save1000, load1000      a new archive of 1,000 such values, written or read.
// Counters per case: values and bytes per second, heap allocations per
// operation ("allocs").
#ifndef ZELARMT_BENCH_CASES_HPP
#define ZELARMT_BENCH_CASES_HPP

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "counting_allocator.hpp"
#include "samples.hpp"

namespace bench {

// The nested cases reuse one object; it is emptied once it holds this much.
inline constexpr std::int64_t reusedObjectBytes = std::int64_t{1} << 20;
// Values per archive in the save1000 and load1000 cases.
inline constexpr int valuesPerArchive = 1000;
// The top-level cases make a new archive when the last one holds this many
// objects or this many bytes.
inline constexpr int objectsPerArchive = 4096;
inline constexpr std::int64_t bytesPerArchive = std::int64_t{64} << 20;

inline int objectsPerTopLevelArchive(std::int64_t recordBytes) {
    const std::int64_t byBytes = bytesPerArchive / (recordBytes > 0 ? recordBytes : 1);
    return static_cast<int>(byBytes < 1 ? 1 : (byBytes < objectsPerArchive ? byBytes : objectsPerArchive));
}

enum class Operation { nestedSave, nestedLoad, topSave, topLoad, save1000, load1000 };
inline constexpr Operation allOperations[] = {Operation::nestedSave, Operation::nestedLoad, Operation::topSave,
                                              Operation::topLoad,    Operation::save1000,   Operation::load1000};

inline const char* operationName(Operation operation) {
    switch (operation) {
        case Operation::nestedSave: return "nestedSave";
        case Operation::nestedLoad: return "nestedLoad";
        case Operation::topSave: return "topSave";
        case Operation::topLoad: return "topLoad";
        case Operation::save1000: return "save1000";
        case Operation::load1000: return "load1000";
    }
    return "";
}

inline int valuesPerOperation(Operation operation) {
    return operation == Operation::save1000 || operation == Operation::load1000 ? valuesPerArchive : 1;
}

// The per-archive cases are measured at each type's smallest size only.
template <class T>
bool measured(Operation operation, c_Int32 count) {
    return valuesPerOperation(operation) == 1 || count == sizeArguments<T>.front();
}

// Counts the allocations of the timed loop, less those made while the timer
// was paused (excluded); finish() reports the counters.
class Meter {
public:
    Meter(benchmark::State& state, Operation operation, std::int64_t recordBytes)
        : state_(state), values_(valuesPerOperation(operation)), recordBytes_(recordBytes) {}
    void restart() {
        start_ = allocationCount();
        excluded = 0;
    }
    void finish() {
        const std::uint64_t allocations = allocationCount() - start_ - excluded;
        state_.SetItemsProcessed(state_.iterations() * values_);
        state_.SetBytesProcessed(state_.iterations() * values_ * recordBytes_);
        state_.counters["allocs"] =
            benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    }
    std::uint64_t excluded = 0;

private:
    benchmark::State& state_;
    std::int64_t values_;
    std::int64_t recordBytes_;
    std::uint64_t start_ = 0;
};

using CaseFunction = std::function<void(benchmark::State&)>;

inline std::string caseName(Operation operation, const char* type, c_Int32 count, const char* implementation) {
    std::string name = std::string(operationName(operation)) + "/" + type;
    if (count > 0) name += "/" + std::to_string(count);
    return name + "/" + implementation;
}

// Cases wait here until registerCases(), which registers every
// implementation of one case next to the others, so that the ratios of a case
// come from measurements made close together in time.
inline std::vector<std::pair<std::string, CaseFunction>>& pendingCases() {
    static std::vector<std::pair<std::string, CaseFunction>> cases;
    return cases;
}

inline void addCase(const std::string& name, CaseFunction function) {
    pendingCases().emplace_back(name, std::move(function));
}

inline void registerCases() {
    auto& cases = pendingCases();
    const auto caseOf = [](const std::string& name) { return name.substr(0, name.rfind('/')); };
    std::vector<std::string> order;
    for (const auto& [name, function] : cases) {
        const std::string key = caseOf(name);
        if (std::find(order.begin(), order.end(), key) == order.end()) order.push_back(key);
    }
    for (const std::string& key : order) {
        for (auto& [name, function] : cases) {
            if (caseOf(name) == key) benchmark::RegisterBenchmark(name.c_str(), std::move(function));
        }
    }
    cases.clear();
}

// Registers make(operation, count) for each type, operation and size that is
// measured; make returns the case function for type T.
template <class Make>
void addCasesForEveryType(const char* implementation, Make make) {
    zelarmt::forEachType([&](auto type) {
        using T = typename decltype(type)::type;
        for (Operation operation : allOperations) {
            for (c_Int32 count : sizeArguments<T>) {
                if (!measured<T>(operation, count)) continue;
                addCase(caseName(operation, typeName<T>(), count, implementation),
                        make.template operator()<T>(operation, count));
            }
        }
    });
}

// The implementations made in other files; each registers its own cases.
void addPeerCerealCases();
void addPeerBoostCases();
// Which peers this binary was built with, and which are missing.
bool builtWithCereal();
bool builtWithBoost();

}  // namespace bench

#endif
