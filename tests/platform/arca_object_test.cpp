// Archive objects on their own: the exact bytes of every encoding, worked out
// by hand from docs/encoding.md; bit-exact round trips; bounds checks at any
// read position; the 2 GiB limit of an object save.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform.hpp"
#include "zelarca.h"

namespace {

using platform_test::bitsOf;
using platform_test::Bytes;
using platform_test::bytesOf;
using platform_test::doubleFromBits;
using platform_test::LoadOver;
using platform_test::sameBytes;

// Every test starts from a freshly constructed object. When construct fails, the fatal assertion
// in SetUp makes GoogleTest skip the test body, but TearDown still runs.
class ObjectSave : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(carca_archiveObjectSave_construct(&object), 0); }
    void TearDown() override { EXPECT_EQ(carca_archiveObjectSave_destruct(&object), 0); }
    carca_archiveObjectSave object;
};

// ---- exact bytes ----------------------------------------------------------------

TEST_F(ObjectSave, ConstructMakesAnEmptyObject) {
    // A new object has no buffer at all: begin is null and capacity is 0, so the first push has to
    // obtain memory before it can write.
    EXPECT_EQ(object.vector.begin, nullptr);
    EXPECT_EQ(object.vector.size, 0);
    EXPECT_EQ(object.vector.capacity, 0);
}

TEST_F(ObjectSave, BareDoubleIsItsEightBitsLittleEndian) {
    struct Case {
        double value;
        Bytes bytes;
    };
    // 1.5 is 0x3FF8000000000000, so lowest byte first gives six zero bytes, then F8 and 3F. The
    // last row is a signalling NaN: its quiet bit is clear, and a push that handled the value
    // arithmetically instead of copying its bits could set that bit. Minus zero is there because
    // it compares equal to plus zero and differs only in the top byte, 0x80.
    const Case cases[] = {
        {1.5, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F}},
        {-2.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}},
        {0.1, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}},  // 0x3FB999999999999A
        {-0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
        {std::numeric_limits<double>::infinity(), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x7F}},
        {doubleFromBits(0x0000000000000001), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {doubleFromBits(0x7FF0000000000ABC), {0xBC, 0x0A, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x7F}},
    };
    for (const Case& c : cases) {
        // A separate object per case keeps the expected bytes to exactly eight; pushing into a
        // shared one would append each value after the previous ones.
        carca_archiveObjectSave one;
        carca_archiveObjectSave_construct(&one);
        ASSERT_EQ(carca_archiveObjectSave_pushBack_double(&one, &c.value), 0);
        EXPECT_TRUE(sameBytes(bytesOf(one), c.bytes)) << c.value;
        carca_archiveObjectSave_destruct(&one);
    }
}

TEST_F(ObjectSave, FramedDoubleIsTheMarkerThenTheBareForm) {
    const double value = 1.5;
    // byValue differs from pushBack by one leading byte, 0x44, so a framed double takes 9 bytes
    // where a bare one takes 8.
    ASSERT_EQ(carca_archiveObjectSave_byValue_double(&object, &value), 0);
    EXPECT_TRUE(sameBytes(bytesOf(object), {0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F}));
}

TEST_F(ObjectSave, Int32IsFourBytesTwosComplementLittleEndian) {
    // The mixed digits of 0x12345678 show the byte order, coming out as 78 56 34 12. -2 is
    // 0xFFFFFFFE and gives FE FF FF FF; the minimum is 0x80000000 and gives 00 00 00 80, with the
    // sign bit in the last byte.
    const c_Int32 values[] = {0x12345678, -2, std::numeric_limits<c_Int32>::min(), 0};
    for (const c_Int32& value : values) ASSERT_EQ(carca_archiveObjectSave_pushBack_c_Int32(&object, &value), 0);
    EXPECT_TRUE(sameBytes(bytesOf(object), {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF,  //
                                            0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(ObjectSave, BoolKeepsAllThirtyTwoBits) {
    // A save that reduced a c_Bool to 0 or 1 would pass on the first two values and fail on the
    // last two. 0x00010200 has to come out as 00 02 01 00, although its lowest byte is zero.
    const c_Bool values[] = {1, 0, static_cast<c_Bool>(0xFFFFFFFFu), 0x00010200};
    for (const c_Bool& value : values) ASSERT_EQ(carca_archiveObjectSave_pushBack_c_Bool(&object, &value), 0);
    EXPECT_TRUE(sameBytes(bytesOf(object), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                                            0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0x01, 0x00}));
}

TEST_F(ObjectSave, UInt8IsOneByte) {
    const c_UInt8 values[] = {0x00, 0xAB, 0xFF};
    for (const c_UInt8& value : values) ASSERT_EQ(carca_archiveObjectSave_pushBack_c_UInt8(&object, &value), 0);
    EXPECT_TRUE(sameBytes(bytesOf(object), {0x00, 0xAB, 0xFF}));
}

TEST_F(ObjectSave, PreambleIsTagZeroVersion) {
    // The argument order is not the byte order. The last argument is written first (133 is 0x85),
    // then four zero bytes, then the second argument, 1. The next call uses 0x01020304 and -1 so
    // that a swap of the two fields or of the bytes within them would show.
    ASSERT_EQ(carca_archiveObjectSave_writePreamble(&object, 1, 133), 0);
    ASSERT_EQ(carca_archiveObjectSave_writePreamble(&object, -1, 0x01020304), 0);
    EXPECT_TRUE(sameBytes(bytesOf(object), {0x85, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                                            0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ObjectSave, ValuesFollowEachOtherWithNothingBetween) {
    const c_UInt8 format = 0;
    const double x = 1.5;
    const c_Int32 n = 3;
    // The sizes add up to 1 + 9 + 4 = 14 bytes. The double's own bits begin at offset 2 and the
    // integer at offset 10, so neither is aligned and no padding may be added to make it so.
    ASSERT_EQ(carca_archiveObjectSave_pushBack_c_UInt8(&object, &format), 0);
    ASSERT_EQ(carca_archiveObjectSave_byValue_double(&object, &x), 0);
    ASSERT_EQ(carca_archiveObjectSave_pushBack_c_Int32(&object, &n), 0);
    EXPECT_TRUE(sameBytes(bytesOf(object), {0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  //
                                            0x03, 0x00, 0x00, 0x00}));
}

TEST_F(ObjectSave, NullArgumentsAreRefused) {
    const double x = 0;
    const c_Int32 i = 0;
    const c_UInt8 b = 0;
    // Both pointer positions are covered: a null object and a null value each give
    // carcaResultNullArgument.
    EXPECT_EQ(carca_archiveObjectSave_pushBack_double(nullptr, &x), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectSave_pushBack_double(&object, nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectSave_byValue_double(&object, nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectSave_pushBack_c_Int32(nullptr, &i), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectSave_pushBack_c_Bool(&object, nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectSave_pushBack_c_UInt8(nullptr, &b), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectSave_writePreamble(nullptr, 1, 1), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectSave_construct(nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectSave_destruct(nullptr), carcaResultNullArgument);
    // None of the refused calls may leave a trace. A framed push that wrote its marker before
    // checking the value pointer would leave the size at 1 here.
    EXPECT_EQ(object.vector.size, 0);
}

TEST_F(ObjectSave, ManyValuesGrowTheObjectAndKeepEveryByte) {
    for (c_Int32 i = 0; i < 100000; ++i) ASSERT_EQ(carca_archiveObjectSave_pushBack_c_Int32(&object, &i), 0);
    // 100000 values of 4 bytes each. The object began with capacity 0, so its buffer had to grow
    // while earlier values were already in it, and those have to survive each move.
    ASSERT_EQ(object.vector.size, 400000);
    LoadOver load(bytesOf(object));
    for (c_Int32 i = 0; i < 100000; ++i) {
        // Preset to -1, which is never stored, so a read that reports success without writing its
        // result is caught.
        c_Int32 value = -1;
        ASSERT_EQ(carca_archiveObjectLoad_popFront_c_Int32(&load.object, &value), 0);
        ASSERT_EQ(value, i);
    }
}

// ---- the 2 GiB limit, without 2 GiB -------------------------------------------------
// The object save claims a size near 2,147,483,647 over a small real buffer:
// each push that would pass the limit must be refused before it touches
// memory, and must leave the object as it was.

class NearTheLimit : public ::testing::Test {
protected:
    // Sets the fields directly instead of calling construct: begin points at the fixture's own 64
    // bytes while size and capacity claim far more. With the capacity already at the limit, the
    // refusal has to come from the size check and not from a failed attempt to grow. The buffer
    // belongs to the fixture, so this object is not passed to destruct.
    void claim(c_Int32 size) {
        std::memset(storage, 0xEE, sizeof storage);
        object.vector = cstd_vector8{storage, size, 2147483647};
    }
    // Checks the three fields and the whole 0xEE pattern. The ASSERT inside the loop leaves only
    // this helper, so a spoiled buffer is reported once and the caller goes on with its next case.
    void expectUnchanged(c_Int32 size) {
        EXPECT_EQ(object.vector.begin, storage);
        EXPECT_EQ(object.vector.size, size);
        EXPECT_EQ(object.vector.capacity, 2147483647);
        for (c_UInt8 byte : storage) ASSERT_EQ(byte, 0xEE);
    }
    c_UInt8 storage[64];
    carca_archiveObjectSave object;
};

TEST_F(NearTheLimit, EveryPushThatWouldPassTheLimitIsRefused) {
    const double x = 1.0;
    const c_Int32 i = 1;
    const c_Bool b = 1;
    const c_UInt8 u = 1;
    struct Case {
        const char* name;
        c_Int32 room;  // bytes left below the limit; one less than the push needs
        // The pushes take differently typed value pointers. Lambdas without captures convert to
        // this one function pointer type, which lets a single table drive all of them; each lambda
        // casts back to the type its value pointer was made from.
        c_Int32 (*push)(carca_archiveObjectSave*, const void*);
        const void* value;
    };
    const Case cases[] = {
        {"double", 7,
         [](carca_archiveObjectSave* o, const void* v) {
             return carca_archiveObjectSave_pushBack_double(o, static_cast<const double*>(v));
         },
         &x},
        {"framed double", 8,
         [](carca_archiveObjectSave* o, const void* v) {
             return carca_archiveObjectSave_byValue_double(o, static_cast<const double*>(v));
         },
         &x},
        {"c_Int32", 3,
         [](carca_archiveObjectSave* o, const void* v) {
             return carca_archiveObjectSave_pushBack_c_Int32(o, static_cast<const c_Int32*>(v));
         },
         &i},
        {"c_Bool", 3,
         [](carca_archiveObjectSave* o, const void* v) {
             return carca_archiveObjectSave_pushBack_c_Bool(o, static_cast<const c_Bool*>(v));
         },
         &b},
        {"c_UInt8", 0,
         [](carca_archiveObjectSave* o, const void* v) {
             return carca_archiveObjectSave_pushBack_c_UInt8(o, static_cast<const c_UInt8*>(v));
         },
         &u},
        {"preamble", 11,
         [](carca_archiveObjectSave* o, const void*) { return carca_archiveObjectSave_writePreamble(o, 1, 129); },
         nullptr},
    };
    for (const Case& c : cases) {
        // Tries each shortfall, from no room at all up to one byte too few. For the framed double
        // with room 8 the size is 2147483639, and adding 9 gives 2147483648, which no longer fits
        // a c_Int32. A check that added first in 32 bits could therefore overflow and miss the
        // limit.
        for (c_Int32 room = 0; room <= c.room; ++room) {
            const c_Int32 size = 2147483647 - room;
            // Claimed anew on each pass, so damage done by one push can't be blamed on the next.
            claim(size);
            EXPECT_EQ(c.push(&object, c.value), carcaResultObjectTooLarge) << c.name << ", room " << room;
            expectUnchanged(size);
        }
    }
}

// ---- round trips, bit for bit -----------------------------------------------------------

const std::uint64_t interestingDoubles[] = {
    0x0000000000000000,  // +0
    0x8000000000000000,  // -0
    0x7FF0000000000000,  // +inf
    0xFFF0000000000000,  // -inf
    0x7FF8000000000000,  // quiet NaN
    0x7FF0000000000001,  // signalling NaN, smallest payload
    0x7FF4000000000000,  // signalling NaN
    0xFFF8DEADBEEF0001,  // negative quiet NaN with a payload
    0x7FFFFFFFFFFFFFFF,  // NaN, every payload bit
    0x0000000000000001,  // smallest subnormal
    0x000FFFFFFFFFFFFF,  // largest subnormal
    0x8000000000000001,  // negative subnormal
    0x0010000000000000,  // smallest normal
    0x7FEFFFFFFFFFFFFF,  // largest finite
    0x3FF8000000000000,  // 1.5
    0xC00921FB54442D18,  // -pi
};

TEST(RoundTrip, BareAndFramedDoublesComeBackBitForBit) {
    carca_archiveObjectSave object;
    carca_archiveObjectSave_construct(&object);
    // Bare and framed forms alternate, 17 bytes per value, so a read that consumes the wrong
    // number of bytes also throws off everything after it. The 16 values make 272 bytes.
    for (std::uint64_t bits : interestingDoubles) {
        const double value = doubleFromBits(bits);
        ASSERT_EQ(carca_archiveObjectSave_pushBack_double(&object, &value), 0);
        ASSERT_EQ(carca_archiveObjectSave_byValue_double(&object, &value), 0);
    }
    LoadOver load(bytesOf(object));
    // The save is gone before the first read, so the load must not depend on the save's buffer.
    carca_archiveObjectSave_destruct(&object);
    for (std::uint64_t bits : interestingDoubles) {
        double bare = 0;
        double framed = 0;
        ASSERT_EQ(carca_archiveObjectLoad_popFront_double(&load.object, &bare), 0);
        ASSERT_EQ(carca_archiveObjectLoad_byValue_double(&load.object, &framed), 0);
        // The bits are compared, not the doubles: a NaN is unequal even to itself, and +0 equals
        // -0, so == would fail on good values and accept a lost sign.
        EXPECT_EQ(bitsOf(bare), bits) << std::hex << bits;
        EXPECT_EQ(bitsOf(framed), bits) << std::hex << bits;
    }
    // Equal positions show that the reads used up exactly what the pushes wrote, with nothing left
    // over.
    EXPECT_EQ(load.object.readPosition, load.object.size);
}

TEST(RoundTrip, IntegersBooleansAndBytesComeBackUnchanged) {
    const c_Int32 integers[] = {0, 1, -1, std::numeric_limits<c_Int32>::min(), std::numeric_limits<c_Int32>::max()};
    // Values other than 0 and 1 must survive as they are, including 2 and one with only the top
    // bit set.
    const c_Bool booleans[] = {0, 1, static_cast<c_Bool>(0xFFFFFFFFu), static_cast<c_Bool>(0x80000000u), 2};
    carca_archiveObjectSave object;
    carca_archiveObjectSave_construct(&object);
    for (const c_Int32& value : integers) ASSERT_EQ(carca_archiveObjectSave_pushBack_c_Int32(&object, &value), 0);
    for (const c_Bool& value : booleans) ASSERT_EQ(carca_archiveObjectSave_pushBack_c_Bool(&object, &value), 0);
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
    // end.
    for (int byte = 0; byte < 256; ++byte) {
        const c_UInt8 value = static_cast<c_UInt8>(byte);
        ASSERT_EQ(carca_archiveObjectSave_pushBack_c_UInt8(&object, &value), 0);
    }
    LoadOver load(bytesOf(object));
    carca_archiveObjectSave_destruct(&object);
    for (const c_Int32& expected : integers) {
        // 12345 is not among the expected values, so an output left unwritten cannot pass for a
        // correct read.
        c_Int32 value = 12345;
        ASSERT_EQ(carca_archiveObjectLoad_popFront_c_Int32(&load.object, &value), 0);
        EXPECT_EQ(value, expected);
    }
    for (const c_Bool& expected : booleans) {
        c_Bool value = 12345;
        ASSERT_EQ(carca_archiveObjectLoad_popFront_c_Bool(&load.object, &value), 0);
        EXPECT_EQ(value, expected);
    }
    for (int byte = 0; byte < 256; ++byte) {
        c_UInt8 value = 0;
        ASSERT_EQ(carca_archiveObjectLoad_popFront_c_UInt8(&load.object, &value), 0);
        EXPECT_EQ(value, byte);
    }
    EXPECT_EQ(load.object.readPosition, load.object.size);
}

TEST(RoundTrip, PreambleGivesBackVersionTagAndLength) {
    LoadOver load({0xC1, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x92, 0x02, 0x00, 0x00, 0x00});
    c_Int32 version = 0, tag = 0, length = 0;
    // The outputs are version, tag, length, while the bytes hold tag, length, version. C1 is 193,
    // the middle word is 0x92345678 and the last is 2.
    ASSERT_EQ(carca_archiveObjectLoad_readPreamble(&load.object, &version, &tag, &length), 0);
    EXPECT_EQ(tag, 193);
    EXPECT_EQ(version, 2);
    // The length has its top bit set, so as a c_Int32 it is negative. The cast compares it as the
    // unsigned 32-bit number that the four bytes spell.
    EXPECT_EQ(static_cast<std::uint32_t>(length), 0x92345678u);
    EXPECT_EQ(load.object.readPosition, 12u);
}

// ---- the framed double's marker ----------------------------------------------------------

TEST(FramedDouble, AMissingMarkerIsRefusedAndChangesNothing) {
    // The bare form of 1.5 read as a framed double: its first byte is not the marker.
    LoadOver load({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F, 0x00, 0x00});
    // The buffer holds ten bytes, more than the nine a framed double needs, so only the marker can
    // be the reason for refusal. -7.0 would show any write to the output.
    double value = -7.0;
    EXPECT_EQ(carca_archiveObjectLoad_byValue_double(&load.object, &value), carcaResultBadFramedDouble);
    EXPECT_EQ(value, -7.0);
    // The byte that failed the marker test is not consumed; the position stays where the caller
    // had it.
    EXPECT_EQ(load.object.readPosition, 0u);
    for (int marker = 0; marker < 256; ++marker) {
        // Leaves out the one valid marker, so the other 255 byte values are each tried in an
        // object of exactly nine bytes.
        if (marker == 0x44) continue;
        LoadOver other({static_cast<std::uint8_t>(marker), 0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
        ASSERT_EQ(carca_archiveObjectLoad_byValue_double(&other.object, &value), carcaResultBadFramedDouble) << marker;
        ASSERT_EQ(other.object.readPosition, 0u);
    }
    EXPECT_EQ(value, -7.0);
}

// ---- bounds, at any read position -----------------------------------------------------------

struct Reader {
    const char* name;
    // Bytes the read consumes on success, which is also the least that must remain for it to
    // succeed.
    std::uint64_t width;
    // The target is untyped so that all readers share one signature. It needs room for the widest
    // output, the preamble's three c_Int32, which take 12 bytes.
    c_Int32 (*read)(carca_archiveObjectLoad*, void*);
};

const Reader readers[] = {
    {"double", 8,
     [](carca_archiveObjectLoad* o, void* v) { return carca_archiveObjectLoad_popFront_double(o, static_cast<double*>(v)); }},
    {"framed double", 9,
     [](carca_archiveObjectLoad* o, void* v) { return carca_archiveObjectLoad_byValue_double(o, static_cast<double*>(v)); }},
    {"c_Int32", 4,
     [](carca_archiveObjectLoad* o, void* v) { return carca_archiveObjectLoad_popFront_c_Int32(o, static_cast<c_Int32*>(v)); }},
    {"c_Bool", 4,
     [](carca_archiveObjectLoad* o, void* v) { return carca_archiveObjectLoad_popFront_c_Bool(o, static_cast<c_Bool*>(v)); }},
    {"c_UInt8", 1,
     [](carca_archiveObjectLoad* o, void* v) { return carca_archiveObjectLoad_popFront_c_UInt8(o, static_cast<c_UInt8*>(v)); }},
    {"preamble", 12,
     [](carca_archiveObjectLoad* o, void* v) {
         // The three outputs land side by side, in argument order: version, tag, length. A
         // preamble read that stops halfway would therefore show as changed bytes in the target.
         auto* out = static_cast<c_Int32*>(v);
         return carca_archiveObjectLoad_readPreamble(o, &out[0], &out[1], &out[2]);
     }},
};

// An object of `size` bytes, each a framed-double marker so that the framed
// reader's only reason to fail is the bound.
Bytes markerBytes(std::size_t size) { return Bytes(size, 0x44); }

TEST(Bounds, EveryReadFitsOrFailsWithNothingChanged) {
    constexpr std::uint64_t size = 20;
    // The positions from size - 12 to size - 1 are each the last one at which some width still
    // fits. At 12, for example, 8 bytes remain: enough for a bare double, one short for a framed
    // one. The largest positions catch a check written as position + width <= size: the maximum
    // minus 11, plus 12, wraps round to 0 and would seem to fit.
    const std::uint64_t positions[] = {0,
                                       1,
                                       size - 12,
                                       size - 9,
                                       size - 8,
                                       size - 4,
                                       size - 1,
                                       size,
                                       size + 1,
                                       size + (std::uint64_t{1} << 32),
                                       std::uint64_t{1} << 63,
                                       std::numeric_limits<std::uint64_t>::max() - 11,
                                       std::numeric_limits<std::uint64_t>::max() - 3,
                                       std::numeric_limits<std::uint64_t>::max()};
    for (const Reader& reader : readers) {
        for (std::uint64_t position : positions) {
            LoadOver load(markerBytes(size));
            // Set directly, because no sequence of successful reads could bring the position past
            // the end.
            load.object.readPosition = position;
            unsigned char target[16];
            std::memset(target, 0x77, sizeof target);
            const c_Int32 result = reader.read(&load.object, target);
            // The order of the two tests matters. These are unsigned numbers, so at position 21
            // the subtraction 20 - 21 would wrap to a huge value and appear to leave plenty of
            // room; the first test keeps it from being evaluated.
            const bool fits = position <= size && size - position >= reader.width;
            if (fits) {
                EXPECT_GE(result, 0) << reader.name << " at " << position;
                EXPECT_EQ(load.object.readPosition, position + reader.width) << reader.name << " at " << position;
            } else {
                EXPECT_EQ(result, carcaResultReadPastEnd) << reader.name << " at " << position;
                EXPECT_EQ(load.object.readPosition, position) << reader.name << " at " << position;
                // A failed read must not write even the part that was available. At position 12
                // the preamble has 8 of its 12 bytes left, enough for two whole words, yet the
                // target has to keep its 0x77 fill.
                for (unsigned char byte : target) ASSERT_EQ(byte, 0x77) << reader.name << " at " << position;
            }
        }
    }
}

TEST(Bounds, AnEmptyObjectHasNothingToRead) {
    carca_archiveObjectLoad object;
    ASSERT_EQ(carca_archiveObjectLoad_construct(&object), 0);
    // Position and size are both 0, so even the one-byte read finds too little. The bound has to
    // be checked before bytes is used, since it is null here.
    EXPECT_EQ(object.size, 0u);
    EXPECT_EQ(object.bytes, nullptr);
    for (const Reader& reader : readers) {
        unsigned char target[16] = {};
        EXPECT_EQ(reader.read(&object, target), carcaResultReadPastEnd) << reader.name;
        EXPECT_EQ(object.readPosition, 0u);
    }
    EXPECT_EQ(carca_archiveObjectLoad_destruct(&object), 0);
}

TEST(Bounds, ReadsUpToTheLastByteSucceed) {
    LoadOver load({1, 2, 3, 4, 5, 6, 7, 8, 9});
    c_UInt8 byte = 0;
    // Position 8 is the last byte of nine. Reading it moves the position to 9, equal to the size,
    // where the next read is refused and byte keeps its earlier 9.
    load.object.readPosition = 8;
    ASSERT_EQ(carca_archiveObjectLoad_popFront_c_UInt8(&load.object, &byte), 0);
    EXPECT_EQ(byte, 9);
    EXPECT_EQ(load.object.readPosition, 9u);
    EXPECT_EQ(carca_archiveObjectLoad_popFront_c_UInt8(&load.object, &byte), carcaResultReadPastEnd);
    EXPECT_EQ(byte, 9);
    // Moving back to 1 leaves exactly the 8 bytes a double needs, at an odd offset. The bytes 02
    // to 09, lowest first, make 0x0908070605040302.
    load.object.readPosition = 1;
    double value = 0;
    ASSERT_EQ(carca_archiveObjectLoad_popFront_double(&load.object, &value), 0);
    EXPECT_EQ(bitsOf(value), 0x0908070605040302u);
}

TEST(Bounds, NullArgumentsAreRefused) {
    LoadOver load(markerBytes(16));
    double d = 0;
    c_Int32 i = 0;
    EXPECT_EQ(carca_archiveObjectLoad_popFront_double(nullptr, &d), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectLoad_popFront_double(&load.object, nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectLoad_byValue_double(&load.object, nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectLoad_popFront_c_Int32(&load.object, nullptr), carcaResultNullArgument);
    // The address of a c_Int32 is accepted here because c_Bool is the same type under another
    // name.
    EXPECT_EQ(carca_archiveObjectLoad_popFront_c_Bool(nullptr, &i), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectLoad_popFront_c_UInt8(&load.object, nullptr), carcaResultNullArgument);
    // Only the last output is null, yet the call must be refused as a whole: the position check at
    // the end would catch a reader that consumed fields before looking at all its pointers.
    EXPECT_EQ(carca_archiveObjectLoad_readPreamble(&load.object, &i, &i, nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectLoad_construct(nullptr), carcaResultNullArgument);
    EXPECT_EQ(carca_archiveObjectLoad_destruct(nullptr), carcaResultNullArgument);
    EXPECT_EQ(load.object.readPosition, 0u);
}

TEST(ObjectLoad, DestructTwiceIsFine) {
    LoadOver load(markerBytes(3));
    // Destruct puts bytes and size back to null and 0, the same state construct leaves, so the
    // object no longer refers to its old memory.
    EXPECT_EQ(carca_archiveObjectLoad_destruct(&load.object), 0);
    EXPECT_EQ(load.object.bytes, nullptr);
    EXPECT_EQ(load.object.size, 0u);
}

// ---- result names -------------------------------------------------------------------------------

TEST(ArcaResultName, EveryCodeIsNamedByItsIdentifier) {
    // Each code is paired with its own identifier as text. A new result code needs a row here,
    // because nothing in this test notices one that is missing.
    const std::pair<c_Int32, const char*> names[] = {
        {carcaResultReadPastEnd, "carcaResultReadPastEnd"},
        {carcaResultBadFramedDouble, "carcaResultBadFramedDouble"},
        {carcaResultObjectTooLarge, "carcaResultObjectTooLarge"},
        {carcaResultNoMoreObjects, "carcaResultNoMoreObjects"},
        {carcaResultIo, "carcaResultIo"},
        {carcaResultNotAnArchive, "carcaResultNotAnArchive"},
        {carcaResultUnsupportedVersion, "carcaResultUnsupportedVersion"},
        {carcaResultTruncated, "carcaResultTruncated"},
        {carcaResultChecksumMismatch, "carcaResultChecksumMismatch"},
        {carcaResultTrailingBytes, "carcaResultTrailingBytes"},
        {carcaResultOutOfMemory, "carcaResultOutOfMemory"},
        {carcaResultNotRegistered, "carcaResultNotRegistered"},
        {carcaResultRecordMismatch, "carcaResultRecordMismatch"},
        {carcaResultTooManyObjects, "carcaResultTooManyObjects"},
        {carcaResultNullArgument, "carcaResultNullArgument"},
        {carcaResultBadRegistration, "carcaResultBadRegistration"},
        {carcaResultBoundSave, "carcaResultBoundSave"},
        {carcaResultRegistrationFull, "carcaResultRegistrationFull"},
        {carcaResultNotRegularFile, "carcaResultNotRegularFile"},
        {carcaResultFileChanged, "carcaResultFileChanged"},
        {carcaResultNotSeekable, "carcaResultNotSeekable"},
    };
    // STREQ compares the characters, not the pointers, so it does not matter where the returned
    // string is stored.
    for (const auto& [code, name] : names) EXPECT_STREQ(carca_resultName(code), name) << code;
    // Success has no name, and neither do -100, -122 or a csys code: the function returns null for
    // them, so a caller that prints the name has to allow for that. Giving -100 or -122 to a new
    // named result would fail this test.
    EXPECT_EQ(carca_resultName(0), nullptr);
    EXPECT_EQ(carca_resultName(-100), nullptr);
    EXPECT_EQ(carca_resultName(-122), nullptr);
    EXPECT_EQ(carca_resultName(csysResultNegativeSize), nullptr);
}

}  // namespace
