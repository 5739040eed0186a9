/*
 * zelnlxf: the non-linear transform service.
 *
 * Construction of perspective transforms, initialisation and matrix storage
 * of deformable transforms, and the number list of polynomial transforms.
 * Every function returns a 32-bit result code: negative on failure.
 */
#ifndef ZELNLXF_H
#define ZELNLXF_H

#include "zelarmt_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Marks the functions of this service: exported from the service's own
 * build (which defines ZELNLXF_BUILDING_LIBRARY), plain declarations for
 * everyone else. */
#if defined(ZELNLXF_BUILDING_LIBRARY) && defined(__GNUC__)
#define ZELNLXF_API __attribute__((visibility("default")))
#else
#define ZELNLXF_API
#endif

/* Result codes of the non-linear transform service.
 * Each row: X(identifier, code, name, one-line text); the name is the identifier. */
#define ZELNLXF_RESULTS(X) \
    X(cnlxfResultNegativeCount, -201, "cnlxfResultNegativeCount", "a count, row or column number below zero") \
    X(cnlxfResultOutOfMemory, -202, "cnlxfResultOutOfMemory", "memory could not be had") \
    X(cnlxfResultTooLarge, -203, "cnlxfResultTooLarge", "a size this host cannot address") \
    X(cnlxfResultNullArgument, -204, "cnlxfResultNullArgument", "a required pointer was null")

#define CNLXF_RESULT_ENUMERATOR(identifier, code, name, text) identifier = (code),
enum { ZELNLXF_RESULTS(CNLXF_RESULT_ENUMERATOR) };
#undef CNLXF_RESULT_ENUMERATOR

/* The name of a result code of this service, its identifier
 * ("cnlxfResultNegativeCount", ...), or NULL for a code that is not one of them. */
ZELNLXF_API const char* cnlxf_resultName(c_Int32 result);

/* ---- perspective transform ----------------------------------------------- */

/* Prepares a perspective transform in 176 bytes of storage: the identity,
 * with `leading` and `unarchived` set up. Its type is the one the archive
 * service's registration expects of a constructor. */
ZELNLXF_API c_Int32 cmath_xformPerspective_construct(cmath_xformPerspective* storage);

/* ---- deformable transform ------------------------------------------------ */

/* Prepares an empty deformable transform (count 0, no lists, a matrix of
 * 3 rows by 0 columns) in caller-owned storage. */
ZELNLXF_API c_Int32 cmath_xformDeform_construct(cmath_xformDeform* value);

/* Releases every list and the matrix storage the value holds and leaves null
 * pointers and count 0. */
ZELNLXF_API c_Int32 cmath_xformDeform_destroy(cmath_xformDeform* value);

/*
 * Initialises the value for `n` control vectors: `count` becomes n; the six
 * lists vectorList1, vectorList2, vectorList4, flagList, numberList1 and
 * numberList2 hold n zeroed elements each; vectorList3 becomes a copy of the
 * n vectors at `vectors` (which may lie in the value's own lists, and may be
 * released afterwards); `parameter` is stored; the matrix storage holds
 * n + CMATH_XFORMDEFORM_EXTRA_ROWS zeroed rows of n columns, so that it always
 * matches the count. `linear` is left as it is. Lists and matrix storage the
 * value holds are kept and cleared when they have room for n elements (and
 * not far more), and are released and made anew otherwise, so the pointers
 * may or may not change. A negative n is refused with
 * cnlxfResultNegativeCount and the value is unchanged; so is it after any
 * other failure.
 */
ZELNLXF_API c_Int32 cmath_xformDeform_init(cmath_xformDeform* value, const cmath_vect* vectors, c_Int32 n, double parameter);

/* Releases the matrix storage held by *matrixRows (null is accepted) and sets
 * it to null. */
ZELNLXF_API c_Int32 cmath_xformDeform_deallocateMatrix_(double*** matrixRows);

/* Makes matrix storage of `rows` row pointers, each to `columns` zeroed
 * doubles, into *matrixRows. Negative sizes are refused with
 * cnlxfResultNegativeCount; after a failure *matrixRows is null. */
ZELNLXF_API c_Int32 cmath_xformDeform_allocateMatrix_(double*** matrixRows, c_Int32 rows, c_Int32 columns);

/* ---- polynomial transform ------------------------------------------------ */

/* Prepares a polynomial transform with `count` zeroed numbers in a block of
 * the system service, so that loads can resize it. A negative count is
 * refused. */
ZELNLXF_API c_Int32 cmath_xformPoly_construct(cmath_xformPoly* value, c_Int32 count);

/* Releases the value's number list and sets `count` to 0. */
ZELNLXF_API c_Int32 cmath_xformPoly_destroy(cmath_xformPoly* value);

#ifdef __cplusplus
}
#endif

#endif
