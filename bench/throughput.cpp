// Throughput of the archive service (not a test; built with
// -DZELARMT_BUILD_BENCHMARKS=ON):
//   BUILD/bench/zelarca_throughput [count]
//       pushes `count` bare doubles into one object save (twice: growing from
//       empty, then into the capacity already there), copies the bytes into an
//       object load, pops them all back, and prints the rates;
//   BUILD/bench/zelarca_throughput --file PATH [runs]
//       opens the archive file at PATH (every check) and, separately, opens it
//       and takes every object out into one object load, `runs` times each
//       (default 5), and prints the best and the median of each in GB/s, and
//       of the processor time they took.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zelarca.h"

namespace {

using Clock = std::chrono::steady_clock;

// The process's processor time (user and system), which a machine shared with
// other work disturbs less than the time on the clock.
double processorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds for one open of `path`, with every object taken when `take` is set,
// and the processor seconds into *processor; negative after a failure.
double openOnce(const char* path, bool take, std::uint64_t* objects, double* processor) {
    const double processorStart = processorSeconds();
    const auto start = Clock::now();
    carca_archiveLoad* load = nullptr;
    c_Int32 result = carca_archiveLoad_openFile(path, &load);
    *objects = 0;
    if (result >= 0 && take) {
        carca_archiveObjectLoad object;
        carca_archiveObjectLoad_construct(&object);
        while ((result = carca_archiveLoad_popFrontArchiveObjectLoad(load, &object)) >= 0) ++*objects;
        carca_archiveObjectLoad_destruct(&object);
        if (result == carcaResultNoMoreObjects) result = 0;
    }
    carca_archiveLoad_destroy(load);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *processor = processorSeconds() - processorStart;
    if (result < 0) {
        std::fprintf(stderr, "%s: %s\n", path, carca_resultName(result));
        return -1;
    }
    return seconds;
}

int fileRates(const char* path, int runs) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) {
        std::fprintf(stderr, "%s: cannot be read\n", path);
        if (file != nullptr) std::fclose(file);
        return 2;
    }
    const double bytes = static_cast<double>(std::ftell(file));
    std::fclose(file);
    std::uint64_t objects = 0;
    for (const bool take : {false, true}) {
        std::vector<double> seconds;
        std::vector<double> processor;
        for (int run = 0; run < runs; ++run) {
            double oneProcessor = 0;
            const double one = openOnce(path, take, &objects, &oneProcessor);
            if (one < 0) return 1;
            seconds.push_back(one);
            processor.push_back(oneProcessor);
        }
        std::sort(seconds.begin(), seconds.end());
        std::sort(processor.begin(), processor.end());
        std::printf("%s: %.3f s best, %.3f s median: %.2f GB/s best, %.2f GB/s median; processor %.3f s best, "
                    "%.3f s median\n",
                    take ? "openFile and every object taken" : "openFile alone", seconds.front(),
                    seconds[seconds.size() / 2], bytes / seconds.front() / 1e9,
                    bytes / seconds[seconds.size() / 2] / 1e9, processor.front(), processor[processor.size() / 2]);
    }
    std::printf("%.0f bytes, %llu objects\n", bytes, static_cast<unsigned long long>(objects));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--file") == 0) return fileRates(argv[2], argc > 3 ? std::atoi(argv[3]) : 5);
    const long count = argc > 1 ? std::atol(argv[1]) : 100'000'000;
    if (count <= 0 || count > 2147483647L / 8) {
        std::fprintf(stderr, "count must be in 1 .. %ld\n", 2147483647L / 8);
        return 2;
    }
    carca_archiveObjectSave save;
    carca_archiveObjectSave_construct(&save);

    // The first pass grows the object from empty; the second reuses its
    // capacity (size set back to 0), which is the steady state.
    double pushSeconds[2] = {0, 0};
    for (double& seconds : pushSeconds) {
        save.vector.size = 0;
        const auto pushStart = Clock::now();
        double value = 0.5;
        for (long i = 0; i < count; ++i) {
            if (carca_archiveObjectSave_pushBack_double(&save, &value) < 0) return 1;
            value += 1.0;
        }
        seconds = std::chrono::duration<double>(Clock::now() - pushStart).count();
    }

    carca_archiveObjectLoad load;
    carca_archiveObjectLoad_construct(&load);
    load.size = static_cast<std::uint64_t>(save.vector.size);
    load.bytes = static_cast<c_UInt8*>(std::malloc(load.size));
    std::memcpy(load.bytes, save.vector.begin, load.size);
    carca_archiveObjectSave_destruct(&save);

    const auto popStart = Clock::now();
    double sum = 0;
    for (long i = 0; i < count; ++i) {
        double read = 0;
        if (carca_archiveObjectLoad_popFront_double(&load, &read) < 0) return 1;
        sum += read;
    }
    const double popSeconds = std::chrono::duration<double>(Clock::now() - popStart).count();
    carca_archiveObjectLoad_destruct(&load);

    std::printf("%ld doubles (checksum %.0f)\n", count, sum);
    std::printf("pushBack_double, growing from empty: %.1f million/s\n", count / pushSeconds[0] / 1e6);
    std::printf("pushBack_double, steady state: %.1f million/s\n", count / pushSeconds[1] / 1e6);
    std::printf("popFront_double: %.1f million/s\n", count / popSeconds / 1e6);
    return 0;
}
