// Perspective transform, and the library's one registration: when the library
// is loaded, the archive service learns to build perspective transforms itself.
#include "frame/frame.hpp"
#include "frame/payload.hpp"
#include "zelnlxf.h"

ZELARMT_EXPORT_OPERATIONS(xformPerspective)

namespace {
// Runs once per load of the library, before any exported function can be
// called. Its result is deliberately not examined: a failed registration
// leaves the 84 functions working as they do otherwise.
[[gnu::constructor]] void registerPerspective() {
    (void)carca_install_archiveAllocatorAndConstructorFromFunctions(
        cmath_xformPerspective_tag, &cmath_xformPerspective_construct,
        &carca_archiveObjectLoad_popFront_cmath_xformPerspective,
        static_cast<c_Int32>(sizeof(cmath_xformPerspective)));
}
}  // namespace
