// The counting allocator: malloc and its kin defined in the benchmark binary,
// so that they take the place of the C library's for every shared library of
// the process, forwarding to the C library's own entry points. operator new
// reaches malloc, so it is counted too. One thread measures at a time; the
// counter is relaxed atomic so that a helper thread of the harness cannot
// make it undefined.
#include "counting_allocator.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {
std::atomic<std::uint64_t> allocations{0};
void count() { allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

std::uint64_t bench::allocationCount() { return allocations.load(std::memory_order_relaxed); }

extern "C" {
void* malloc(std::size_t size) {
    count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count_, std::size_t size) {
    count();
    return __libc_calloc(count_, size);
}
void* realloc(void* pointer, std::size_t size) {
    void* moved = __libc_realloc(pointer, size);
    if (moved != pointer) count();
    return moved;
}
void free(void* pointer) { __libc_free(pointer); }
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    count();
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}
}
