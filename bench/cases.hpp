// What every implementation's cases share: the names of the cases, the loops
// around one operation, the counters they report, and the registration.
//
// A case is named <operation>/<type>[/<count>]/<implementation>:
//   nestedSave, nestedLoad  one record appended to / read from one reused
//                           object (the steady state: the object has grown);
//   topSave, topLoad        one record in an archive object of its own, into
//                           one archive save / out of one archive load;
//   save1000, load1000      a new archive of 1,000 such values, its bytes taken
//                           (toBuffer) / given back (openBuffer), written or read;
//   save1000File,           the same through a file: createFile, 1,000 saves and
//   load1000File            commitFile / openFile and 1,000 loads (timed on the
//                           wall clock, since the write waits for the disk).
// Counters per case: values and bytes per second, heap allocations per value
// ("allocs").
#ifndef ZELARMT_BENCH_CASES_HPP
#define ZELARMT_BENCH_CASES_HPP

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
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

// Where the file cases write and read their archives: one file per process,
// in the temporary folder.
inline std::string benchFilePath(const char* implementation) {
    return (std::filesystem::temp_directory_path() /
            ("zelarmt-bench-" + std::to_string(::getpid()) + "-" + implementation + ".bin"))
        .string();
}

enum class Operation { nestedSave, nestedLoad, topSave, topLoad, save1000, load1000, save1000File, load1000File };
inline constexpr Operation allOperations[] = {Operation::nestedSave,  Operation::nestedLoad, Operation::topSave,
                                              Operation::topLoad,     Operation::save1000,   Operation::load1000,
                                              Operation::save1000File, Operation::load1000File};

inline const char* operationName(Operation operation) {
    switch (operation) {
        case Operation::nestedSave: return "nestedSave";
        case Operation::nestedLoad: return "nestedLoad";
        case Operation::topSave: return "topSave";
        case Operation::topLoad: return "topLoad";
        case Operation::save1000: return "save1000";
        case Operation::load1000: return "load1000";
        case Operation::save1000File: return "save1000File";
        case Operation::load1000File: return "load1000File";
    }
    return "";
}

inline bool throughFile(Operation operation) {
    return operation == Operation::save1000File || operation == Operation::load1000File;
}

inline int valuesPerOperation(Operation operation) {
    return operation == Operation::save1000 || operation == Operation::load1000 || throughFile(operation)
               ? valuesPerArchive
               : 1;
}

inline bool saving(Operation operation) {
    return operation == Operation::nestedSave || operation == Operation::topSave ||
           operation == Operation::save1000 || operation == Operation::save1000File;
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
        // Per value: the 1,000-value cases show what one value costs.
        state_.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(values_),
                                                       benchmark::Counter::kAvgIterations);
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
            if (caseOf(name) != key) continue;
            benchmark::internal::Benchmark* registered = benchmark::RegisterBenchmark(name.c_str(), std::move(function));
            if (name.find("File/") != std::string::npos) registered->UseRealTime();
        }
    }
    cases.clear();
}

// Registers make(operation, count) for each type, operation and size that is
// measured; make returns the case function for type T, or an empty one where
// the implementation has no such case (the file cases of most peers).
template <class Make>
void addCasesForEveryType(const char* implementation, Make make) {
    zelarmt::forEachType([&](auto type) {
        using T = typename decltype(type)::type;
        for (Operation operation : allOperations) {
            for (c_Int32 count : sizeArguments<T>) {
                if (!measured<T>(operation, count)) continue;
                CaseFunction function = make.template operator()<T>(operation, count);
                if (function) addCase(caseName(operation, typeName<T>(), count, implementation), std::move(function));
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
