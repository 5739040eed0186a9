// One-dimensional vector, 1x1 matrix and linear transform. They keep the forms
// of their spatial counterparts: a framed double for the matrix element, the
// transform's matrix before its vector.
#include "frame/frame.hpp"
#include "frame/payload.hpp"

namespace {
using namespace zelarmt;

constexpr auto vect1Payload = [](auto& io, auto& v) { return io(bare(v.x)); };

constexpr auto matrix1Payload = [](auto& io, auto& m) { return io(framed(m.element[0][0])); };

constexpr auto xformLinear1Payload = [](auto& io, auto& t) { return io(t.matrix, t.vector); };
}  // namespace

ZELARMT_EXPORT_OPERATIONS(vect1, vect1Payload)
ZELARMT_EXPORT_OPERATIONS(matrix1, matrix1Payload)
ZELARMT_EXPORT_OPERATIONS(xformLinear1, xformLinear1Payload)
