/* The public header on its own, first, as a client includes it. */
#include "zelarmt.h"

/* Every type and prototype is usable from plain C. */
static c_Int32 saveAngle(carca_archiveSave* archive, double angle) {
    cmath_radian value;
    value.angle = angle;
    return carca_archiveSave_byValue_cmath_radian(archive, &value);
}

typedef c_Int32 (*saveFunction)(carca_archiveSave*, double);
extern saveFunction headerTestUse;
saveFunction headerTestUse = saveAngle;
