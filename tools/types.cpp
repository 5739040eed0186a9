/*
 * Throws on failed library calls and sets up a deformable transform with a matrix sized for its
 * count.
 */
#include "types.hpp"

namespace zelarmt_tool {

void require(c_Int32 result, const char* what) {
    if (result < 0) throw Failure(exitUsage, std::string(what) + " failed: " + resultText(result));
}

void Holder<cmath_xformDeform>::prepare(const cmath_vect* vectors, c_Int32 n, double parameter) {
    require(cmath_xformDeform_init(&value, vectors, n, parameter), "cmath_xformDeform_init");
    // The old matrix goes first, before its pointer is replaced; n = 2 gives 5 rows of 2.
    require(cmath_xformDeform_deallocateMatrix_(&value.matrixRows), "cmath_xformDeform_deallocateMatrix_");
    require(cmath_xformDeform_allocateMatrix_(&value.matrixRows, n + 3, n), "cmath_xformDeform_allocateMatrix_");
}

}  // namespace zelarmt_tool
