// Sample values of the four non-linear transforms and their payloads in the
// recording double's encoding, written out by hand from the documented
// layouts: a bare double is 8 bytes, a framed double the marker and 8 bytes,
// c_Int32 and c_Bool 4 bytes, the format byte 1 byte, a preamble 16 bytes.
//
// Each sample's archived values differ from those of its load target, and
// both carry marks in the members of the non-linear transform service
// (`leading`, `unarchived`) that no load may touch and no save may read.
#ifndef ZELARMT_TESTS_UNIT_NONLINEAR_SAMPLES_HPP
#define ZELARMT_TESTS_UNIT_NONLINEAR_SAMPLES_HPP

#include <cstdint>
#include <cstring>
#include <limits>

#include "double/recording_services.hpp"

namespace nonlinear_samples {

using recording::Bytes;
using recording::encode::bare;
using recording::encode::boolean;
using recording::encode::framed;
using recording::encode::int32;
using recording::encode::join;
using recording::encode::uint8;

// Payload sizes, counted by hand.
inline constexpr std::size_t perspectivePayloadSize = 1 + 6 * 8 + 9 * 9;                    // 130
inline constexpr std::size_t polyPayloadSize3 = 1 + 48 + 3 * 4 + 3 * 8 + 3 * 4 + 4 + 48 + 4 + 48;  // 201
inline constexpr std::size_t polyPayloadSize0 = polyPayloadSize3 - 3 * 8;                   // 177
inline constexpr std::size_t polarPayloadSize = 1 + 48 + 6 * 8 + 2 * 4 + 6 * 8 + 2 * 4;     // 161
inline constexpr std::size_t deformPayloadSize2 = 1 + 48 + 8 + 4 + 8 * 16 + 2 * 4 + 4 * 8 + 12 * 8 + 10 * 8 + 4;  // 409
inline constexpr std::size_t deformPayloadSize0 = 1 + 48 + 8 + 4 + 12 * 8 + 4;              // 161

// The service's own members: content no load writes and no save reads.
template <class T>
void markServiceMembers(T& value, std::uint64_t mark) {
    value.leading = mark;
    for (int i = 0; i < 6; ++i) value.unarchived[i] = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(&value.unarchived[3], &mark, sizeof mark);
}

inline cmath_xformLinear linearFrom(double first) {
    return {{first, first + 1}, {{{first + 2, first + 3}, {first + 4, first + 5}}}};
}

// ---- perspective -------------------------------------------------------------------
// linear 1..6, matrix3 7..15 row by row.

inline cmath_xformPerspective perspectiveSample(std::uint64_t mark = 0xA1) {
    cmath_xformPerspective value{};
    value.linear = linearFrom(1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) value.matrix3.element[r][c] = 7 + 3 * r + c;
    markServiceMembers(value, mark);
    return value;
}

inline Bytes perspectivePayload() {
    return join({uint8(0), bare(1), bare(2), bare(3), bare(4), bare(5), bare(6), framed(7), framed(8), framed(9),
                 framed(10), framed(11), framed(12), framed(13), framed(14), framed(15)});
}

inline cmath_xformPerspective perspectiveTarget() {
    cmath_xformPerspective value{};
    value.linear = linearFrom(-106);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) value.matrix3.element[r][c] = -(7 + 3 * r + c);
    markServiceMembers(value, 0xB2);
    return value;
}

// ---- polynomial ----------------------------------------------------------------------
// linear 1..6, integer1 7, integer2 -8, count, numbers 0.5, 1.5, 2.5 (count 3),
// integer3 9, integer4 10, integer5 -11, flag1 1, linear2 12..17, flag2 0,
// linear3 18..23.

inline cmath_xformPoly polySample(c_Int32 count, std::uint64_t mark = 0xA1) {
    cmath_xformPoly value = recording::makePoly(count);
    value.linear = linearFrom(1);
    value.integer1 = 7;
    value.integer2 = -8;
    for (c_Int32 i = 0; i < count; ++i) value.numberList[i] = 0.5 + i;
    value.integer3 = 9;
    value.integer4 = 10;
    value.integer5 = -11;
    value.flag1 = 1;
    value.linear2 = linearFrom(12);
    value.flag2 = 0;
    value.linear3 = linearFrom(18);
    markServiceMembers(value, mark);
    return value;
}

inline Bytes polyPayload3() {
    return join({uint8(0), bare(1), bare(2), bare(3), bare(4), bare(5), bare(6), int32(7), int32(-8), int32(3),
                 bare(0.5), bare(1.5), bare(2.5), int32(9), int32(10), int32(-11), boolean(1), bare(12), bare(13),
                 bare(14), bare(15), bare(16), bare(17), boolean(0), bare(18), bare(19), bare(20), bare(21),
                 bare(22), bare(23)});
}

inline Bytes polyPayload0() {
    return join({uint8(0), bare(1), bare(2), bare(3), bare(4), bare(5), bare(6), int32(7), int32(-8), int32(0),
                 int32(9), int32(10), int32(-11), boolean(1), bare(12), bare(13), bare(14), bare(15), bare(16),
                 bare(17), boolean(0), bare(18), bare(19), bare(20), bare(21), bare(22), bare(23)});
}

// Two numbers, -0.5 and -1.5; every other member negative or odd.
inline cmath_xformPoly polyTarget() {
    cmath_xformPoly value = recording::makePoly(2);
    value.linear = linearFrom(-106);
    value.integer1 = -107;
    value.integer2 = -108;
    value.numberList[0] = -0.5;
    value.numberList[1] = -1.5;
    value.integer3 = -109;
    value.integer4 = -110;
    value.integer5 = -111;
    value.flag1 = 7;
    value.linear2 = linearFrom(-112);
    value.flag2 = 8;
    value.linear3 = linearFrom(-118);
    markServiceMembers(value, 0xB2);
    return value;
}

// ---- polar -----------------------------------------------------------------------------
// linear 101..106, number1..number12 = 1..12, flag1..flag4 = 1, 0, 1, 0.

inline cmath_xformPolar polarSample(std::uint64_t mark = 0xA1) {
    cmath_xformPolar value{};
    value.linear = linearFrom(101);
    value.number1 = 1;
    value.number2 = 2;
    value.number3 = 3;
    value.number4 = 4;
    value.number5 = 5;
    value.number6 = 6;
    value.flag1 = 1;
    value.flag2 = 0;
    value.number7 = 7;
    value.number8 = 8;
    value.number9 = 9;
    value.number10 = 10;
    value.number11 = 11;
    value.number12 = 12;
    value.flag3 = 1;
    value.flag4 = 0;
    markServiceMembers(value, mark);
    return value;
}

// Archive order: 5, 6, 1, 2, 3, 4, flag2, flag1, 7..12, flag3, flag4.
inline Bytes polarPayload() {
    return join({uint8(0), bare(101), bare(102), bare(103), bare(104), bare(105), bare(106), bare(5), bare(6), bare(1),
                 bare(2), bare(3), bare(4), boolean(0), boolean(1), bare(7), bare(8), bare(9), bare(10), bare(11),
                 bare(12), boolean(1), boolean(0)});
}

inline cmath_xformPolar polarTarget() {
    cmath_xformPolar value{};
    value.linear = linearFrom(-106);
    double* numbers[] = {&value.number1, &value.number2, &value.number3,  &value.number4,
                         &value.number5, &value.number6, &value.number7,  &value.number8,
                         &value.number9, &value.number10, &value.number11, &value.number12};
    for (int i = 0; i < 12; ++i) *numbers[i] = -100 - i;
    value.flag1 = 5;
    value.flag2 = 6;
    value.flag3 = 7;
    value.flag4 = 8;
    markServiceMembers(value, 0xB2);
    return value;
}

// ---- deformable ------------------------------------------------------------------------
// linear 1..6, parameter 0.5, count 2; vectorList3 (31,32) (33,34), vectorList1
// (11,12) (13,14), vectorList2 (21,22) (23,24), vectorList4 (41,42) (43,44);
// flagList 1, 0; numberList1 51, 52; numberList2 61, 62; inlineNumbers 71..82;
// matrix element r, c = 100 + 10 r + c for rows 0..4; flag 1. With count 0 the
// lists and the matrix elements are absent.

inline cmath_xformDeform deformSample(c_Int32 count, std::uint64_t mark = 0xA1) {
    cmath_xformDeform value = recording::makeDeform(count);
    value.linear = linearFrom(1);
    value.parameter = 0.5;
    for (c_Int32 i = 0; i < count; ++i) {
        value.vectorList3[i] = {31.0 + 2 * i, 32.0 + 2 * i};
        value.vectorList1[i] = {11.0 + 2 * i, 12.0 + 2 * i};
        value.vectorList2[i] = {21.0 + 2 * i, 22.0 + 2 * i};
        value.vectorList4[i] = {41.0 + 2 * i, 42.0 + 2 * i};
        value.flagList[i] = i == 0 ? 1 : 0;
        value.numberList1[i] = 51.0 + i;
        value.numberList2[i] = 61.0 + i;
    }
    for (int i = 0; i < 12; ++i) value.inlineNumbers[i] = 71 + i;
    for (c_Int32 r = 0; r < count + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r)
        for (c_Int32 c = 0; c < count; ++c) value.matrixRows[r][c] = 100 + 10 * r + c;
    value.flag = 1;
    markServiceMembers(value, mark);
    return value;
}

inline Bytes deformPayload2() {
    return join({uint8(0), bare(1), bare(2), bare(3), bare(4), bare(5), bare(6), bare(0.5), int32(2),
                 bare(31), bare(32), bare(33), bare(34), bare(11), bare(12), bare(13), bare(14),
                 bare(21), bare(22), bare(23), bare(24), bare(41), bare(42), bare(43), bare(44),
                 boolean(1), boolean(0), bare(51), bare(52), bare(61), bare(62),
                 bare(71), bare(72), bare(73), bare(74), bare(75), bare(76), bare(77), bare(78), bare(79), bare(80),
                 bare(81), bare(82),
                 bare(100), bare(101), bare(110), bare(111), bare(120), bare(121), bare(130), bare(131), bare(140),
                 bare(141), boolean(1)});
}

inline Bytes deformPayload0() {
    return join({uint8(0), bare(1), bare(2), bare(3), bare(4), bare(5), bare(6), bare(0.5), int32(0), bare(71),
                 bare(72), bare(73), bare(74), bare(75), bare(76), bare(77), bare(78), bare(79), bare(80), bare(81),
                 bare(82), boolean(1)});
}

// Count 1: vectorList3 (-31,-32), vectorList1 (-11,-12), vectorList2 (-21,-22),
// vectorList4 (-41,-42), flagList 9, numberList1 -51, numberList2 -61,
// inlineNumbers -71..-82, matrix 4 rows of 1: -100, -110, -120, -130, flag 0.
inline cmath_xformDeform deformTarget() {
    cmath_xformDeform value = recording::makeDeform(1);
    value.linear = linearFrom(-106);
    value.parameter = -0.25;
    value.vectorList3[0] = {-31, -32};
    value.vectorList1[0] = {-11, -12};
    value.vectorList2[0] = {-21, -22};
    value.vectorList4[0] = {-41, -42};
    value.flagList[0] = 9;
    value.numberList1[0] = -51;
    value.numberList2[0] = -61;
    for (int i = 0; i < 12; ++i) value.inlineNumbers[i] = -71 - i;
    for (int r = 0; r < 1 + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) value.matrixRows[r][0] = -100 - 10 * r;
    value.flag = 0;
    markServiceMembers(value, 0xB2);
    return value;
}

}  // namespace nonlinear_samples

#endif
