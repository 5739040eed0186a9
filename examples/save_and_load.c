/*
 * Saves an angle and a planar linear transform into an archive file, loads
 * them back through a new archive load and prints both.
 * Usage: save_and_load [FILE]   (default: example.zar in the current folder)
 */
#include <stdio.h>

#include "zelarmt.h"

/* Two values make a round trip through a file: one archive is filled and written, then a second is
   opened from the path and read in the same order. Each call's result is tested at once, and a
   negative one ends the program with exit code 1 after the open archive is destroyed. The loads
   must follow the order of the saves, since each takes the next object. */
static int fail(const char* what, c_Int32 result) {
    /* Either lookup may give null, which must not reach a %s, hence the fallback texts below. */
    const char* name = zelarmt_resultName(result);
    const char* text = zelarmt_resultText(result);
    fprintf(stderr, "save_and_load: %s failed: %s (%d): %s\n", what, name ? name : "unknown result", (int)result,
            text ? text : "no text for this code");
    return 1;
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "example.zar";
    const cmath_radian angle = {0.7853981633974483};
    /* The vector comes first, then the matrix by rows, so element[0][1] is -1 and element[1][0] is
       1. */
    const cmath_xformLinear transform = {{1.5, -2.0}, {{{0.0, -1.0}, {1.0, 0.0}}}};
    cmath_radian angleBack = {0.0};
    cmath_xformLinear transformBack = {{0.0, 0.0}, {{{0.0, 0.0}, {0.0, 0.0}}}};
    carca_archiveSave* save = NULL;
    carca_archiveLoad* load = NULL;
    c_Int32 result;

    /* One archive object per top-level save. */
    if ((result = carca_archiveSave_create(&save)) < 0) return fail("creating the archive", result);
    /* The || chain stops at the first failure, so result holds that call's code and no file is
       written after a failed save. */
    if ((result = carca_archiveSave_byValue_cmath_radian(save, &angle)) < 0 ||
        (result = carca_archiveSave_byValue_cmath_xformLinear(save, &transform)) < 0 ||
        (result = carca_archiveSave_writeFile(save, path)) < 0) {
        carca_archiveSave_destroy(save);
        return fail("saving", result);
    }
    /* Gone before the file is opened, so the values printed as loaded can only come from the file. */
    carca_archiveSave_destroy(save);

    /* Objects come back in the order they were appended. */
    if ((result = carca_archiveLoad_openFile(path, &load)) < 0) return fail("opening the archive", result);
    if ((result = carca_archiveLoad_byValue_cmath_radian(load, &angleBack)) < 0 ||
        (result = carca_archiveLoad_byValue_cmath_xformLinear(load, &transformBack)) < 0) {
        carca_archiveLoad_destroy(load);
        return fail("loading", result);
    }
    carca_archiveLoad_destroy(load);

    printf("zelarmt %s, archive: %s\n", ZELARMT_VERSION_STRING, path);
    /* Seventeen significant digits tell any two different doubles apart, so equal output here
       means an exact round trip; the %g lines below show only six. */
    printf("angle      saved %.17g  loaded %.17g\n", angle.angle, angleBack.angle);
    printf("transform  saved vector (%g, %g) matrix [[%g, %g], [%g, %g]]\n", transform.vector.x, transform.vector.y,
           transform.matrix.element[0][0], transform.matrix.element[0][1], transform.matrix.element[1][0],
           transform.matrix.element[1][1]);
    printf("           loaded vector (%g, %g) matrix [[%g, %g], [%g, %g]]\n", transformBack.vector.x,
           transformBack.vector.y, transformBack.matrix.element[0][0], transformBack.matrix.element[0][1],
           transformBack.matrix.element[1][0], transformBack.matrix.element[1][1]);
    return 0;
}
