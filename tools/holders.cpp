#include "holders.hpp"

#include <string>

namespace zelarmt_tool {

void require(c_Int32 result, const char* what) {
    if (result < 0) throw Failure(exitUsage, std::string(what) + " failed: " + resultText(result));
}

void Holder<cmath_xformDeform>::init(const cmath_vect* vectors, c_Int32 n, double parameter) {
    // No vectors still come with a valid address.
    const cmath_vect none{0, 0};
    require(cmath_xformDeform_init(&value, n > 0 ? vectors : &none, n, parameter), "cmath_xformDeform_init");
}

}  // namespace zelarmt_tool
