// Compiled in every build, with the benchmarks on or off: every type of the
// list has its floor (floor.hpp: a FixedScript row written by hand for a
// fixed-size type, a FloorPayload of its own for a type that owns lists) and
// its sample (samples.hpp), so that a type added without them stops the
// ordinary build ("incomplete type FixedScript<...>"), not only the benchmark's.
#include "floor.hpp"
#include "samples.hpp"

namespace {

template <class... T>
constexpr bool everyTypeHasItsFloor(zelarmt::TypeList<T...>) {
    return ((sizeof(bench::FloorPayload<T>) > 0 && sizeof(bench::Sample<T>) > 0) && ...);
}
static_assert(everyTypeHasItsFloor(zelarmt::AllTypes{}));

}  // namespace
