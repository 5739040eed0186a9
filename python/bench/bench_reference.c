/*
 * The C reference of python/bench/bench_python.py: COUNT planar vectors saved to
 * PATH with the library's top-level save into a save bound to the file, then
 * loaded back with its top-level load, each timed. Prints two lines:
 *   write SECONDS
 *   read SECONDS
 * Usage: zelarmt_python_bench_reference PATH COUNT
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "zelarmt.h"

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s PATH COUNT\n", argv[0]);
        return 2;
    }
    const long count = strtol(argv[2], NULL, 10);
    carca_archiveSave* save = NULL;
    carca_archiveLoad* load = NULL;
    c_Int32 result = carca_archiveSave_createFile(argv[1], &save);
    double start = now();
    for (long i = 0; result >= 0 && i < count; ++i) {
        const cmath_vect value = {(double)i, 0.5 - (double)i};
        result = carca_archiveSave_byValue_cmath_vect(save, &value);
    }
    if (result >= 0) result = carca_archiveSave_commitFile(save);
    const double written = now() - start;
    carca_archiveSave_destroy(save);

    double sum = 0;
    start = now();
    if (result >= 0) result = carca_archiveLoad_openFile(argv[1], &load);
    for (long i = 0; result >= 0 && i < count; ++i) {
        cmath_vect value;
        result = carca_archiveLoad_byValue_cmath_vect(load, &value);
        sum += value.x;
    }
    const double read = now() - start;
    carca_archiveLoad_destroy(load);
    if (result < 0) {
        fprintf(stderr, "failed: %s\n", zelarmt_resultName(result));
        return 1;
    }
    printf("write %.6f\nread %.6f\n", written, read);
    return sum == -1.0 ? 3 : 0; /* the sum keeps the loads from being left out */
}
