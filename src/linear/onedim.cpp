// One-dimensional vector, 1x1 matrix and linear transform. They keep the forms
// of their spatial counterparts: a framed double for the matrix element, the
// transform's matrix before its vector (their descriptions: zelarmt_members.hpp).
#include "frame/frame.hpp"
#include "frame/payload.hpp"

ZELARMT_EXPORT_OPERATIONS(vect1)
ZELARMT_EXPORT_OPERATIONS(matrix1)
ZELARMT_EXPORT_OPERATIONS(xformLinear1)
