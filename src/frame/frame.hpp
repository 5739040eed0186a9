// The four framed operations, written once for every value type: the nested
// save and load wrap a type's field operations into a record (preamble with
// version, tag and length, then the payload); the top-level save and load do
// the same inside an archive object of their own.
#ifndef ZELARMT_FRAME_FRAME_HPP
#define ZELARMT_FRAME_FRAME_HPP

#include <cstdint>

#include "types.hpp"
#include "zelarmt_record.hpp"

namespace zelarmt {

// Every exported function refuses a null handle or a null value before it
// calls any service, so before any byte is written or read.
template <class Handle, class Value>
bool hasNull(const Handle* handle, const Value* value) {
    return handle == nullptr || value == nullptr;
}

// The record as every nested save writes it (zelarmt_record.hpp): the
// preamble, the payload, then the length.
template <ArchivedType T>
c_Int32 saveRecord(carca_archiveObjectSave* object, const T& value) {
    return appendRecord(object, ZELARMT_RECORD_VERSION, Type<T>::tag,
                        [&value](carca_archiveObjectSave* into) { return writePayload(into, value); });
}

// On success the read position ends at the record's start plus its length,
// past payload bytes the field reader left unread. A length that does not
// cover the preamble, or that reaches past the object's end, is refused before
// the payload is read; one that does not cover what the payload reader
// consumed is refused after it. So a reader walking records is never sent
// backwards, nor past the object.
template <ArchivedType T>
c_Int32 loadRecord(carca_archiveObjectLoad* object, T& value) {
    const std::uint64_t recordStart = object->readPosition;
    c_Int32 version = 0;
    c_Int32 tag = 0;
    c_Int32 length = 0;
    c_Int32 result = carca_archiveObjectLoad_readPreamble(object, &version, &tag, &length);
    if (result < 0) return result;
    if (version == 0) return resultVersionZero;
    if (tag != Type<T>::tag) return resultWrongTag;
    const std::uint64_t recordEnd = recordStart + static_cast<std::uint32_t>(length);
    if (recordEnd < object->readPosition || recordEnd > object->size) return resultBadRecordLength;
    result = readPayload(object, value);
    if (result < 0) return result;
    if (recordEnd < object->readPosition) return resultBadRecordLength;
    object->readPosition = recordEnd;
    return result;
}

// Runs `body` on an archive object made in this call's own storage. The
// object's destructor is listed on the cleanup list as soon as the object
// exists, and the list is run on every path, also when it is empty; the result
// is what the run leaves.
template <class Object, class Body>
c_Int32 withLocalObject(c_Int32 (*construct)(Object*), csys_releaseFunction destruct, Body body) {
    csys_cleanupEntry cleanup[1] = {};
    c_Int32 cleanupCount = 0;
    Object object;
    c_Int32 result = construct(&object);
    if (result >= 0) {
        cleanup[0] = {0, csysCleanupKindArchiveObject, &object, destruct};
        cleanupCount = 1;
        result = body(&object);
    }
    csys_cleanupExecute_(cleanup, &cleanupCount, &result, -1);
    return result;
}

// ---- the six operations, as exported ------------------------------------------

template <ArchivedType T>
c_Int32 fieldSave(carca_archiveObjectSave* object, const T* value) {
    if (hasNull(object, value)) return resultNullArgument;
    return writePayload(object, *value);
}

template <ArchivedType T>
c_Int32 fieldLoad(carca_archiveObjectLoad* object, T* value) {
    if (hasNull(object, value)) return resultNullArgument;
    return readPayload(object, *value);
}

template <ArchivedType T>
c_Int32 nestedSave(carca_archiveObjectSave* object, const T* value) {
    if (hasNull(object, value)) return resultNullArgument;
    return saveRecord(object, *value);
}

template <ArchivedType T>
c_Int32 nestedLoad(carca_archiveObjectLoad* object, T* value) {
    if (hasNull(object, value)) return resultNullArgument;
    return loadRecord(object, *value);
}

// One record in a new archive object, appended to the archive only when whole.
template <ArchivedType T>
c_Int32 topLevelSave(carca_archiveSave* archive, const T* value) {
    if (hasNull(archive, value)) return resultNullArgument;
    return withLocalObject(&carca_archiveObjectSave_construct, &carca_archiveObjectSave_destruct,
                           [archive, value](carca_archiveObjectSave* object) {
                               c_Int32 result = saveRecord(object, *value);
                               if (result >= 0) result = carca_archiveSave_appendObject(archive, object);
                               return result;
                           });
}

// The first record of the next archive object; the rest of it is discarded.
template <ArchivedType T>
c_Int32 topLevelLoad(carca_archiveLoad* archive, T* value) {
    if (hasNull(archive, value)) return resultNullArgument;
    return withLocalObject(&carca_archiveObjectLoad_construct, &carca_archiveObjectLoad_destruct,
                           [archive, value](carca_archiveObjectLoad* object) {
                               c_Int32 result = carca_archiveLoad_popFrontArchiveObjectLoad(archive, object);
                               if (result >= 0) result = loadRecord(object, *value);
                               return result;
                           });
}

}  // namespace zelarmt

// A type's payload from its one description, serving both directions.
#define ZELARMT_PAYLOAD_WRITER(name)                                                                       \
    c_Int32 zelarmt::writePayload(carca_archiveObjectSave* object, const cmath_##name& value) {          \
        Writer io(object);                                                                                 \
        return visitPayload(io, value);                                                                    \
    }
#define ZELARMT_PAYLOAD_READER(name)                                                                       \
    c_Int32 zelarmt::readPayload(carca_archiveObjectLoad* object, cmath_##name& value) {                 \
        Reader io(object);                                                                                 \
        return visitPayload(io, value);                                                                    \
    }
#define ZELARMT_PAYLOAD(name)     \
    ZELARMT_PAYLOAD_WRITER(name) \
    ZELARMT_PAYLOAD_READER(name)

// The exported functions of a type, each a one-line forwarder. Their
// prototypes are written out in zelarmt.h; the build refuses a definition
// that has no matching declaration there.
#define ZELARMT_EXPORT_FIELD_OPERATIONS(name)                                                                   \
    extern "C" c_Int32 carca_archiveObjectSave_pushBack_cmath_##name(carca_archiveObjectSave* object,           \
                                                                     const cmath_##name* value) {               \
        return ::zelarmt::fieldSave(object, value);                                                             \
    }                                                                                                           \
    extern "C" c_Int32 carca_archiveObjectLoad_popFront_cmath_##name(carca_archiveObjectLoad* object,           \
                                                                     cmath_##name* value) {                     \
        return ::zelarmt::fieldLoad(object, value);                                                             \
    }

#define ZELARMT_EXPORT_FRAMED_OPERATIONS(name)                                                                  \
    extern "C" c_Int32 carca_archiveObjectSave_byValue_cmath_##name(carca_archiveObjectSave* object,            \
                                                                    const cmath_##name* value) {                \
        return ::zelarmt::nestedSave(object, value);                                                            \
    }                                                                                                           \
    extern "C" c_Int32 carca_archiveObjectLoad_byValue_cmath_##name(carca_archiveObjectLoad* object,            \
                                                                    cmath_##name* value) {                      \
        return ::zelarmt::nestedLoad(object, value);                                                            \
    }                                                                                                           \
    extern "C" c_Int32 carca_archiveSave_byValue_cmath_##name(carca_archiveSave* archive,                       \
                                                              const cmath_##name* value) {                      \
        return ::zelarmt::topLevelSave(archive, value);                                                         \
    }                                                                                                           \
    extern "C" c_Int32 carca_archiveLoad_byValue_cmath_##name(carca_archiveLoad* archive, cmath_##name* value) { \
        return ::zelarmt::topLevelLoad(archive, value);                                                         \
    }

// A type whose payload is its description alone: its payload and its six functions.
#define ZELARMT_EXPORT_OPERATIONS(name)            \
    ZELARMT_PAYLOAD(name)                          \
    ZELARMT_EXPORT_FIELD_OPERATIONS(name)          \
    ZELARMT_EXPORT_FRAMED_OPERATIONS(name)

#endif
