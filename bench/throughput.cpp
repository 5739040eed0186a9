// Throughput of the bare double through the archive service (not a test):
//   BUILD/bench/zelarca_throughput [count]   (built with -DZELARMT_BUILD_BENCHMARKS=ON)
// Pushes `count` bare doubles into one object save (twice: growing from empty,
// then into the capacity already there), copies the bytes into an object
// load, pops them all back, and prints the rates.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zelarca.h"

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 100'000'000;
    if (count <= 0 || count > 2147483647L / 8) {
        std::fprintf(stderr, "count must be in 1 .. %ld\n", 2147483647L / 8);
        return 2;
    }
    using Clock = std::chrono::steady_clock;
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
