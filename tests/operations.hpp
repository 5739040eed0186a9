// Transitional: fuzz/types.hpp still includes this header for the six
// operations of each type, which now come from zelarmt::Traits. The tests use
// zelarmt.hpp and tests/support directly; this goes once fuzz/ does too.
#ifndef ZELARMT_TESTS_OPERATIONS_HPP
#define ZELARMT_TESTS_OPERATIONS_HPP

#include "zelarmt.hpp"

namespace testing_operations {
template <class T>
using Operations = zelarmt::Traits<T>;
}  // namespace testing_operations

#endif
