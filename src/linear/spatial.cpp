// Spatial vector, 3x3 matrix and spatial linear transform. The matrix keeps
// each element as a framed double, and the transform writes its matrix before
// its vector although the vector comes first in memory.
#include "frame/frame.hpp"
#include "frame/payload.hpp"

namespace {
using namespace zelarmt;

constexpr auto vect3Payload = [](auto& io, auto& v) { return io(bare(v.x), bare(v.y), bare(v.z)); };

constexpr auto matrix3Payload = [](auto& io, auto& m) {
    return io(framed(m.element[0][0]), framed(m.element[0][1]), framed(m.element[0][2]),
              framed(m.element[1][0]), framed(m.element[1][1]), framed(m.element[1][2]),
              framed(m.element[2][0]), framed(m.element[2][1]), framed(m.element[2][2]));
};

constexpr auto xform3LinearPayload = [](auto& io, auto& t) { return io(t.matrix, t.vector); };
}  // namespace

ZELARMT_EXPORT_OPERATIONS(vect3, vect3Payload)
ZELARMT_EXPORT_OPERATIONS(matrix3, matrix3Payload)
ZELARMT_EXPORT_OPERATIONS(xform3Linear, xform3LinearPayload)
