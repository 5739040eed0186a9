// The recovery scanner's tunable budget (recovery.cpp): the internal tests
// set it small, so that a kilobyte-sized archive shows what a large one does
// with the default.
#ifndef ZELARCA_RECOVERY_HPP
#define ZELARCA_RECOVERY_HPP

#include <cstdint>

namespace zelarca {

// What the search's hashing and its walks may each spend before the file's
// size and the bytes passed are counted in: 4 MiB unless a test sets it. Read
// when a recovery is opened.
extern std::uint64_t recoveryBudgetConstant;

}  // namespace zelarca

#endif
