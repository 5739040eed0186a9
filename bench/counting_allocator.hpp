// Heap allocations made by this process since it started: every malloc,
// calloc, aligned allocation and operator new, and every realloc that makes or
// moves a block (a realloc that keeps its block in place allocates nothing).
#ifndef ZELARMT_BENCH_COUNTING_ALLOCATOR_HPP
#define ZELARMT_BENCH_COUNTING_ALLOCATOR_HPP

#include <cstdint>

namespace bench {
std::uint64_t allocationCount();
}

#endif
