/*
 * zelarmt: archive records for geometry values.
 *
 * Each of the fourteen value types below is kept in an archive as a record:
 * a preamble holding the record version (written as 1), the type tag and the
 * record length, followed by the type's payload. Six functions per type:
 *
 *   carca_archiveSave_byValue_cmath_T(archive, value)
 *       Top-level save: appends one new archive object holding one record of
 *       the value. After a failure the archive is unchanged.
 *   carca_archiveLoad_byValue_cmath_T(archive, value)
 *       Top-level load: takes the next archive object out of the archive and
 *       loads the value from its first record; the rest of the object is
 *       discarded with it. The object is consumed even when the load fails.
 *   carca_archiveObjectSave_byValue_cmath_T(object, value)
 *       Nested save: appends one record to an object save. Bytes already in
 *       the object are not touched. After a failure the bytes appended so far
 *       stay; the record is then incomplete.
 *   carca_archiveObjectLoad_byValue_cmath_T(object, value)
 *       Nested load: reads one record at the read position and, on success,
 *       leaves the read position at the record's end, whatever the payload
 *       reader consumed. Refuses a record of version 0 (resultVersionZero),
 *       of another type (resultWrongTag), or whose length is shorter than
 *       what was read of it or reaches past the end of the object
 *       (resultBadRecordLength); the value is untouched when the version, the
 *       tag, a length shorter than the preamble or a length past the object's
 *       end is refused, as all are refused before the payload is read. After a
 *       failure the read position stays where the failing step left it.
 *   carca_archiveObjectSave_pushBack_cmath_T(object, value)
 *       Field writer: appends the value's payload with no preamble.
 *   carca_archiveObjectLoad_popFront_cmath_T(object, value)
 *       Field reader: reads the value's payload at the read position.
 *
 * Every function returns a 32-bit result code: zero or positive on success,
 * negative on failure. The library's own failures are the result codes
 * below; every other negative code comes unchanged from the archive service,
 * the system service or the non-linear transform service. Saving functions
 * only read the value; loading functions store into it field by field in
 * payload order and undo nothing on failure, so after a failed load the
 * fields read before the failure hold archived values and the others keep
 * theirs (per type below). Whatever a failed load leaves, the value can still
 * be saved (or refused with resultIncompleteValue) and destroyed: no function
 * reads outside the storage that the value holds.
 *
 * Null arguments: every one of the 84 functions returns resultNullArgument
 * when its handle or its value is NULL, before it calls any service, so
 * nothing is written, read, allocated or taken out of an archive.
 *
 * Counts: a count read from a record (the polynomial and deformable
 * transforms) is checked against the bytes that remain in the archive object
 * before any memory is asked for; a count of more elements than those bytes
 * can hold is refused with resultCountPastEnd.
 *
 * Threads: the library has no state of its own that changes. Its one
 * registration is made while it is being loaded, before any of its functions
 * can be called. Any number of threads may call any of the 84 functions at
 * the same time as long as each call works on its own archive, archive
 * object and value. A value that no call is loading into may be read by
 * several saves at once; an archive, an archive object or a value that one
 * call changes (every load changes its handle and its value, every save its
 * handle) must not be used by another call at the same time: the caller
 * serialises such calls. No function takes a lock, keeps state between calls
 * or throws.
 */
#ifndef ZELARMT_H
#define ZELARMT_H

#include <stddef.h>

#include "zelarca.h"
#include "zelarmt_types.h"
#include "zelarmt_version.h"
#include "zelnlxf.h"
#include "zelsys.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * ZELARMT_TYPES(X) expands X(name, tag) once for each value type
 * cmath_<name>, with the type tag that its records carry, in a fixed order:
 * the angle, the planar, spatial and one-dimensional linear types, then the
 * four non-linear transforms. The tag constants cmath_<name>_tag, the count
 * ZELARMT_TYPE_COUNT and every per-type table of the project are made from
 * this list; adding a type is adding its row.
 */
#define ZELARMT_TYPES(X)           \
    X(radian, 133)                 \
    X(vect, 129)                   \
    X(matrix, 130)                 \
    X(xformLinear, 161)            \
    X(vect3, 131)                  \
    X(matrix3, 132)                \
    X(xform3Linear, 135)           \
    X(vect1, 138)                  \
    X(matrix1, 139)                \
    X(xformLinear1, 140)           \
    X(xformPerspective, 193)       \
    X(xformPoly, 196)              \
    X(xformPolar, 197)             \
    X(xformDeform, 195)

/* Type tags: cmath_vect_tag = 129, ... */
#define ZELARMT_TAG_ENUMERATOR(name, tag) cmath_##name##_tag = (tag),
enum { ZELARMT_TYPES(ZELARMT_TAG_ENUMERATOR) };
#undef ZELARMT_TAG_ENUMERATOR

/* The number of value types in ZELARMT_TYPES, an int constant expression. */
#define ZELARMT_TYPE_COUNT_ONE(name, tag) +1
#define ZELARMT_TYPE_COUNT (0 ZELARMT_TYPES(ZELARMT_TYPE_COUNT_ONE))

#if defined(ZELARMT_BUILDING_LIBRARY) && defined(__GNUC__)
#define ZELARMT_API __attribute__((visibility("default")))
#else
#define ZELARMT_API
#endif

/* Result codes made by the library itself, 0x80000D82 onwards.
 * Each row: X(identifier, code, name, one-line text); the name is the identifier. */
#define ZELARMT_RESULTS(X) \
    X(resultVersionZero, -2147480190, "resultVersionZero", "a record's version is 0") \
    X(resultWrongTag, -2147480189, "resultWrongTag", "a record of another type") \
    X(resultUnsupportedFormat, -2147480188, "resultUnsupportedFormat", "a non-linear transform's format byte is not 0") \
    X(resultBadRecordLength, -2147480187, "resultBadRecordLength", "a record length shorter than the bytes read of it, or past its object's end") \
    X(resultCountTooLarge, -2147480186, "resultCountTooLarge", "a deformable transform's count past 2^31 - 4") \
    X(resultNullArgument, -2147480185, "resultNullArgument", "a null handle or a null value") \
    X(resultCountPastEnd, -2147480184, "resultCountPastEnd", "a count of more elements than the archive object holds") \
    X(resultIncompleteValue, -2147480183, "resultIncompleteValue", "a value whose count promises lists or rows it does not hold")

#define ZELARMT_RESULT_ENUMERATOR(identifier, code, name, text) identifier = (code),
enum { ZELARMT_RESULTS(ZELARMT_RESULT_ENUMERATOR) };
#undef ZELARMT_RESULT_ENUMERATOR

/*
 * The name ("resultWrongTag", "carcaResultIo", ...) and a one-line text of any
 * result code that a function of this library can return: the library's own
 * codes and those of the archive, system and non-linear transform services.
 * NULL for a code that is none of them (every code of zero or above is a
 * success). Defined here, inline, so that the library exports only its 84
 * functions.
 */
#define ZELARMT_RESULT_NAME_CASE(identifier, code, name, text) \
    case (code):                                                 \
        return #identifier;
#define ZELARMT_RESULT_TEXT_CASE(identifier, code, name, text) \
    case (code):                                                 \
        return text;
static inline const char* zelarmt_resultName(c_Int32 result) {
    switch (result) {
        ZELARMT_RESULTS(ZELARMT_RESULT_NAME_CASE)
        ZELARCA_RESULTS(ZELARMT_RESULT_NAME_CASE)
        ZELSYS_RESULTS(ZELARMT_RESULT_NAME_CASE)
        ZELNLXF_RESULTS(ZELARMT_RESULT_NAME_CASE)
        default:
            return NULL;
    }
}
static inline const char* zelarmt_resultText(c_Int32 result) {
    switch (result) {
        ZELARMT_RESULTS(ZELARMT_RESULT_TEXT_CASE)
        ZELARCA_RESULTS(ZELARMT_RESULT_TEXT_CASE)
        ZELSYS_RESULTS(ZELARMT_RESULT_TEXT_CASE)
        ZELNLXF_RESULTS(ZELARMT_RESULT_TEXT_CASE)
        default:
            return NULL;
    }
}
#undef ZELARMT_RESULT_NAME_CASE
#undef ZELARMT_RESULT_TEXT_CASE

/* Record version written by every save. */
#define ZELARMT_RECORD_VERSION 1

/* ---- the exported functions, six per type (families described above) ---- */

/* ---- cmath_radian (type tag 133) ----
 * The angle, in radians. Payload: one bare double: `angle`.
 * After a failed load: the angle holds the archived value only when the load succeeded. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_radian(carca_archiveSave* archive, const cmath_radian* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_radian(carca_archiveLoad* archive, cmath_radian* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_radian(carca_archiveObjectSave* object, const cmath_radian* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_radian(carca_archiveObjectLoad* object, cmath_radian* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_radian(carca_archiveObjectSave* object, const cmath_radian* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_radian(carca_archiveObjectLoad* object, cmath_radian* value);

/* ---- cmath_vect (type tag 129) ----
 * The planar vector. Payload: bare doubles `x`, `y`.
 * After a failed load: the coordinates read before the failing read hold archived values, the rest keep theirs. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_vect(carca_archiveSave* archive, const cmath_vect* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_vect(carca_archiveLoad* archive, cmath_vect* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_vect(carca_archiveObjectSave* object, const cmath_vect* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_vect(carca_archiveObjectLoad* object, cmath_vect* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_vect(carca_archiveObjectSave* object, const cmath_vect* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_vect(carca_archiveObjectLoad* object, cmath_vect* value);

/* ---- cmath_matrix (type tag 130) ----
 * The 2x2 matrix. Payload: four bare doubles, row-major: element[0][0], [0][1], [1][0], [1][1].
 * After a failed load: the elements read before the failing read hold archived values, the rest keep theirs. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_matrix(carca_archiveSave* archive, const cmath_matrix* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_matrix(carca_archiveLoad* archive, cmath_matrix* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_matrix(carca_archiveObjectSave* object, const cmath_matrix* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_matrix(carca_archiveObjectLoad* object, cmath_matrix* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_matrix(carca_archiveObjectSave* object, const cmath_matrix* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_matrix(carca_archiveObjectLoad* object, cmath_matrix* value);

/* ---- cmath_xformLinear (type tag 161) ----
 * The planar linear transform. Payload: the payload of `vector` (two bare doubles), then that of `matrix` (four
 * bare doubles).
 * After a failed load: the doubles read before the failing read hold archived values, the rest keep theirs. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_xformLinear(carca_archiveSave* archive, const cmath_xformLinear* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_xformLinear(carca_archiveLoad* archive, cmath_xformLinear* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_xformLinear(carca_archiveObjectSave* object, const cmath_xformLinear* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_xformLinear(carca_archiveObjectLoad* object, cmath_xformLinear* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_xformLinear(carca_archiveObjectSave* object, const cmath_xformLinear* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_xformLinear(carca_archiveObjectLoad* object, cmath_xformLinear* value);

/* ---- cmath_vect3 (type tag 131) ----
 * The spatial vector. Payload: bare doubles `x`, `y`, `z`.
 * After a failed load: the coordinates read before the failing read hold archived values, the rest keep theirs. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_vect3(carca_archiveSave* archive, const cmath_vect3* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_vect3(carca_archiveLoad* archive, cmath_vect3* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_vect3(carca_archiveObjectSave* object, const cmath_vect3* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_vect3(carca_archiveObjectLoad* object, cmath_vect3* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_vect3(carca_archiveObjectSave* object, const cmath_vect3* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_vect3(carca_archiveObjectLoad* object, cmath_vect3* value);

/* ---- cmath_matrix3 (type tag 132) ----
 * The 3x3 matrix. Payload: nine framed doubles, row-major.
 * After a failed load: the elements read before the failing read hold archived values, the rest keep theirs. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_matrix3(carca_archiveSave* archive, const cmath_matrix3* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_matrix3(carca_archiveLoad* archive, cmath_matrix3* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_matrix3(carca_archiveObjectSave* object, const cmath_matrix3* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_matrix3(carca_archiveObjectLoad* object, cmath_matrix3* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_matrix3(carca_archiveObjectSave* object, const cmath_matrix3* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_matrix3(carca_archiveObjectLoad* object, cmath_matrix3* value);

/* ---- cmath_xform3Linear (type tag 135) ----
 * The spatial linear transform. Payload: the payload of `matrix` (nine framed doubles), then that of `vector`
 * (three bare doubles): matrix first.
 * After a failed load: the doubles read before the failing read hold archived values, the rest keep theirs; the
 * vector is read after the matrix. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_xform3Linear(carca_archiveSave* archive, const cmath_xform3Linear* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_xform3Linear(carca_archiveLoad* archive, cmath_xform3Linear* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_xform3Linear(carca_archiveObjectSave* object, const cmath_xform3Linear* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_xform3Linear(carca_archiveObjectLoad* object, cmath_xform3Linear* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_xform3Linear(carca_archiveObjectSave* object, const cmath_xform3Linear* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_xform3Linear(carca_archiveObjectLoad* object, cmath_xform3Linear* value);

/* ---- cmath_vect1 (type tag 138) ----
 * The one-dimensional vector. Payload: one bare double `x`.
 * After a failed load: `x` holds the archived value only when the load succeeded. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_vect1(carca_archiveSave* archive, const cmath_vect1* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_vect1(carca_archiveLoad* archive, cmath_vect1* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_vect1(carca_archiveObjectSave* object, const cmath_vect1* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_vect1(carca_archiveObjectLoad* object, cmath_vect1* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_vect1(carca_archiveObjectSave* object, const cmath_vect1* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_vect1(carca_archiveObjectLoad* object, cmath_vect1* value);

/* ---- cmath_matrix1 (type tag 139) ----
 * The 1x1 matrix. Payload: one framed double `element[0][0]`.
 * After a failed load: the element holds the archived value only when the load succeeded. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_matrix1(carca_archiveSave* archive, const cmath_matrix1* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_matrix1(carca_archiveLoad* archive, cmath_matrix1* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_matrix1(carca_archiveObjectSave* object, const cmath_matrix1* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_matrix1(carca_archiveObjectLoad* object, cmath_matrix1* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_matrix1(carca_archiveObjectSave* object, const cmath_matrix1* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_matrix1(carca_archiveObjectLoad* object, cmath_matrix1* value);

/* ---- cmath_xformLinear1 (type tag 140) ----
 * The one-dimensional linear transform. Payload: the framed double `matrix.element[0][0]`, then the bare double
 * `vector.x`: matrix first.
 * After a failed load: the matrix element holds the archived value when its read succeeded; the vector keeps its
 * value when the matrix fails. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_xformLinear1(carca_archiveSave* archive, const cmath_xformLinear1* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_xformLinear1(carca_archiveLoad* archive, cmath_xformLinear1* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_xformLinear1(carca_archiveObjectSave* object, const cmath_xformLinear1* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_xformLinear1(carca_archiveObjectLoad* object, cmath_xformLinear1* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_xformLinear1(carca_archiveObjectSave* object, const cmath_xformLinear1* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_xformLinear1(carca_archiveObjectLoad* object, cmath_xformLinear1* value);

/* ---- cmath_xformPerspective (type tag 193) ----
 * The perspective transform. Payload: the format byte 0 (`c_UInt8`), the payload of `linear`, the payload of
 * `matrix3`.
 * After a failed load: unchanged when the format byte is refused; otherwise the doubles read before the failing
 * read hold archived values, the rest keep theirs. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_xformPerspective(carca_archiveSave* archive, const cmath_xformPerspective* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_xformPerspective(carca_archiveLoad* archive, cmath_xformPerspective* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_xformPerspective(carca_archiveObjectSave* object, const cmath_xformPerspective* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_xformPerspective(carca_archiveObjectLoad* object, cmath_xformPerspective* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_xformPerspective(carca_archiveObjectSave* object, const cmath_xformPerspective* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_xformPerspective(carca_archiveObjectLoad* object, cmath_xformPerspective* value);

/* ---- cmath_xformPoly (type tag 196) ----
 * The polynomial transform. Payload: the format byte 0, `linear`, `integer1`, `integer2`, `count` (each
 * `c_Int32`), `count` bare doubles of `numberList`, `integer3` to `integer5`, `flag1`, `linear2`, `flag2`,
 * `linear3`.
 * After a failed load: members are stored in payload order, so those before the failing read hold archived values
 * and the rest keep theirs. On load the archived count is refused with resultCountPastEnd when the object cannot
 * hold its doubles; otherwise `numberList` is resized to `count` doubles through the system service. `count` takes
 * the archived value once the block holds that many doubles: after a refused count or a failed resize it keeps the
 * value it had before the load, so it still describes the block.
 * The field writer refuses a positive `count` with a null `numberList` (resultIncompleteValue) before it writes. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_xformPoly(carca_archiveSave* archive, const cmath_xformPoly* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_xformPoly(carca_archiveLoad* archive, cmath_xformPoly* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_xformPoly(carca_archiveObjectSave* object, const cmath_xformPoly* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_xformPoly(carca_archiveObjectLoad* object, cmath_xformPoly* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_xformPoly(carca_archiveObjectSave* object, const cmath_xformPoly* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_xformPoly(carca_archiveObjectLoad* object, cmath_xformPoly* value);

/* ---- cmath_xformPolar (type tag 197) ----
 * The polar transform. Payload: the format byte 0, `linear`, bare doubles `number5`, `number6`, `number1` to
 * `number4`, booleans `flag2`, `flag1`, bare doubles `number7` to `number12`, booleans `flag3`, `flag4`.
 * After a failed load: members are stored in payload order (not memory order), so those before the failing read
 * hold archived values and the rest keep theirs. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_xformPolar(carca_archiveSave* archive, const cmath_xformPolar* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_xformPolar(carca_archiveLoad* archive, cmath_xformPolar* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_xformPolar(carca_archiveObjectSave* object, const cmath_xformPolar* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_xformPolar(carca_archiveObjectLoad* object, cmath_xformPolar* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_xformPolar(carca_archiveObjectSave* object, const cmath_xformPolar* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_xformPolar(carca_archiveObjectLoad* object, cmath_xformPolar* value);

/* ---- cmath_xformDeform (type tag 195) ----
 * The deformable transform. Payload: the format byte 0, `linear`, `parameter`, `count` N, N vectors each of
 * `vectorList3`, `vectorList1`, `vectorList2`, `vectorList4`, N booleans of `flagList`, N doubles each of
 * `numberList1` and `numberList2`, the twelve `inlineNumbers`, (N+3) x N matrix doubles row by row, `flag`.
 * On load the first vector list is read into a scratch block and the value is re-initialised from it, N and
 * `parameter` through cmath_xformDeform_init; the matrix storage is then remade for N + CMATH_XFORMDEFORM_EXTRA_ROWS
 * rows of N columns. A count whose matrix rows cannot be named in 32 bits is refused with resultCountTooLarge, and
 * one whose lists and matrix need more bytes than the object holds after the count with resultCountPastEnd, both
 * before anything is allocated.
 * After a failed load: a failure before init leaves everything but `linear` unchanged; after it, the elements read
 * so far hold archived values and the rest what init or the matrix allocation left there. A failed matrix
 * allocation leaves `count` N with no matrix rows. The scratch block is released on every path.
 * The field writer refuses a value with a positive `count` and a null list or null `matrixRows`
 * (resultIncompleteValue) before it writes, rather than read through it. */
ZELARMT_API c_Int32 carca_archiveSave_byValue_cmath_xformDeform(carca_archiveSave* archive, const cmath_xformDeform* value);
ZELARMT_API c_Int32 carca_archiveLoad_byValue_cmath_xformDeform(carca_archiveLoad* archive, cmath_xformDeform* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_byValue_cmath_xformDeform(carca_archiveObjectSave* object, const cmath_xformDeform* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_byValue_cmath_xformDeform(carca_archiveObjectLoad* object, cmath_xformDeform* value);
ZELARMT_API c_Int32 carca_archiveObjectSave_pushBack_cmath_xformDeform(carca_archiveObjectSave* object, const cmath_xformDeform* value);
ZELARMT_API c_Int32 carca_archiveObjectLoad_popFront_cmath_xformDeform(carca_archiveObjectLoad* object, cmath_xformDeform* value);

#ifdef __cplusplus
}
#endif

#endif
