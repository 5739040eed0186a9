// The six exported functions of each value type under one name per family, so
// that a test templated on the type can call them.
#ifndef ZELARMT_TESTS_OPERATIONS_HPP
#define ZELARMT_TESTS_OPERATIONS_HPP

#include "zelarmt.h"

namespace testing_operations {

template <class T>
struct Operations;

#define ZELARMT_TEST_OPERATIONS(name)                                                                        \
    template <>                                                                                              \
    struct Operations<cmath_##name> {                                                                        \
        static constexpr auto fieldSave = &carca_archiveObjectSave_pushBack_cmath_##name;                    \
        static constexpr auto fieldLoad = &carca_archiveObjectLoad_popFront_cmath_##name;                    \
        static constexpr auto nestedSave = &carca_archiveObjectSave_byValue_cmath_##name;                    \
        static constexpr auto nestedLoad = &carca_archiveObjectLoad_byValue_cmath_##name;                    \
        static constexpr auto topSave = &carca_archiveSave_byValue_cmath_##name;                             \
        static constexpr auto topLoad = &carca_archiveLoad_byValue_cmath_##name;                             \
    };
ZELARMT_TEST_OPERATIONS(radian)
ZELARMT_TEST_OPERATIONS(vect)
ZELARMT_TEST_OPERATIONS(matrix)
ZELARMT_TEST_OPERATIONS(xformLinear)
ZELARMT_TEST_OPERATIONS(vect3)
ZELARMT_TEST_OPERATIONS(matrix3)
ZELARMT_TEST_OPERATIONS(xform3Linear)
ZELARMT_TEST_OPERATIONS(vect1)
ZELARMT_TEST_OPERATIONS(matrix1)
ZELARMT_TEST_OPERATIONS(xformLinear1)
ZELARMT_TEST_OPERATIONS(xformPerspective)
ZELARMT_TEST_OPERATIONS(xformPoly)
ZELARMT_TEST_OPERATIONS(xformPolar)
ZELARMT_TEST_OPERATIONS(xformDeform)
#undef ZELARMT_TEST_OPERATIONS

}  // namespace testing_operations

#endif
