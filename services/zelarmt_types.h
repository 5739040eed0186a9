/*
 * zelarmt_types.h: the geometry value types.
 *
 * The value types are plain C aggregates owned by the caller. The library
 * (zelarmt.h) and the non-linear transform service (zelnlxf.h) both build on
 * this header; zelarmt.h adds the list of the types and their record tags.
 * Include zelarmt.h to have everything.
 */
#ifndef ZELARMT_TYPES_H
#define ZELARMT_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "zelsys.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- value types ---------------------------------------------------------
 * Plain aggregates, owned by the caller. Matrices are row-major:
 * element[r][c] is row r, column c. */

typedef struct cmath_radian {
    double angle;
} cmath_radian;

typedef struct cmath_vect {
    double x;
    double y;
} cmath_vect;

typedef struct cmath_matrix {
    double element[2][2];
} cmath_matrix;

typedef struct cmath_xformLinear {
    cmath_vect vector;
    cmath_matrix matrix;
} cmath_xformLinear;

typedef struct cmath_vect3 {
    double x;
    double y;
    double z;
} cmath_vect3;

typedef struct cmath_matrix3 {
    double element[3][3];
} cmath_matrix3;

typedef struct cmath_xform3Linear {
    cmath_vect3 vector;
    cmath_matrix3 matrix;
} cmath_xform3Linear;

typedef struct cmath_vect1 {
    double x;
} cmath_vect1;

typedef struct cmath_matrix1 {
    double element[1][1];
} cmath_matrix1;

typedef struct cmath_xformLinear1 {
    cmath_vect1 vector;
    cmath_matrix1 matrix;
} cmath_xformLinear1;

/*
 * The non-linear transforms begin with the same three members: `leading`
 * (8 bytes) and `unarchived` (48 bytes) belong to the non-linear transform
 * service; this library never reads, writes or archives them.
 */

typedef struct cmath_xformPerspective {
    uint64_t leading;
    cmath_xformLinear linear;
    double unarchived[6];
    cmath_matrix3 matrix3;
} cmath_xformPerspective;

/* Polynomial transform. Whenever `count` is positive, `numberList` points to a
 * block of the system service holding at least `count` doubles; a load
 * resizes that block, so it must be one the system service can resize. */
typedef struct cmath_xformPoly {
    uint64_t leading;
    cmath_xformLinear linear;
    double unarchived[6];
    c_Int32 integer1;
    c_Int32 integer2;
    c_Int32 count;
    double* numberList;
    c_Int32 integer3;
    c_Int32 integer4;
    c_Int32 integer5;
    c_Bool flag1;
    cmath_xformLinear linear2;
    c_Bool flag2;
    cmath_xformLinear linear3;
} cmath_xformPoly;

typedef struct cmath_xformPolar {
    uint64_t leading;
    cmath_xformLinear linear;
    double unarchived[6];
    double number1;
    double number2;
    double number3;
    double number4;
    double number5;
    double number6;
    c_Bool flag1;
    c_Bool flag2;
    double number7;
    double number8;
    double number9;
    double number10;
    double number11;
    double number12;
    c_Bool flag3;
    c_Bool flag4;
} cmath_xformPolar;

/* The deformable transform's matrix has this many rows more than `count`. */
#define CMATH_XFORMDEFORM_EXTRA_ROWS 3

/* Deformable transform. Each of the seven lists holds at least `count`
 * elements and `matrixRows` holds `count` + CMATH_XFORMDEFORM_EXTRA_ROWS row
 * pointers of `count` doubles each; the lists and the matrix belong to the
 * value and are managed by the non-linear transform service (zelnlxf.h). */

typedef struct cmath_xformDeform {
    uint64_t leading;
    cmath_xformLinear linear;
    double unarchived[6];
    double parameter;
    c_Int32 count;
    cmath_vect* vectorList1;
    cmath_vect* vectorList2;
    cmath_vect* vectorList3;
    cmath_vect* vectorList4;
    c_Bool* flagList;
    double* numberList1;
    double* numberList2;
    double inlineNumbers[12];
    double** matrixRows;
    c_Bool flag;
} cmath_xformDeform;

/* Layout checks that compile in C99: a negative array size fails the build. */
#define ZELARMT_LAYOUT_CHECK(name, condition) typedef char zelarmt_layout_##name[(condition) ? 1 : -1]
ZELARMT_LAYOUT_CHECK(xformLinear_size, sizeof(cmath_xformLinear) == 48);
ZELARMT_LAYOUT_CHECK(matrix3_size, sizeof(cmath_matrix3) == 72);
ZELARMT_LAYOUT_CHECK(xform3Linear_size, sizeof(cmath_xform3Linear) == 96);
ZELARMT_LAYOUT_CHECK(perspective_size, sizeof(cmath_xformPerspective) == 176);
ZELARMT_LAYOUT_CHECK(perspective_linear, offsetof(cmath_xformPerspective, linear) == 8);
ZELARMT_LAYOUT_CHECK(perspective_matrix3, offsetof(cmath_xformPerspective, matrix3) == 104);
ZELARMT_LAYOUT_CHECK(poly_linear, offsetof(cmath_xformPoly, linear) == 8);
ZELARMT_LAYOUT_CHECK(poly_integer1, offsetof(cmath_xformPoly, integer1) == 104);
ZELARMT_LAYOUT_CHECK(polar_linear, offsetof(cmath_xformPolar, linear) == 8);
ZELARMT_LAYOUT_CHECK(polar_number1, offsetof(cmath_xformPolar, number1) == 104);
ZELARMT_LAYOUT_CHECK(deform_linear, offsetof(cmath_xformDeform, linear) == 8);
ZELARMT_LAYOUT_CHECK(deform_parameter, offsetof(cmath_xformDeform, parameter) == 104);
#undef ZELARMT_LAYOUT_CHECK

#ifdef __cplusplus
}
#endif

#endif
