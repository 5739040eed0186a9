// Planar vector, 2x2 matrix and planar linear transform: bare doubles only,
// the transform's vector before its matrix (their descriptions:
// zelarmt_members.hpp).
#include "frame/frame.hpp"
#include "frame/payload.hpp"

ZELARMT_EXPORT_OPERATIONS(vect)
ZELARMT_EXPORT_OPERATIONS(matrix)
ZELARMT_EXPORT_OPERATIONS(xformLinear)
