// Memory and speed of archive files of any size, run by hand under
// /usr/bin/time -v (not a test):
//   archive_memory write PATH OBJECTS [LARGEST_MB]  a bound save of OBJECTS
//       records (angles, planar and spatial linear transforms, in turn), then
//       one object of LARGEST_MB megabytes of bare doubles
//   archive_memory load PATH [large]    opens PATH and loads every object
//       back through the library, checking each value; with `large`, the
//       last object is taken whole
//   archive_memory open PATH    opens PATH (every check) and prints the rate
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zelarmt.h"

namespace {

// Saves, loads or opens an archive through the library and reports failures, mismatches and times.
// The save and the load take their expected values from one generator keyed by the record's index,
// so a loaded file is checked without a stored copy of what went in. Both must cycle through the
// three record types in the same order, because the load asks for each type by its own call. A
// negative result ends the work at once and becomes exit status 1.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The i-th record's values, the same for writing and for checking.
void values(long i, cmath_radian* angle, cmath_xformLinear* planar, cmath_xform3Linear* spatial) {
    // A record index converts exactly up to 2^53 and halving it is exact too, so the check needs
    // no tolerance. Index 3 gives the angle 1.5; index 4 gives the planar vector {4, -4} and
    // matrix {{1, 4}, {2, 3}}.
    const double base = static_cast<double>(i);
    angle->angle = base * 0.5;
    planar->vector = {base, -base};
    planar->matrix = {{{1, base}, {2, 3}}};
    spatial->vector = {base, 1, 2};
    spatial->matrix = {{{base, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

int fail(const char* what, c_Int32 result) {
    std::fprintf(stderr, "%s: %d\n", what, result);
    return 1;
}

int write(const char* path, long objects, long largestMegabytes) {
    carca_archiveSave* save = nullptr;
    c_Int32 result = carca_archiveSave_createFile(path, &save);
    // The result of creating the file is tested here as well, so nothing is saved after a failed
    // create.
    for (long i = 0; i < objects && result >= 0; ++i) {
        cmath_radian angle;
        cmath_xformLinear planar;
        cmath_xform3Linear spatial;
        values(i, &angle, &planar, &spatial);
        // Exactly one of the three tests holds for an index: five objects are angle, planar,
        // spatial, angle, planar.
        if (i % 3 == 0) result = carca_archiveSave_byValue_cmath_radian(save, &angle);
        if (i % 3 == 1) result = carca_archiveSave_byValue_cmath_xformLinear(save, &planar);
        if (i % 3 == 2) result = carca_archiveSave_byValue_cmath_xform3Linear(save, &spatial);
    }
    if (result >= 0 && largestMegabytes > 0) {
        carca_archiveObjectSave object;
        carca_archiveObjectSave_construct(&object);
        // Megabytes are decimal, so each one is 125,000 doubles of 8 bytes; 2 gives 250,000.
        const long doubles = largestMegabytes * 1000000 / 8;
        for (long i = 0; i < doubles && result >= 0; ++i) {
            const double value = static_cast<double>(i);
            result = carca_archiveObjectSave_pushBack_double(&object, &value);
        }
        if (result >= 0) result = carca_archiveSave_appendObject(save, &object);
        // Runs after a failed push as well, and only after the append has used the object.
        carca_archiveObjectSave_destruct(&object);
    }
    // The commit is reached only when every save succeeded; after a failure the archive is
    // destroyed without it.
    if (result >= 0) result = carca_archiveSave_commitFile(save);
    carca_archiveSave_destroy(save);
    return result < 0 ? fail("write", result) : 0;
}

int load(const char* path, bool large) {
    carca_archiveLoad* archive = nullptr;
    // The clock starts before the open and is read after the destroy, so the printed time covers
    // both.
    const double start = now();
    c_Int32 result = carca_archiveLoad_openFile(path, &archive);
    if (result < 0) return fail("open", result);
    std::uint32_t count = 0;
    carca_archiveLoad_remainingObjects(archive, &count);
    long wrong = 0;
    // The large object is kept out of the checked loop: with 10 objects, records 0 to 8 are
    // compared. An empty archive gives 0 or -1, and the loop does not run.
    const long records = static_cast<long>(count) - (large ? 1 : 0);
    for (long i = 0; i < records && result >= 0; ++i) {
        cmath_radian angle, angleBack;
        cmath_xformLinear planar, planarBack;
        cmath_xform3Linear spatial, spatialBack;
        values(i, &angle, &planar, &spatial);
        if (i % 3 == 0) {
            result = carca_archiveLoad_byValue_cmath_radian(archive, &angleBack);
            wrong += angleBack.angle != angle.angle;
        } else if (i % 3 == 1) {
            result = carca_archiveLoad_byValue_cmath_xformLinear(archive, &planarBack);
            // Bytes are compared, not numbers, so even a changed sign of zero counts as wrong.
            wrong += std::memcmp(&planarBack, &planar, sizeof planar) != 0;
        } else {
            result = carca_archiveLoad_byValue_cmath_xform3Linear(archive, &spatialBack);
            wrong += std::memcmp(&spatialBack, &spatial, sizeof spatial) != 0;
        }
    }
    if (result >= 0 && large) {
        carca_archiveObjectLoad object;
        carca_archiveObjectLoad_construct(&object);
        // The object is taken out but its doubles are not read, so the count of wrong values says
        // nothing about them.
        result = carca_archiveLoad_popFrontArchiveObjectLoad(archive, &object);
        carca_archiveObjectLoad_destruct(&object);
    }
    carca_archiveLoad_destroy(archive);
    if (result < 0) return fail("load", result);
    std::printf("%u objects loaded in %.2f s, %ld wrong\n", count, now() - start, wrong);
    return wrong == 0 ? 0 : 1;
}

int open(const char* path) {
    carca_archiveLoad* archive = nullptr;
    const double start = now();
    const c_Int32 result = carca_archiveLoad_openFile(path, &archive);
    // Taken before the destroy and the size lookup, so the rate covers the open alone.
    const double seconds = now() - start;
    if (result < 0) return fail("open", result);
    carca_archiveLoad_destroy(archive);
    struct stat status {};
    ::stat(path, &status);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    std::printf("opened and checked %.1f MB in %.3f s: %.2f GB/s\n", static_cast<double>(size) / 1e6, seconds,
                static_cast<double>(size) / seconds / 1e9);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Without a fourth argument the size is 0, which leaves out the large object.
    if (argc >= 4 && std::strcmp(argv[1], "write") == 0)
        return write(argv[2], std::atol(argv[3]), argc > 4 ? std::atol(argv[4]) : 0);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "load") == 0)
        return load(argv[2], argc == 4 && std::strcmp(argv[3], "large") == 0);
    if (argc == 3 && std::strcmp(argv[1], "open") == 0) return open(argv[2]);
    std::fprintf(stderr, "usage: archive_memory write PATH OBJECTS [LARGEST_MB] | load PATH [large] | open PATH\n");
    return 2;
}
