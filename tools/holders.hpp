// Values that own what their members point to. The plain aggregates start
// zeroed; the non-linear transforms are made, and the polynomial and
// deformable ones released, by the non-linear transform service.
#ifndef ZELARMT_TOOL_HOLDERS_HPP
#define ZELARMT_TOOL_HOLDERS_HPP

#include <tuple>

#include "support.hpp"
#include "zelnlxf.h"

namespace zelarmt_tool {

// Throws Failure(exitUsage) naming the step when a call failed.
void require(c_Int32 result, const char* what);

template <class T>
class Holder {
public:
    T value{};
};

template <>
class Holder<cmath_xformPerspective> {
public:
    Holder() { require(cmath_xformPerspective_construct(&value), "cmath_xformPerspective_construct"); }
    cmath_xformPerspective value{};
};

template <>
class Holder<cmath_xformPoly> {
public:
    explicit Holder(c_Int32 count = 0) { require(cmath_xformPoly_construct(&value, count), "cmath_xformPoly_construct"); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { cmath_xformPoly_destroy(&value); }
    cmath_xformPoly value{};
};

template <>
class Holder<cmath_xformDeform> {
public:
    Holder() { require(cmath_xformDeform_construct(&value), "cmath_xformDeform_construct"); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { cmath_xformDeform_destroy(&value); }
    // Initialises the value for n control vectors (a copy of `vectors`),
    // with every list and the matrix storage made for that count.
    void init(const cmath_vect* vectors, c_Int32 n, double parameter);
    cmath_xformDeform value{};
};

// One value of every type, reused record after record.
class Values {
public:
    template <class T>
    Holder<T>& holder() {
        return std::get<Holder<T>>(holders_);
    }
    template <class T>
    T& get() {
        return holder<T>().value;
    }

private:
#define ZELARMT_TOOL_HOLDER(T, listedTag) Holder<cmath_##T>,
    std::tuple<ZELARMT_TYPES(ZELARMT_TOOL_HOLDER) int> holders_;
#undef ZELARMT_TOOL_HOLDER
};

}  // namespace zelarmt_tool

#endif
