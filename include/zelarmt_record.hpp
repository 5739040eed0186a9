/*
 * zelarmt_record.hpp: the record frame, written once (C++17 and later; included
 * by zelarmt.hpp). The library's nested saves write every record through it,
 * and zelarmt::saveRecord (zelarmt.hpp) a record of another version or with
 * bytes after its payload.
 *
 * A record is its 12-byte preamble (carca_archiveObjectSave_writePreamble:
 * tag, length, version), its payload, and any bytes after the payload that its
 * length covers; the length, counted from the record's first byte, is written
 * into the preamble once the rest is appended.
 */
#ifndef ZELARMT_RECORD_HPP
#define ZELARMT_RECORD_HPP

#include <cstdint>

#include "zelarmt.h"

namespace zelarmt {

/*
 * Appends a record to `object`: the preamble of `version` and `tag`, what
 * payload(object) appends (the payload, and any bytes after it), then the
 * length. Returns the first negative result, or that of the last call. After
 * a failure the object may hold a part of the record: the caller discards
 * the object.
 */
#if defined(__GNUC__)
#define ZELARMT_RECORD_INLINE inline __attribute__((always_inline))
#else
#define ZELARMT_RECORD_INLINE inline
#endif

/* Inlined into each caller, so that a type's save is one function with its payload in it. */
template <class Payload>
ZELARMT_RECORD_INLINE c_Int32 appendRecord(carca_archiveObjectSave* object, c_Int32 version, c_Int32 tag,
                                           Payload&& payload) {
    c_Int32 startSize = 0;
    c_Int32 result = cstd_vector8_getSize(&object->vector, &startSize);
    if (result < 0) return result;
    result = carca_archiveObjectSave_writePreamble(object, version, tag);
    if (result < 0) return result;
    result = payload(object);
    if (result < 0) return result;
    // The payload may have moved the bytes: their address is fetched only now.
    c_UInt8* begin = nullptr;
    result = cstd_vector8_getBegin(&object->vector, &begin);
    if (result < 0) return result;
    c_Int32 endSize = 0;
    result = cstd_vector8_getSize(&object->vector, &endSize);
    if (result < 0) return result;
    const std::uint32_t length = static_cast<std::uint32_t>(endSize) - static_cast<std::uint32_t>(startSize);
    c_UInt8* lengthBytes = begin + static_cast<std::uint32_t>(startSize) + CARCA_PREAMBLE_LENGTH_OFFSET;
    lengthBytes[0] = static_cast<c_UInt8>(length);
    lengthBytes[1] = static_cast<c_UInt8>(length >> 8);
    lengthBytes[2] = static_cast<c_UInt8>(length >> 16);
    lengthBytes[3] = static_cast<c_UInt8>(length >> 24);
    return result;
}

}  // namespace zelarmt

#undef ZELARMT_RECORD_INLINE

#endif
