// The tests' own description of each value type, written by hand and kept
// apart from the library: its tag and name, its archived members, a sample
// value, and the sample's payload in archive order, worked out from the
// documented layout of each type. It is the oracle of every suite: the
// recording double's expectations, the round trips through the real services,
// the golden archive and the C++ interface all take their per-type facts from
// here, and a test checks each row against zelarmt::Traits. It compiles as
// C++17, for the C++ interface is tested from that standard too.
//
// A payload is a list of primitive items (bare or framed double, c_Int32,
// c_Bool, c_UInt8), free of any encoding: the unit tests render it in the
// recording double's encoding, the golden archive in the archive service's.
//
// Samples hold distinct values, so that a member written or read in another
// member's place changes the bytes. Values with lists (the polynomial and the
// deformable transform) are made by the caller, with lists of the count the
// sample asks for, through whichever non-linear transform service the suite
// runs over; sample() and target() only fill them.
#ifndef ZELARMT_TESTS_SUPPORT_SAMPLES_HPP
#define ZELARMT_TESTS_SUPPORT_SAMPLES_HPP

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/bytes.hpp"
#include "zelarmt.hpp"

namespace samples {

// ---- payload items ---------------------------------------------------------------

enum class Form { bare, framed, int32, boolean, byte };

template <class To, class From>
To bitsAs(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

struct Item {
    Form form;
    std::uint64_t bits;  // a double's bits, or the integer's value as unsigned
    double number() const { return bitsAs<double>(bits); }
    c_Int32 integer() const { return static_cast<c_Int32>(static_cast<std::uint32_t>(bits)); }
};
using Payload = std::vector<Item>;

inline Item bare(double value) { return {Form::bare, bitsAs<std::uint64_t>(value)}; }
inline Item framed(double value) { return {Form::framed, bitsAs<std::uint64_t>(value)}; }
inline Item int32(c_Int32 value) { return {Form::int32, static_cast<std::uint32_t>(value)}; }
inline Item boolean(c_Bool value) { return {Form::boolean, static_cast<std::uint32_t>(value)}; }
inline Item byte(c_UInt8 value) { return {Form::byte, value}; }

inline Payload join(std::initializer_list<Payload> parts) {
    Payload out;
    for (const Payload& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
inline Payload bares(std::initializer_list<double> values) {
    Payload out;
    for (double v : values) out.push_back(bare(v));
    return out;
}
inline Payload frameds(std::initializer_list<double> values) {
    Payload out;
    for (double v : values) out.push_back(framed(v));
    return out;
}
// Bare doubles first, first + 1, ..., first + count - 1.
inline Payload run(double first, int count) {
    Payload out;
    for (int i = 0; i < count; ++i) out.push_back(bare(first + i));
    return out;
}

// ---- the archive service's encoding (docs/encoding.md) --------------------------------

using test_support::Bytes;
inline constexpr std::size_t preambleSize = 12;
inline constexpr std::uint8_t framedMarker = 0x44;

inline void putLittle(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline Bytes encode(const Payload& payload) {
    Bytes out;
    for (const Item& item : payload) {
        switch (item.form) {
            case Form::framed: out.push_back(framedMarker); [[fallthrough]];
            case Form::bare: putLittle(out, item.bits, 8); break;
            case Form::int32:
            case Form::boolean: putLittle(out, item.bits, 4); break;
            case Form::byte: putLittle(out, item.bits, 1); break;
        }
    }
    return out;
}
// A record: tag, the record length, version 1; then the payload.
inline Bytes record(c_Int32 tag, const Payload& payload) {
    const Bytes body = encode(payload);
    Bytes out;
    putLittle(out, static_cast<std::uint32_t>(tag), 4);
    putLittle(out, preambleSize + body.size(), 4);
    putLittle(out, 1, 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// ---- members ----------------------------------------------------------------------
// members(value, f) calls f(name, pointer, count) for each archived member in
// memory order, pointer being double*, c_Int32* (c_Bool too) or cmath_vect*,
// const as the value is. The service's own members (`leading`, `unarchived`)
// are not archived and not visited. A deformable value without matrix
// storage shows it as a member "matrixRows (none)" of no elements.

template <class V, class F>
void linearMembers(V& v, F& f, const char* vector, const char* matrix) {
    f(vector, &v.vector.x, 2);
    f(matrix, &v.matrix.element[0][0], 4);
}

template <class T>
struct Oracle;

// The angle in radians: one bare double.
template <>
struct Oracle<cmath_radian> {
    static constexpr c_Int32 tag = 133;
    static constexpr const char* name = "cmath_radian";
    static constexpr std::uint32_t recordLength = 20;  // the sample's record (docs/records.md)
    template <class V, class F>
    static void members(V& v, F&& f) { f("angle", &v.angle, 1); }
    static void sample(cmath_radian& v) { v = {1.5}; }
    static Payload payload() { return {bare(1.5)}; }
};

// The planar vector: x, y bare.
template <>
struct Oracle<cmath_vect> {
    static constexpr c_Int32 tag = 129;
    static constexpr const char* name = "cmath_vect";
    static constexpr std::uint32_t recordLength = 28;  // the sample's record (docs/records.md)
    template <class V, class F>
    static void members(V& v, F&& f) {
        f("x", &v.x, 1);
        f("y", &v.y, 1);
    }
    static void sample(cmath_vect& v) { v = {1.5, -2}; }
    static Payload payload() { return bares({1.5, -2}); }
};

// The 2x2 matrix: four bare doubles, row by row.
template <>
struct Oracle<cmath_matrix> {
    static constexpr c_Int32 tag = 130;
    static constexpr const char* name = "cmath_matrix";
    static constexpr std::uint32_t recordLength = 44;  // the sample's record (docs/records.md)
    template <class V, class F>
    static void members(V& v, F&& f) { f("element", &v.element[0][0], 4); }
    static void sample(cmath_matrix& v) { v = {{{1, 2}, {3, 4}}}; }
    static Payload payload() { return bares({1, 2, 3, 4}); }
};

// The planar linear transform: the vector first, then the matrix, all bare.
template <>
struct Oracle<cmath_xformLinear> {
    static constexpr c_Int32 tag = 161;
    static constexpr const char* name = "cmath_xformLinear";
    static constexpr std::uint32_t recordLength = 60;  // the sample's record (docs/records.md)
    template <class V, class F>
    static void members(V& v, F&& f) { linearMembers(v, f, "vector", "matrix"); }
    static void sample(cmath_xformLinear& v) { v = {{5, 6}, {{{1, 2}, {3, 4}}}}; }
    static Payload payload() { return bares({5, 6, 1, 2, 3, 4}); }
};

// The spatial vector: x, y, z bare.
template <>
struct Oracle<cmath_vect3> {
    static constexpr c_Int32 tag = 131;
    static constexpr const char* name = "cmath_vect3";
    static constexpr std::uint32_t recordLength = 36;  // the sample's record (docs/records.md)
    template <class V, class F>
    static void members(V& v, F&& f) {
        f("x", &v.x, 1);
        f("y", &v.y, 1);
        f("z", &v.z, 1);
    }
    static void sample(cmath_vect3& v) { v = {0.5, -0.25, 1e100}; }
    static Payload payload() { return bares({0.5, -0.25, 1e100}); }
};

// The 3x3 matrix: nine framed doubles, row by row.
template <>
struct Oracle<cmath_matrix3> {
    static constexpr c_Int32 tag = 132;
    static constexpr const char* name = "cmath_matrix3";
    static constexpr std::uint32_t recordLength = 93;  // the sample's record (docs/records.md)
    template <class V, class F>
    static void members(V& v, F&& f) { f("element", &v.element[0][0], 9); }
    static void sample(cmath_matrix3& v) { v = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}; }
    static Payload payload() { return frameds({1, 2, 3, 4, 5, 6, 7, 8, 9}); }
};

// The spatial linear transform: vector (10, 11, 12) and matrix 1 to 9 in
// memory; the matrix first in the archive (framed), then the vector (bare).
template <>
struct Oracle<cmath_xform3Linear> {
    static constexpr c_Int32 tag = 135;
    static constexpr const char* name = "cmath_xform3Linear";
    static constexpr std::uint32_t recordLength = 117;  // the sample's record (docs/records.md)
    template <class V, class F>
    static void members(V& v, F&& f) {
        f("vector", &v.vector.x, 3);
        f("matrix", &v.matrix.element[0][0], 9);
    }
    static void sample(cmath_xform3Linear& v) { v = {{10, 11, 12}, {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}}; }
    static Payload payload() { return join({frameds({1, 2, 3, 4, 5, 6, 7, 8, 9}), bares({10, 11, 12})}); }
};

// The one-dimensional vector: the angle's payload form under another tag.
template <>
struct Oracle<cmath_vect1> {
    static constexpr c_Int32 tag = 138;
    static constexpr const char* name = "cmath_vect1";
    static constexpr std::uint32_t recordLength = 20;  // the sample's record (docs/records.md)
    template <class V, class F>
    static void members(V& v, F&& f) { f("x", &v.x, 1); }
    static void sample(cmath_vect1& v) { v = {-3.75}; }
    static Payload payload() { return {bare(-3.75)}; }
};

// The 1x1 matrix: one framed double.
template <>
struct Oracle<cmath_matrix1> {
    static constexpr c_Int32 tag = 139;
    static constexpr const char* name = "cmath_matrix1";
    static constexpr std::uint32_t recordLength = 21;  // the sample's record (docs/records.md)
    template <class V, class F>
    static void members(V& v, F&& f) { f("element", &v.element[0][0], 1); }
    static void sample(cmath_matrix1& v) { v = {{{2.5}}}; }
    static Payload payload() { return {framed(2.5)}; }
};

// The one-dimensional linear transform: vector 7, matrix 2.5; the matrix
// first in the archive.
template <>
struct Oracle<cmath_xformLinear1> {
    static constexpr c_Int32 tag = 140;
    static constexpr const char* name = "cmath_xformLinear1";
    static constexpr std::uint32_t recordLength = 29;  // the sample's record (docs/records.md)
    template <class V, class F>
    static void members(V& v, F&& f) {
        f("vector", &v.vector.x, 1);
        f("matrix", &v.matrix.element[0][0], 1);
    }
    static void sample(cmath_xformLinear1& v) { v = {{7}, {{{2.5}}}}; }
    static Payload payload() { return {framed(2.5), bare(7)}; }
};

// ---- the non-linear transforms ----------------------------------------------------------

// The service's own members: content that no load writes and no save reads.
template <class T>
void markServiceMembers(T& value, std::uint64_t mark) {
    value.leading = mark;
    for (int i = 0; i < 6; ++i) value.unarchived[i] = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(&value.unarchived[3], &mark, sizeof mark);
}

inline cmath_xformLinear linearFrom(double first) {
    return {{first, first + 1}, {{{first + 2, first + 3}, {first + 4, first + 5}}}};
}

// Perspective: linear 1..6 (bare), matrix3 7..15 row by row (framed).
template <>
struct Oracle<cmath_xformPerspective> {
    static constexpr c_Int32 tag = 193;
    static constexpr const char* name = "cmath_xformPerspective";
    static constexpr std::uint32_t recordLength = 142;  // the sample's record (docs/records.md)
    template <class V, class F>
    static void members(V& v, F&& f) {
        linearMembers(v.linear, f, "linear.vector", "linear.matrix");
        f("matrix3", &v.matrix3.element[0][0], 9);
    }
    static void sample(cmath_xformPerspective& v, std::uint64_t mark = 0xA1) {
        v.linear = linearFrom(1);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) v.matrix3.element[r][c] = 7 + 3 * r + c;
        markServiceMembers(v, mark);
    }
    static Payload payload() { return join({{byte(0)}, run(1, 6), frameds({7, 8, 9, 10, 11, 12, 13, 14, 15})}); }
    // Every archived value negated.
    static void target(cmath_xformPerspective& v) {
        v.linear = linearFrom(-106);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) v.matrix3.element[r][c] = -(7 + 3 * r + c);
        markServiceMembers(v, 0xB2);
    }
};

// Polynomial: linear 1..6, integer1 7, integer2 -8, count, numberList 0.5,
// 1.5, ... (count of them), integer3 9, integer4 10, integer5 -11, flag1 1,
// linear2 12..17, flag2 0, linear3 18..23; every double bare.
template <>
struct Oracle<cmath_xformPoly> {
    static constexpr c_Int32 tag = 196;
    static constexpr const char* name = "cmath_xformPoly";
    static constexpr c_Int32 sampleCount = 3;
    // The records of the sample and of a value of no elements (docs/records.md).
    static constexpr std::uint32_t recordLength = 213;
    static constexpr std::uint32_t emptyRecordLength = 213 - 24;
    static constexpr c_Int32 targetCount = 2;
    template <class V, class F>
    static void members(V& v, F&& f) {
        linearMembers(v.linear, f, "linear.vector", "linear.matrix");
        f("integer1", &v.integer1, 1);
        f("integer2", &v.integer2, 1);
        f("count", &v.count, 1);
        f("numberList", v.numberList, v.count > 0 ? static_cast<std::size_t>(v.count) : 0);
        f("integer3", &v.integer3, 1);
        f("integer4", &v.integer4, 1);
        f("integer5", &v.integer5, 1);
        f("flag1", &v.flag1, 1);
        linearMembers(v.linear2, f, "linear2.vector", "linear2.matrix");
        f("flag2", &v.flag2, 1);
        linearMembers(v.linear3, f, "linear3.vector", "linear3.matrix");
    }
    // v holds a list of v.count numbers.
    static void sample(cmath_xformPoly& v, std::uint64_t mark = 0xA1) {
        v.linear = linearFrom(1);
        v.integer1 = 7;
        v.integer2 = -8;
        for (c_Int32 i = 0; i < v.count; ++i) v.numberList[i] = 0.5 + i;
        v.integer3 = 9;
        v.integer4 = 10;
        v.integer5 = -11;
        v.flag1 = 1;
        v.linear2 = linearFrom(12);
        v.flag2 = 0;
        v.linear3 = linearFrom(18);
        markServiceMembers(v, mark);
    }
    static Payload payload(c_Int32 count = sampleCount) {
        const Payload head = join({{byte(0)}, run(1, 6), {int32(7), int32(-8)}});
        const Payload tail =
            join({{int32(9), int32(10), int32(-11), boolean(1)}, run(12, 6), {boolean(0)}, run(18, 6)});
        if (count == 3) return join({head, {int32(3)}, bares({0.5, 1.5, 2.5}), tail});
        if (count == 0) return join({head, {int32(0)}, tail});
        std::abort();  // worked out for these two counts only
    }
    // Two numbers, -0.5 and -1.5; every other member negative or odd.
    static void target(cmath_xformPoly& v) {
        v.linear = linearFrom(-106);
        v.integer1 = -107;
        v.integer2 = -108;
        v.numberList[0] = -0.5;
        v.numberList[1] = -1.5;
        v.integer3 = -109;
        v.integer4 = -110;
        v.integer5 = -111;
        v.flag1 = 7;
        v.linear2 = linearFrom(-112);
        v.flag2 = 8;
        v.linear3 = linearFrom(-118);
        markServiceMembers(v, 0xB2);
    }
};

// Polar: linear 101..106, numberK = K, flag1..flag4 = 1, 0, 1, 0. The archive
// order: linear, number5, number6, number1..number4, flag2, flag1,
// number7..number12, flag3, flag4.
template <>
struct Oracle<cmath_xformPolar> {
    static constexpr c_Int32 tag = 197;
    static constexpr const char* name = "cmath_xformPolar";
    static constexpr std::uint32_t recordLength = 173;  // the sample's record (docs/records.md)
    template <class V, class F>
    static void members(V& v, F&& f) {
        linearMembers(v.linear, f, "linear.vector", "linear.matrix");
        f("number1", &v.number1, 1);
        f("number2", &v.number2, 1);
        f("number3", &v.number3, 1);
        f("number4", &v.number4, 1);
        f("number5", &v.number5, 1);
        f("number6", &v.number6, 1);
        f("flag1", &v.flag1, 1);
        f("flag2", &v.flag2, 1);
        f("number7", &v.number7, 1);
        f("number8", &v.number8, 1);
        f("number9", &v.number9, 1);
        f("number10", &v.number10, 1);
        f("number11", &v.number11, 1);
        f("number12", &v.number12, 1);
        f("flag3", &v.flag3, 1);
        f("flag4", &v.flag4, 1);
    }
    static void numbers(cmath_xformPolar& v, double first, double step) {
        double* all[] = {&v.number1, &v.number2, &v.number3, &v.number4,  &v.number5,  &v.number6,
                         &v.number7, &v.number8, &v.number9, &v.number10, &v.number11, &v.number12};
        for (int i = 0; i < 12; ++i) *all[i] = first + step * i;
    }
    static void sample(cmath_xformPolar& v, std::uint64_t mark = 0xA1) {
        v.linear = linearFrom(101);
        numbers(v, 1, 1);
        v.flag1 = 1;
        v.flag2 = 0;
        v.flag3 = 1;
        v.flag4 = 0;
        markServiceMembers(v, mark);
    }
    static Payload payload() {
        return join({{byte(0)}, run(101, 6), bares({5, 6, 1, 2, 3, 4}), {boolean(0), boolean(1)}, run(7, 6),
                     {boolean(1), boolean(0)}});
    }
    static void target(cmath_xformPolar& v) {
        v.linear = linearFrom(-106);
        numbers(v, -100, -1);
        v.flag1 = 5;
        v.flag2 = 6;
        v.flag3 = 7;
        v.flag4 = 8;
        markServiceMembers(v, 0xB2);
    }
};

// Deformable, count N: linear 1..6, parameter 0.5, vectorList3[i] (31 + 2i,
// 32 + 2i), vectorList1 from 11, vectorList2 from 21, vectorList4 from 41 in
// the same way, flagList 1, 0, ..., numberList1 51 + i, numberList2 61 + i,
// inlineNumbers 71..82, matrix element (r, c) = 100 + 10 r + c for N + 3 rows,
// flag 1. Every double bare; the third vector list comes first in the archive.
template <>
struct Oracle<cmath_xformDeform> {
    static constexpr c_Int32 tag = 195;
    static constexpr const char* name = "cmath_xformDeform";
    static constexpr c_Int32 sampleCount = 2;
    // The records of the sample and of a value of no elements (docs/records.md).
    static constexpr std::uint32_t recordLength = 421;
    static constexpr std::uint32_t emptyRecordLength = 12 + 1 + 48 + 8 + 4 + 96 + 4;
    static constexpr c_Int32 targetCount = 1;
    template <class V, class F>
    static void members(V& v, F&& f) {
        const std::size_t n = v.count > 0 ? static_cast<std::size_t>(v.count) : 0;
        linearMembers(v.linear, f, "linear.vector", "linear.matrix");
        f("parameter", &v.parameter, 1);
        f("count", &v.count, 1);
        f("vectorList1", v.vectorList1, n);
        f("vectorList2", v.vectorList2, n);
        f("vectorList3", v.vectorList3, n);
        f("vectorList4", v.vectorList4, n);
        f("flagList", v.flagList, n);
        f("numberList1", v.numberList1, n);
        f("numberList2", v.numberList2, n);
        f("inlineNumbers", &v.inlineNumbers[0], 12);
        if (v.matrixRows == nullptr) {
            f("matrixRows (none)", static_cast<decltype(&v.parameter)>(nullptr), 0);
        } else {
            for (std::size_t r = 0; r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
                f("matrixRows", v.matrixRows[r], n);
            }
        }
        f("flag", &v.flag, 1);
    }
    // v holds lists and matrix storage for v.count.
    static void sample(cmath_xformDeform& v, std::uint64_t mark = 0xA1) {
        v.linear = linearFrom(1);
        v.parameter = 0.5;
        for (c_Int32 i = 0; i < v.count; ++i) {
            v.vectorList3[i] = {31.0 + 2 * i, 32.0 + 2 * i};
            v.vectorList1[i] = {11.0 + 2 * i, 12.0 + 2 * i};
            v.vectorList2[i] = {21.0 + 2 * i, 22.0 + 2 * i};
            v.vectorList4[i] = {41.0 + 2 * i, 42.0 + 2 * i};
            v.flagList[i] = i == 0 ? 1 : 0;
            v.numberList1[i] = 51.0 + i;
            v.numberList2[i] = 61.0 + i;
        }
        for (int i = 0; i < 12; ++i) v.inlineNumbers[i] = 71 + i;
        for (c_Int32 r = 0; r < v.count + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r)
            for (c_Int32 c = 0; c < v.count; ++c) v.matrixRows[r][c] = 100 + 10 * r + c;
        v.flag = 1;
        markServiceMembers(v, mark);
    }
    static Payload payload(c_Int32 count = sampleCount) {
        const Payload head = join({{byte(0)}, run(1, 6), {bare(0.5), int32(count)}});
        if (count == 2) {
            return join({head, bares({31, 32, 33, 34, 11, 12, 13, 14, 21, 22, 23, 24, 41, 42, 43, 44}),
                         {boolean(1), boolean(0)}, bares({51, 52, 61, 62}), run(71, 12),
                         bares({100, 101, 110, 111, 120, 121, 130, 131, 140, 141}), {boolean(1)}});
        }
        if (count == 0) return join({head, run(71, 12), {boolean(1)}});
        std::abort();  // worked out for these two counts only
    }
    // Count 1: vectorList3 (-31,-32), vectorList1 (-11,-12), vectorList2
    // (-21,-22), vectorList4 (-41,-42), flagList 9, numberList1 -51,
    // numberList2 -61, inlineNumbers -71..-82, matrix 4 rows of 1: -100, -110,
    // -120, -130, flag 0.
    static void target(cmath_xformDeform& v) {
        v.linear = linearFrom(-106);
        v.parameter = -0.25;
        v.vectorList3[0] = {-31, -32};
        v.vectorList1[0] = {-11, -12};
        v.vectorList2[0] = {-21, -22};
        v.vectorList4[0] = {-41, -42};
        v.flagList[0] = 9;
        v.numberList1[0] = -51;
        v.numberList2[0] = -61;
        for (int i = 0; i < 12; ++i) v.inlineNumbers[i] = -71 - i;
        for (int r = 0; r < 1 + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) v.matrixRows[r][0] = -100 - 10 * r;
        v.flag = 0;
        markServiceMembers(v, 0xB2);
    }
};

// ---- what the table gives every suite ----------------------------------------------------

// The types whose values hold lists of the non-linear transform service.
template <class T>
inline constexpr bool hasLists = std::is_same_v<T, cmath_xformPoly> || std::is_same_v<T, cmath_xformDeform>;
// The non-linear transforms: they begin with the service's members.
template <class T, class = void>
struct IsNonlinear : std::false_type {};
template <class T>
struct IsNonlinear<T, std::void_t<decltype(&T::unarchived)>> : std::true_type {};
template <class T>
inline constexpr bool isNonlinear = IsNonlinear<T>::value;

// A value's archived members as (name, bytes) in memory order.
struct Member {
    std::string name;
    Bytes bytes;
    bool operator==(const Member& other) const { return name == other.name && bytes == other.bytes; }
};
template <class T>
std::vector<Member> archivedMembers(const T& value) {
    std::vector<Member> out;
    Oracle<T>::members(value, [&](const char* name, const auto* data, std::size_t count) {
        Member member{name, Bytes(sizeof(*data) * count)};
        if (count != 0) std::memcpy(member.bytes.data(), data, member.bytes.size());
        out.push_back(std::move(member));
    });
    return out;
}

inline std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The one comparison of values: every archived member, by its bits (so -0.0
// is not 0.0 and a NaN is its payload), naming the first that differs.
template <class T>
testing::AssertionResult sameArchived(const T& actual, const T& expected) {
    const std::vector<Member> a = archivedMembers(actual);
    const std::vector<Member> e = archivedMembers(expected);
    for (std::size_t i = 0; i < a.size() && i < e.size(); ++i) {
        if (a[i] == e[i]) continue;
        return testing::AssertionFailure() << Oracle<T>::name << " member " << i << " (" << e[i].name
                                           << "): expected " << hex(e[i].bytes) << ", got " << a[i].name << " "
                                           << hex(a[i].bytes);
    }
    if (a.size() != e.size()) {
        return testing::AssertionFailure() << Oracle<T>::name << ": " << a.size() << " members, expected " << e.size();
    }
    return testing::AssertionSuccess();
}

// The members of the non-linear transform service are those of `before`.
template <class T>
testing::AssertionResult sameServiceMembers(const T& actual, const T& before) {
    if (actual.leading == before.leading && std::memcmp(actual.unarchived, before.unarchived, sizeof before.unarchived) == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the members of the non-linear transform service changed";
}

// Every type of a list that satisfies Keep, as ::testing::Types.
template <template <class> class Keep, class Kept, class List>
struct FilterTypes;
template <template <class> class Keep, class... Kept>
struct FilterTypes<Keep, zelarmt::TypeList<Kept...>, zelarmt::TypeList<>> {
    using type = testing::Types<Kept...>;
};
template <template <class> class Keep, class... Kept, class First, class... Rest>
struct FilterTypes<Keep, zelarmt::TypeList<Kept...>, zelarmt::TypeList<First, Rest...>> {
    using type = typename FilterTypes<Keep, std::conditional_t<Keep<First>::value, zelarmt::TypeList<Kept..., First>,
                                                                zelarmt::TypeList<Kept...>>,
                                      zelarmt::TypeList<Rest...>>::type;
};
template <class T>
struct Any : std::true_type {};
template <class T>
struct Nonlinear : std::bool_constant<isNonlinear<T>> {};
template <class T>
struct Linear : std::bool_constant<!isNonlinear<T>> {};
template <template <class> class Keep = Any>
using Types = typename FilterTypes<Keep, zelarmt::TypeList<>, zelarmt::AllTypes>::type;

// Names of typed tests: the type's name.
struct TypeNames {
    template <class T>
    static std::string GetName(int) {
        return Oracle<T>::name;
    }
};

}  // namespace samples

#endif
