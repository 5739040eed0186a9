// The C allocator's entry points of the internal tests' process, replaced in
// leaks_test.cpp to count allocations and to note the largest request made:
// what a test can ask of them. Not under a sanitizer, whose runtime owns
// malloc; `watching` then says false and the figures stay 0.
#ifndef ZELARMT_TESTS_SUPPORT_ALLOCATION_WATCH_HPP
#define ZELARMT_TESTS_SUPPORT_ALLOCATION_WATCH_HPP

#include <cstddef>

namespace allocation_watch {

bool watching();
// The largest size asked of malloc, calloc or realloc since the last reset.
std::size_t largestRequest();
void resetLargestRequest();

}  // namespace allocation_watch

#endif
