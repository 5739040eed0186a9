/*
 * zelarca: the archive service.
 *
 * An archive is a sequence of archive objects; an archive object is a run of
 * bytes holding primitive values in the encodings of this service
 * (docs/encoding.md). Archives are built in an archive save, written to a
 * file, and read back through an archive load. Every function returns a
 * 32-bit result code: negative on failure, zero or positive on success.
 *
 * Threads: the service keeps no state but the registration table, which is
 * guarded by a lock, so registrations and popFrontRegistered may run on any
 * threads at once. Archive saves, archive loads and archive objects are not
 * guarded: different ones may be used on different threads at once, but the
 * calls on one of them (and on an object load taken from one archive load,
 * which it no longer depends on) are serialised by the caller.
 */
#ifndef ZELARCA_H
#define ZELARCA_H

#include <stddef.h>
#include <stdint.h>

#include "zelsys.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Marks the functions of this service: exported from the service's own
 * build (which defines ZELARCA_BUILDING_LIBRARY), plain declarations for
 * everyone else. */
#if defined(ZELARCA_BUILDING_LIBRARY) && defined(__GNUC__)
#define ZELARCA_API __attribute__((visibility("default")))
#else
#define ZELARCA_API
#endif

/* Result codes of the archive service.
 * Each row: X(identifier, code, name, one-line text); the name is the identifier. */
#define ZELARCA_RESULTS(X) \
    X(carcaResultReadPastEnd, -101, "carcaResultReadPastEnd", "a read would pass the end of the archive object") \
    X(carcaResultBadFramedDouble, -102, "carcaResultBadFramedDouble", "a framed double lacks its marker") \
    X(carcaResultObjectTooLarge, -103, "carcaResultObjectTooLarge", "an archive object would pass 2,147,483,647 bytes") \
    X(carcaResultNoMoreObjects, -104, "carcaResultNoMoreObjects", "the archive load has no object left") \
    X(carcaResultIo, -105, "carcaResultIo", "the file could not be opened, read or written") \
    X(carcaResultNotAnArchive, -106, "carcaResultNotAnArchive", "the bytes do not start with the archive magic number") \
    X(carcaResultUnsupportedVersion, -107, "carcaResultUnsupportedVersion", "an archive format version this service does not read") \
    X(carcaResultTruncated, -108, "carcaResultTruncated", "the archive ends before its last object does") \
    X(carcaResultChecksumMismatch, -109, "carcaResultChecksumMismatch", "the archive header or an object's bytes do not match their checksum") \
    X(carcaResultTrailingBytes, -110, "carcaResultTrailingBytes", "bytes follow the last object") \
    X(carcaResultOutOfMemory, -111, "carcaResultOutOfMemory", "memory could not be had") \
    X(carcaResultNotRegistered, -112, "carcaResultNotRegistered", "no registration for the type tag") \
    X(carcaResultRecordMismatch, -113, "carcaResultRecordMismatch", "a record's version is 0 or its tag is not the one asked for") \
    X(carcaResultTooManyObjects, -114, "carcaResultTooManyObjects", "an archive would hold more than 2^32 - 1 objects") \
    X(carcaResultNullArgument, -115, "carcaResultNullArgument", "a required pointer was null") \
    X(carcaResultBadRegistration, -116, "carcaResultBadRegistration", "a registration's size is below the size of the value type") \
    X(carcaResultBoundSave, -117, "carcaResultBoundSave", "the operation does not suit a save bound to a file, or one already committed") \
    X(carcaResultRegistrationFull, -118, "carcaResultRegistrationFull", "the registration table holds no more new type tags") \
    X(carcaResultNotRegularFile, -119, "carcaResultNotRegularFile", "the path names a folder, FIFO, device or socket, not a regular file") \
    X(carcaResultFileChanged, -120, "carcaResultFileChanged", "the file was shortened or changed while it was read") \
    X(carcaResultNotSeekable, -121, "carcaResultNotSeekable", "a stream is read front to back and cannot go back to an object it has passed")

#define CARCA_RESULT_ENUMERATOR(identifier, code, name, text) identifier = (code),
enum { ZELARCA_RESULTS(CARCA_RESULT_ENUMERATOR) };
#undef CARCA_RESULT_ENUMERATOR

/* The name of a result code of this service, its identifier
 * ("carcaResultReadPastEnd", ...), or NULL for a code that is not one of them.
 *
 * After any carcaResultIo, errno holds the system's reason (ENOENT, EACCES,
 * ENOSPC, ...), kept across the cleanup that followed the failure; no other
 * result says anything of errno. */
ZELARCA_API const char* carca_resultName(c_Int32 result);

/* An archive save: the archive being built. Opaque. */
typedef struct carca_archiveSave carca_archiveSave;
/* An archive load: an archive being read, object by object. Opaque. */
typedef struct carca_archiveLoad carca_archiveLoad;

/* An object save: one archive object being written, a growable byte vector. */
typedef struct carca_archiveObjectSave {
    cstd_vector8 vector;
} carca_archiveObjectSave;

/* An object load: one archive object being read. Its second 64-bit member is
 * the read position, which callers may read and set directly; every read is
 * checked against `size`, whatever the position holds. */
typedef struct carca_archiveObjectLoad {
    uint64_t size;          /* bytes in the object */
    uint64_t readPosition;  /* index of the next byte to read */
    c_UInt8* bytes;         /* owned by the object load */
} carca_archiveObjectLoad;

/* ---- archive objects ---------------------------------------------------- */

/* Makes an empty object save in caller-owned storage. */
ZELARCA_API c_Int32 carca_archiveObjectSave_construct(carca_archiveObjectSave* object);
/* Makes an empty object load in caller-owned storage. */
ZELARCA_API c_Int32 carca_archiveObjectLoad_construct(carca_archiveObjectLoad* object);
/* Release functions for a cleanup entry of kind 50: `object` is the address of
 * an object save, or of an object load. They release the object's bytes. */
ZELARCA_API c_Int32 carca_archiveObjectSave_destruct(void* object);
ZELARCA_API c_Int32 carca_archiveObjectLoad_destruct(void* object);

/* Adds the object's bytes to the archive as its last archive object: copied
 * into the archive's one block of objects, or, for a save bound to a file,
 * written out. The object save is left empty (no block); its block is kept
 * for the next object save that needs one on this thread, so that saving one
 * object after another costs no allocation per object. The same holds for an
 * object load's block when it is destroyed. */
ZELARCA_API c_Int32 carca_archiveSave_appendObject(carca_archiveSave* archive, carca_archiveObjectSave* object);
/* Adds `count` bytes, as they are, to the archive as its last archive
 * object, as carca_archiveSave_appendObject adds an object save's: framed
 * and checksummed once, copied into the archive's block or, for a save bound
 * to a file, written out; the bytes stay the caller's and are only read, so
 * that an object already held (an object load's bytes) is saved without a
 * copy of its own. count 0 appends an empty object (`bytes` may then be
 * NULL). carcaResultObjectTooLarge past 2,147,483,647 bytes, and the
 * failures of appendObject; a failure appends nothing. */
ZELARCA_API c_Int32 carca_archiveSave_appendBytes(carca_archiveSave* archive, const c_UInt8* bytes, uint64_t count);

/* Moves the next archive object of the archive into `object`, replacing what
 * it held, with the read position on its first byte; the object load owns
 * its bytes, whatever becomes of the archive load. carcaResultNoMoreObjects
 * when the archive has none left, carcaResultFileChanged when the archive's
 * file no longer holds the object that was checked at opening,
 * carcaResultOutOfMemory or carcaResultIo (errno set); after any failure
 * `object` and the archive load are unchanged. */
ZELARCA_API c_Int32 carca_archiveLoad_popFrontArchiveObjectLoad(carca_archiveLoad* archive, carca_archiveObjectLoad* object);

/* ---- records and primitive values ---------------------------------------- */

/* The record preamble's layout, named once for every writer and reader of
 * records: 12 bytes, of which bytes 4 to 7 hold the record length, unsigned
 * 32-bit little-endian, counted from the record's first byte to the end of
 * its payload. */
#define CARCA_PREAMBLE_SIZE 12
#define CARCA_PREAMBLE_LENGTH_OFFSET 4

/* Appends a record preamble: 12 bytes, the type tag in bytes 0 to 3, zero in
 * bytes 4 to 7 (left to the caller for the record length), the version in
 * bytes 8 to 11, each unsigned little-endian. */
ZELARCA_API c_Int32 carca_archiveObjectSave_writePreamble(carca_archiveObjectSave* object, c_Int32 version, c_Int32 tag);
/* Reads a preamble at the read position and moves past it. Bytes 4 to 7 come
 * back in *length as an unsigned little-endian number. */
ZELARCA_API c_Int32 carca_archiveObjectLoad_readPreamble(carca_archiveObjectLoad* object, c_Int32* version, c_Int32* tag,
                                                         c_Int32* length);

/* Appends a value at the end of the object save. A failure (the object would
 * pass 2,147,483,647 bytes, or memory ran out) appends nothing. */
ZELARCA_API c_Int32 carca_archiveObjectSave_pushBack_double(carca_archiveObjectSave* object, const double* value);
ZELARCA_API c_Int32 carca_archiveObjectSave_pushBack_c_Int32(carca_archiveObjectSave* object, const c_Int32* value);
ZELARCA_API c_Int32 carca_archiveObjectSave_pushBack_c_Bool(carca_archiveObjectSave* object, const c_Bool* value);
ZELARCA_API c_Int32 carca_archiveObjectSave_pushBack_c_UInt8(carca_archiveObjectSave* object, const c_UInt8* value);
/* Appends `count` bytes as they are (count 0 appends nothing; `bytes` may
 * then be NULL). Fails like any append (carcaResultObjectTooLarge,
 * carcaResultOutOfMemory) and then appends nothing. */
ZELARCA_API c_Int32 carca_archiveObjectSave_pushBack_bytes(carca_archiveObjectSave* object, const c_UInt8* bytes,
                                               uint64_t count);
/* The framed double: a marker byte, then the eight bytes of the bare form. */
ZELARCA_API c_Int32 carca_archiveObjectSave_byValue_double(carca_archiveObjectSave* object, const double* value);

/* Reads a value at the read position into *value and moves past it. A
 * failure changes neither the read position nor *value. */
ZELARCA_API c_Int32 carca_archiveObjectLoad_popFront_double(carca_archiveObjectLoad* object, double* value);
ZELARCA_API c_Int32 carca_archiveObjectLoad_popFront_c_Int32(carca_archiveObjectLoad* object, c_Int32* value);
ZELARCA_API c_Int32 carca_archiveObjectLoad_popFront_c_Bool(carca_archiveObjectLoad* object, c_Bool* value);
ZELARCA_API c_Int32 carca_archiveObjectLoad_popFront_c_UInt8(carca_archiveObjectLoad* object, c_UInt8* value);
ZELARCA_API c_Int32 carca_archiveObjectLoad_byValue_double(carca_archiveObjectLoad* object, double* value);

/* ---- registration -------------------------------------------------------- */

/*
 * A registered type is built by the archive service itself: storage of the
 * registered size, the constructor, then the field reader. The family
 * registers the perspective transform, and the function types name it, so
 * that every registered function is called through exactly its own type.
 */
struct cmath_xformPerspective;
typedef c_Int32 (*carca_registeredConstructor)(struct cmath_xformPerspective* storage);
typedef c_Int32 (*carca_registeredFieldReader)(carca_archiveObjectLoad* object, struct cmath_xformPerspective* value);
typedef c_Int32 (*carca_registeredDestructor)(struct cmath_xformPerspective* value);

/* Records a registration for `tag`; a later one for the same tag replaces it
 * (and drops its destructor). Refuses null functions
 * (carcaResultNullArgument), sizes below the size of the value type
 * (carcaResultBadRegistration) and a new tag once 64 tags are registered
 * (carcaResultRegistrationFull; the tags registered stay as they are). */
ZELARCA_API c_Int32 carca_install_archiveAllocatorAndConstructorFromFunctions(c_Int32 tag, carca_registeredConstructor construct,
                                                                               carca_registeredFieldReader read, c_Int32 size);
/* Gives the registration for `tag` a destructor, run on a constructed value
 * before its storage is freed: by carca_registeredValue_release, and by
 * carca_archiveLoad_popFrontRegistered when the read after a successful
 * construction fails. NULL removes it. carcaResultNotRegistered when `tag`
 * has no registration. A type whose values hold no storage of their own
 * needs none. */
ZELARCA_API c_Int32 carca_install_archiveDestructorFromFunction(c_Int32 tag, carca_registeredDestructor destroy);

/*
 * Takes the next archive object and builds a value of the registered type
 * `tag` from its first record: the record's version must not be 0 and its
 * tag must be `tag` (else carcaResultRecordMismatch). On success *value holds
 * a new value, to be released with carca_registeredValue_release; after a
 * failure *value is null and nothing is left to release: a value that was
 * constructed went through its destructor, and the object was released.
 */
ZELARCA_API c_Int32 carca_archiveLoad_popFrontRegistered(carca_archiveLoad* archive, c_Int32 tag,
                                                        struct cmath_xformPerspective** value);
/* Releases a value made by carca_archiveLoad_popFrontRegistered, through its
 * destructor when it has one; NULL is accepted. */
ZELARCA_API void carca_registeredValue_release(struct cmath_xformPerspective* value);

/* ---- archives ------------------------------------------------------------ */

/* A new, empty archive save into *archive. */
ZELARCA_API c_Int32 carca_archiveSave_create(carca_archiveSave** archive);
/* Releases an archive save; NULL is accepted. */
ZELARCA_API void carca_archiveSave_destroy(carca_archiveSave* archive);
/* The number of archive objects appended so far. */
ZELARCA_API c_Int32 carca_archiveSave_objectCount(const carca_archiveSave* archive, uint32_t* count);
/*
 * Writes the archive to `path` so that `path` holds either its old content or
 * the whole new archive, never a part. A symbolic link at `path` is followed
 * and the file it names is replaced. A target that exists and is not a
 * regular file (a folder, FIFO, device, socket), or a path ending in `/`, is
 * refused with carcaResultNotRegularFile before anything is written. The
 * bytes go to a temporary file in the target's folder, unnamed where the
 * file system allows it, which is synced and put in place: linked straight
 * to a target name that does not exist, else given a `.zelarca-XXXXXX` name
 * and renamed over the target at once; then the folder is synced. A process
 * killed while writing leaves nothing behind, except one killed in the
 * instant between that link and the rename, which leaves the complete
 * `.zelarca-XXXXXX` file (docs/encoding.md); without unnamed files, a
 * `.zelarca-XXXXXX` file of mode 0600 is written and may be left. The new
 * file has the old target's permission bits when the process owns it, never
 * its set-user-ID, set-group-ID or sticky bits; otherwise those of any new
 * file (0666 less the umask). It has the old target's group where the system
 * lets the process set it; else the writer's group, without the group bits
 * of a copied mode. The archive save is unchanged and can be written again.
 */
ZELARCA_API c_Int32 carca_archiveSave_writeFile(const carca_archiveSave* archive, const char* path);
/*
 * A new archive save bound to `path`, checked and prepared as writeFile
 * does: every object appended to it is written to the temporary file as it
 * comes (the object save is left empty), so that memory does not grow with
 * the archive, and carca_archiveSave_commitFile sets the header's object
 * count and puts the whole archive at `path`. Until then nothing at `path`
 * changes; destroying the save without a commit leaves `path` as it was. A
 * write that fails fails the append that made it, and every later append and
 * the commit with the same code. A bound save cannot be written with
 * writeFile or toBuffer (carcaResultBoundSave). After a failure *archive is
 * null.
 */
ZELARCA_API c_Int32 carca_archiveSave_createFile(const char* path, carca_archiveSave** archive);
/* Finishes a save made by carca_archiveSave_createFile and puts the archive at
 * its path. After the commit, success or failure, the save takes no more
 * objects; it is still released with carca_archiveSave_destroy. */
ZELARCA_API c_Int32 carca_archiveSave_commitFile(carca_archiveSave* archive);
/* The archive file's bytes into a new block of the system service: *bytes
 * (release with csys_memory_free_internal(bytes)) and *size. */
ZELARCA_API c_Int32 carca_archiveSave_toBuffer(const carca_archiveSave* archive, void* bytes, uint64_t* size);

/*
 * Opens the archive file at `path`, which must be a regular file (else
 * carcaResultNotRegularFile, found without opening a FIFO or a device). The
 * file is read in pieces of a bounded size, never whole, and checked
 * throughout (the header first, then every object's length and checksum,
 * nothing after the last object) before *archive is set; after a failure
 * *archive is null. Every object taken is byte for byte one that was checked
 * at opening: the objects are read again when they are taken, a run of whole
 * frames of at most 1 MiB (or one larger object) at a time, and the run's
 * checksums must give the digest it had at opening (24 bytes kept per run);
 * a file shortened or rewritten since gives carcaResultFileChanged and leaves
 * the object load unchanged. A file moved over the path after opening is not
 * read: the archive load reads the file it opened. Files
 * of any size are read (offsets are 64-bit); an object holds at most
 * 2,147,483,647 bytes and an archive at most 2^32 - 1 objects.
 */
ZELARCA_API c_Int32 carca_archiveLoad_openFile(const char* path, carca_archiveLoad** archive);
/* The same for an archive file's bytes in memory; the bytes are copied. */
ZELARCA_API c_Int32 carca_archiveLoad_openBuffer(const void* bytes, uint64_t size, carca_archiveLoad** archive);
/* Checks an archive file's bytes as carca_archiveLoad_openBuffer does and
 * tells where the first problem lies: the result code that opening would
 * give, the index of the object at fault (the object count for a problem
 * after the last object, 0 for the file header) and the byte offset in the
 * file where the problem was found. */
ZELARCA_API c_Int32 carca_archive_diagnose(const void* bytes, uint64_t size, uint32_t* objectIndex, uint64_t* offset);
/*
 * The checks of carca_archive_diagnose, made on the file at `path` through
 * the same bounded window as carca_archiveLoad_openFile: memory does not grow
 * with the file, and a header that already tells the file is no archive ends
 * the reading after its 24 bytes. Returns the code that opening the file
 * would give: 0 for a sound archive, with *objectIndex the object count and
 * *offset the file size; carcaResultNotRegularFile and carcaResultIo (errno
 * set) as openFile gives them, with *objectIndex and *offset 0.
 */
ZELARCA_API c_Int32 carca_archive_diagnoseFile(const char* path, uint32_t* objectIndex, uint64_t* offset);
/*
 * Opens an archive read as a stream from the open descriptor `fd` (standard
 * input, a pipe, a FIFO, a socket, or any file read front to back), the
 * load's one reader (carca_archiveLoad_openReader) reading the descriptor. The
 * header is read and checked at once (its 24 bytes, no more, so that
 * `/dev/zero` is refused as carcaResultNotAnArchive after 24 bytes); the
 * rest is read through a buffer of the load's own (1 MiB), so that the
 * descriptor may be read past the object taken, and past the archive's
 * end; each object's length and checksum are checked when it is taken, so
 * that at most one object is held beside the buffer. The descriptor is not
 * closed by the service, and is read from the calling thread (a read that
 * was interrupted is made again; a short read is not an end). A take past
 * the header's count gives carcaResultNoMoreObjects when the stream ends
 * there, carcaResultTrailingBytes when it does not; a stream that ends inside
 * a frame gives carcaResultTruncated, a frame whose length passes the limit
 * carcaResultObjectTooLarge, one whose bytes do not match its checksum
 * carcaResultChecksumMismatch. Such a failure leaves the object load
 * unchanged and stays: every later take gives it again, and
 * carca_archiveLoad_nextObjectOffset then gives the offset of the frame at
 * fault (for trailing bytes, the first byte after the last object), as
 * carca_archive_diagnose does. A claimed length is never allocated before its
 * bytes have arrived: the object's block grows with what is read. After a
 * failed open *archive is null.
 */
ZELARCA_API c_Int32 carca_archiveLoad_openStream(int fd, carca_archiveLoad** archive);
/*
 * A reader of a stream, called by the archive load with the `context` it was
 * opened with: puts at most `most` bytes (at least 1) at `out` and their
 * number in *got, 0 only at the stream's end, and returns 0; or returns a
 * negative result code (carcaResultIo with errno set, or any code of the
 * caller's), which the load gives back as the take's failure, and keeps. A
 * short read is not an end: the load asks again where it needs more. A
 * reader never throws (in C++, an exception is caught inside it and kept
 * with the context).
 */
typedef c_Int32 (*carca_streamRead)(void* context, void* out, uint64_t most, uint64_t* got);
/*
 * Opens an archive read as a stream through `read`, as
 * carca_archiveLoad_openStream reads a descriptor (which is one such reader):
 * the header at once, then each object's frame when it is taken, through the
 * load's buffer of 1 MiB, so that memory stays bounded whatever the stream
 * holds or claims. The reader is called from the thread that opens or takes,
 * and never after carca_archiveLoad_destroy. carcaResultNullArgument for a
 * null `read`; after a failed open *archive is null.
 */
ZELARCA_API c_Int32 carca_archiveLoad_openReader(carca_streamRead read, void* context, carca_archiveLoad** archive);
/*
 * Moves the archive load so that the next take hands out the object at
 * `index` (the object count: the end, where a take gives
 * carcaResultNoMoreObjects). A buffer or a file moves there without reading
 * the objects between, forward or back: a buffer hops over the frames'
 * lengths, from the nearest of every 256th frame its seeks have passed (8
 * bytes kept per 256 objects); a file goes to the run of frames holding the object (the first
 * object of a run costs no read, any other one read of that run, which must
 * give the digest it had at opening, else carcaResultFileChanged), so that
 * what a take hands out is still byte for byte what was checked at opening.
 * A stream moves forward by taking the objects between, each checked as a
 * take checks it (a failure there stays, as a take's does), and refuses to
 * go back with carcaResultNotSeekable. An index past the count gives
 * carcaResultNoMoreObjects. Any failure leaves the load where it was, but
 * for a stream's failure while skipping, which leaves it at the object at
 * fault; a stream's failure that stays is given again.
 */
ZELARCA_API c_Int32 carca_archiveLoad_seekObject(carca_archiveLoad* archive, uint32_t index);
/* Releases an archive load; NULL is accepted. */
ZELARCA_API void carca_archiveLoad_destroy(carca_archiveLoad* archive);
/* The number of archive objects not yet taken out. */
ZELARCA_API c_Int32 carca_archiveLoad_remainingObjects(const carca_archiveLoad* archive, uint32_t* count);
/* The byte offset in the archive file of the next object's bytes (the file
 * size once no object is left; for a stream, the offset of the frame at fault
 * after a failed take). */
ZELARCA_API c_Int32 carca_archiveLoad_nextObjectOffset(const carca_archiveLoad* archive, uint64_t* offset);

/*
 * Runs of objects, for readers that check and walk objects on several
 * threads: the archive load hands out whole frames a run at a time, found in
 * one pass over their headers (each length checked, no checksum), and the
 * thread that holds the run checks each object's checksum as it takes it. A
 * run holds the frames that its block of 256 KiB holds whole, back to back,
 * or one larger frame alone; its block is reused from run to run, and a
 * block grown for a large frame is given back at the next run of small ones.
 * A run is used by one thread at a time, and depends on no archive load.
 */
typedef struct carca_archiveRun carca_archiveRun;
/* A new, empty run into *run; after a failure *run is null. */
ZELARCA_API c_Int32 carca_archiveRun_create(carca_archiveRun** run);
/* Releases a run; NULL is accepted. */
ZELARCA_API void carca_archiveRun_destroy(carca_archiveRun* run);
/*
 * Moves the next run of objects of the archive into `run`, replacing what it
 * held: at least one object, each frame's length found to fit. The archive
 * load passes them as if each had been taken with
 * carca_archiveLoad_popFrontArchiveObjectLoad. A stream is read straight into
 * the run's block, so that its bytes are copied by no one. The results are
 * those of carca_archiveLoad_popFrontArchiveObjectLoad for the run's first
 * frame, except carcaResultChecksumMismatch, which the run's take gives: a
 * frame at fault after the first ends the run before it, and the next call
 * gives its failure. After a failure `run` is empty and the archive load is
 * as it was (a failure of a stream stays, as for the take of one object).
 */
ZELARCA_API c_Int32 carca_archiveLoad_popFrontRun(carca_archiveLoad* archive, carca_archiveRun* run);
/*
 * The run's next object, checked against its checksum: *object points to an
 * object load that the run owns (read it with the functions above, set its
 * read position; never take into it, destroy it, or use it after the next
 * call on the run), *objectIndex is its index in the archive and *offset the
 * byte offset of its bytes in the file. carcaResultNoMoreObjects past the
 * run's last object; carcaResultChecksumMismatch for an object whose bytes do
 * not match, with *objectIndex its index and *offset the offset of its frame,
 * as carca_archive_diagnose tells them; that failure stays.
 */
ZELARCA_API c_Int32 carca_archiveRun_popFrontObject(carca_archiveRun* run, carca_archiveObjectLoad** object,
                                                     uint32_t* objectIndex, uint64_t* offset);

/* ---- recovery ------------------------------------------------------------ */

/*
 * Recovery of what is sound in a damaged archive file: its sound objects in
 * file order, each with what was lost before it. A frame is sound when its
 * length fits in the file and its checksum matches with the index the object
 * would have. After a frame that does not hold, the scan first tries the
 * frame that its length points to (the case of damaged object bytes), then
 * searches forward for positions whose frames chain (each length landing on
 * the next frame, for a few frames or to the file's end), reading 12 bytes a
 * frame, and hashes only those: with the index that the header's count and
 * the chain to the file's end give, else with the indices the bytes skipped
 * can account for. Indices handed out strictly increase; another archive's
 * bytes met on the way (its sound header, then its frames) are passed over.
 * A damaged or missing header, a wrong object count (a bound save killed
 * before its commit leaves 0), a file cut short, inserted or deleted bytes
 * and trailing bytes are all scanned past. Memory is bounded by a constant
 * plus the largest object; the file is read through the bounded window of
 * carca_archiveLoad_openFile, and the hashing and reads of the search are
 * bounded by a small multiple of the file's size (docs/encoding.md,
 * "Recovery").
 */
typedef struct carca_archiveRecovery carca_archiveRecovery;
typedef struct carca_recoveredObject {
    uint32_t objectIndex;  /* the object's index in the damaged archive (the one its checksum holds) */
    uint64_t frameOffset;  /* file offset of its frame */
    uint64_t lostStart;    /* bytes [lostStart, lostEnd) before this frame belong to no sound frame; */
    uint64_t lostEnd;      /*   equal when nothing was lost before it */
    uint32_t lostObjects;  /* indices skipped before this object (objects lost whole) */
} carca_recoveredObject;
/* Opens the file at `path` for recovery (a regular file, as for
 * carca_archiveLoad_openFile) and reads its header. Only a file that cannot
 * be opened fails (carcaResultNotRegularFile, carcaResultIo with errno,
 * carcaResultOutOfMemory); after a failure *recovery is null. */
ZELARCA_API c_Int32 carca_archiveRecovery_openFile(const char* path, carca_archiveRecovery** recovery);
/* The next sound object into `object` (as carca_archiveLoad_popFrontArchiveObjectLoad
 * gives it) and its place in *found. carcaResultNoMoreObjects at the end,
 * with *found telling what was lost after the last sound object: objectIndex
 * is the header's count when the header was sound and no sound object passed
 * it, else the next index; frameOffset the file size. A read that fails gives
 * carcaResultIo (errno set) or carcaResultFileChanged, and leaves `object`
 * and the recovery as they were. */
ZELARCA_API c_Int32 carca_archiveRecovery_next(carca_archiveRecovery* recovery, carca_archiveObjectLoad* object,
                                   carca_recoveredObject* found);
/* Whether the span lost before the object that the last
 * carca_archiveRecovery_next handed out (or, after carcaResultNoMoreObjects,
 * the span after the last sound object) held a reading that was set aside
 * (1) or not (0). A reading is set aside where the bytes give two: a frame
 * that holds for an index after the last one handed out (*objectIndex, its
 * frame at *frameOffset), and the header's count with the frames that chain
 * from there to the file's end, which give that place another index (or
 * none) for which it does not hold. The structure is kept, and the frame is
 * not handed out: most likely another archive's frames inside an object whose
 * own frame is damaged. One reading a span is told, the first one found;
 * *frameOffset and *objectIndex are 0 when there is none. */
ZELARCA_API c_Int32 carca_archiveRecovery_setAside(const carca_archiveRecovery* recovery, uint64_t* frameOffset,
                                                   uint32_t* objectIndex);
/* Whether the header was sound (1) or not (0), and in *count the object count
 * it gives (0 when it was not sound). */
ZELARCA_API c_Int32 carca_archiveRecovery_header(const carca_archiveRecovery* recovery, uint32_t* count);
/* Releases a recovery; NULL is accepted. */
ZELARCA_API void carca_archiveRecovery_destroy(carca_archiveRecovery* recovery);

#ifdef __cplusplus
}
#endif

#endif
