/*
 * The minimal service stand-in that the call floor runs on: the archive
 * service's object and archive calls that the library makes, done in the
 * plainest way (append with one capacity check and a realloc to grow; read
 * with one bounds check), in a shared library of its own so that each call
 * crosses a library boundary as the library's calls into the platform do.
 * The encodings are those of docs/encoding.md, so its bytes can be compared
 * with the library's.
 */
#ifndef ZELARMT_BENCH_STANDIN_H
#define ZELARMT_BENCH_STANDIN_H

#include "zelarca.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct standin_archiveSave standin_archiveSave;
typedef struct standin_archiveLoad standin_archiveLoad;

c_Int32 standin_vector8_getSize(const cstd_vector8* vector, c_Int32* size);
c_Int32 standin_vector8_getBegin(cstd_vector8* vector, c_UInt8** begin);

c_Int32 standin_objectSave_construct(carca_archiveObjectSave* object);
c_Int32 standin_objectLoad_construct(carca_archiveObjectLoad* object);
c_Int32 standin_objectSave_destruct(void* object);
c_Int32 standin_objectLoad_destruct(void* object);

c_Int32 standin_writePreamble(carca_archiveObjectSave* object, c_Int32 version, c_Int32 tag);
c_Int32 standin_readPreamble(carca_archiveObjectLoad* object, c_Int32* version, c_Int32* tag, c_Int32* length);
c_Int32 standin_pushBack_double(carca_archiveObjectSave* object, const double* value);
c_Int32 standin_pushBack_c_Int32(carca_archiveObjectSave* object, const c_Int32* value);
c_Int32 standin_pushBack_c_Bool(carca_archiveObjectSave* object, const c_Bool* value);
c_Int32 standin_pushBack_c_UInt8(carca_archiveObjectSave* object, const c_UInt8* value);
c_Int32 standin_pushBackFramed_double(carca_archiveObjectSave* object, const double* value);
c_Int32 standin_popFront_double(carca_archiveObjectLoad* object, double* value);
c_Int32 standin_popFront_c_Int32(carca_archiveObjectLoad* object, c_Int32* value);
c_Int32 standin_popFront_c_Bool(carca_archiveObjectLoad* object, c_Bool* value);
c_Int32 standin_popFront_c_UInt8(carca_archiveObjectLoad* object, c_UInt8* value);
c_Int32 standin_popFrontFramed_double(carca_archiveObjectLoad* object, double* value);

c_Int32 standin_archiveSave_create(standin_archiveSave** archive);
void standin_archiveSave_destroy(standin_archiveSave* archive);
c_Int32 standin_archiveSave_appendObject(standin_archiveSave* archive, carca_archiveObjectSave* object);
/* Moves every object of the save into a new archive load, first one first. */
c_Int32 standin_archiveLoad_fromSave(standin_archiveSave* archive, standin_archiveLoad** load);
void standin_archiveLoad_destroy(standin_archiveLoad* archive);
c_Int32 standin_archiveLoad_popFrontObject(standin_archiveLoad* archive, carca_archiveObjectLoad* object);

/* The cleanup run with the system service's contract. */
c_Int32 standin_cleanupExecute(csys_cleanupEntry* entries, c_Int32* count, c_Int32* result, c_Int32 keep);

#ifdef __cplusplus
}
#endif

#endif
