// Spatial vector, 3x3 matrix and spatial linear transform. The matrix keeps
// each element as a framed double, and the transform writes its matrix before
// its vector although the vector comes first in memory (their descriptions:
// zelarmt_members.hpp).
#include "frame/frame.hpp"
#include "frame/payload.hpp"

ZELARMT_EXPORT_OPERATIONS(vect3)
ZELARMT_EXPORT_OPERATIONS(matrix3)
ZELARMT_EXPORT_OPERATIONS(xform3Linear)
