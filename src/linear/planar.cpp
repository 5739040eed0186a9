// Planar vector, 2x2 matrix and planar linear transform: bare doubles only,
// the transform's vector before its matrix.
#include "frame/frame.hpp"
#include "frame/payload.hpp"

namespace {
using namespace zelarmt;

constexpr auto vectPayload = [](auto& io, auto& v) { return io(bare(v.x), bare(v.y)); };

constexpr auto matrixPayload = [](auto& io, auto& m) {
    return io(bare(m.element[0][0]), bare(m.element[0][1]), bare(m.element[1][0]), bare(m.element[1][1]));
};

constexpr auto xformLinearPayload = [](auto& io, auto& t) { return io(t.vector, t.matrix); };
}  // namespace

ZELARMT_EXPORT_OPERATIONS(vect, vectPayload)
ZELARMT_EXPORT_OPERATIONS(matrix, matrixPayload)
ZELARMT_EXPORT_OPERATIONS(xformLinear, xformLinearPayload)
