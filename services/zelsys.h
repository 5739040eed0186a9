/*
 * zelsys: the system service.
 *
 * Basic integer types of the family, byte vectors, memory blocks and the
 * cleanup list. Every function returns a 32-bit result code: negative on
 * failure, zero or positive on success.
 */
#ifndef ZELSYS_H
#define ZELSYS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Marks the functions of this service: exported from the service's own
 * build (which defines ZELSYS_BUILDING_LIBRARY), plain declarations for
 * everyone else. */
#if defined(ZELSYS_BUILDING_LIBRARY) && defined(__GNUC__)
#define ZELSYS_API __attribute__((visibility("default")))
#else
#define ZELSYS_API
#endif

typedef int32_t c_Int32;  /* signed 32-bit integer */
typedef int32_t c_Bool;   /* boolean of 32 bits: 0 is false; every value is kept */
typedef uint8_t c_UInt8;  /* unsigned 8-bit integer */

/* Result codes of the system service.
 * Each row: X(identifier, code, name, one-line text); the name is the identifier. */
#define ZELSYS_RESULTS(X) \
    X(csysResultNegativeSize, -1, "csysResultNegativeSize", "a memory size below zero") \
    X(csysResultOutOfMemory, -2, "csysResultOutOfMemory", "the block could not be had") \
    X(csysResultTooLarge, -3, "csysResultTooLarge", "a size this host cannot address, or a vector past 2^31 - 1 bytes") \
    X(csysResultNullArgument, -4, "csysResultNullArgument", "a required pointer was null")

#define CSYS_RESULT_ENUMERATOR(identifier, code, name, text) identifier = (code),
enum { ZELSYS_RESULTS(CSYS_RESULT_ENUMERATOR) };
#undef CSYS_RESULT_ENUMERATOR

/* The name of a result code of this service, its identifier
 * ("csysResultNegativeSize", ...), or NULL for a code that is not one of them. */
ZELSYS_API const char* csys_resultName(c_Int32 result);

/*
 * A growable byte vector. `begin` holds `capacity` bytes of which the first
 * `size` are in use; size and capacity never exceed 2,147,483,647.
 */
typedef struct cstd_vector8 {
    c_UInt8* begin;
    c_Int32 size;
    c_Int32 capacity;
} cstd_vector8;

/* Stores the number of bytes in use into *size. */
ZELSYS_API c_Int32 cstd_vector8_getSize(const cstd_vector8* vector, c_Int32* size);

/* Stores the address of the first byte into *begin. The address is valid
 * until the vector next grows. */
ZELSYS_API c_Int32 cstd_vector8_getBegin(cstd_vector8* vector, c_UInt8** begin);

/* Makes room for at least `capacity` bytes, growing geometrically. Refuses a
 * capacity past 2,147,483,647 with csysResultTooLarge; after a failure the
 * vector is unchanged. */
ZELSYS_API c_Int32 cstd_vector8_reserve(cstd_vector8* vector, int64_t capacity);

/* Releases the vector's bytes and leaves it empty. */
ZELSYS_API void cstd_vector8_release(cstd_vector8* vector);

/*
 * Memory blocks. A block is handed out through the address of a pointer
 * variable of any object-pointer type (`double*`, `void*`, ...): the service
 * reads and writes that variable as a pointer. New memory is zeroed.
 */

/* A new block of `size` bytes into the pointer at `pointerAddress`. A size of
 * 0 gives a valid empty block. A negative size is refused with
 * csysResultNegativeSize. After a failure the pointer is null: there is no
 * block to release. */
ZELSYS_API c_Int32 csys_memory_alloc_internal(int64_t size, void* pointerAddress);

/* Resizes the block held by the pointer at `pointerAddress` to `size` bytes;
 * a null pointer is treated as an empty block. Bytes up to the smaller of the
 * two sizes are kept and new bytes are zeroed. After a failure the pointer
 * and the block are unchanged. */
ZELSYS_API c_Int32 csys_memory_realloc_internal(int64_t size, void* pointerAddress);

/* Releases the block held by the pointer at `pointerAddress` and sets the
 * pointer to null; a null pointer is accepted. Has the type of a release
 * function so that a cleanup entry can hold it. */
ZELSYS_API c_Int32 csys_memory_free_internal(void* pointerAddress);

/* A release function: takes the entry's target, returns a result code. */
typedef c_Int32 (*csys_releaseFunction)(void* target);

enum {
    csysCleanupKindMemoryBlock = 49,
    csysCleanupKindArchiveObject = 50
};

/* One entry of a cleanup list. */
typedef struct csys_cleanupEntry {
    c_Int32 flags;                 /* always 0 */
    c_Int32 kind;                  /* 49 memory block, 50 archive object */
    void* target;                  /* handed to `function` */
    csys_releaseFunction function;
} csys_cleanupEntry;

/*
 * Runs a cleanup list: applies each counted entry's function to its target
 * exactly once, newest first, lowering *count as it goes, down to `keep`
 * entries (-1 or any negative value: all of them, leaving *count at 0). A
 * failing release does not stop the run; its code replaces *result when
 * *result held a success, so the first failure is kept. Returns 0.
 */
ZELSYS_API c_Int32 csys_cleanupExecute_(csys_cleanupEntry* entries, c_Int32* count, c_Int32* result, c_Int32 keep);

#ifdef __cplusplus
}
#endif

#endif
