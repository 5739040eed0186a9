// The load-time registration seen from a process that links the platform
// services but not the library: the archive service knows perspective
// transforms only once the library is loaded, and still after dlclose,
// because the library is never unmapped (it is linked with -z nodelete); a
// second dlopen keeps it working. The records are written here by hand with
// the archive service's primitives, following the documented layout: the
// preamble, the format byte 0, six bare doubles of `linear` (vector, then the
// 2x2 matrix row by row) and nine framed doubles of `matrix3` row by row, the
// record length patched into bytes 4 to 7.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zelarca.h"
#include "zelarmt.h"
#include "zelnlxf.h"
#include "zelsys.h"

#ifndef ZELARMT_LIBRARY_FILE
#error "ZELARMT_LIBRARY_FILE names the library to load"
#endif

namespace {

constexpr int objectCount = 3;

double element(int object, int index) { return object * 100.0 + index + 0.5; }

// One archive object holding one perspective record whose doubles are
// element(object, 0..14) in payload order.
void appendPerspectiveRecord(carca_archiveSave* archive, int object) {
    carca_archiveObjectSave record;
    ASSERT_GE(carca_archiveObjectSave_construct(&record), 0);
    c_Int32 start = 0;
    ASSERT_GE(cstd_vector8_getSize(&record.vector, &start), 0);
    ASSERT_GE(carca_archiveObjectSave_writePreamble(&record, 1, cmath_xformPerspective_tag), 0);
    const c_UInt8 format = 0;
    ASSERT_GE(carca_archiveObjectSave_pushBack_c_UInt8(&record, &format), 0);
    for (int i = 0; i < 6; ++i) {
        const double value = element(object, i);
        ASSERT_GE(carca_archiveObjectSave_pushBack_double(&record, &value), 0);
    }
    for (int i = 6; i < 15; ++i) {
        const double value = element(object, i);
        ASSERT_GE(carca_archiveObjectSave_byValue_double(&record, &value), 0);
    }
    c_Int32 end = 0;
    ASSERT_GE(cstd_vector8_getSize(&record.vector, &end), 0);
    c_UInt8* bytes = nullptr;
    ASSERT_GE(cstd_vector8_getBegin(&record.vector, &bytes), 0);
    const auto length = static_cast<std::uint32_t>(end - start);
    for (int i = 0; i < 4; ++i) bytes[start + 4 + i] = static_cast<c_UInt8>(length >> (8 * i));
    ASSERT_GE(carca_archiveSave_appendObject(archive, &record), 0);
    carca_archiveObjectSave_destruct(&record);
}

void expectPerspectiveOf(const cmath_xformPerspective& value, int object) {
    EXPECT_EQ(value.linear.vector.x, element(object, 0));
    EXPECT_EQ(value.linear.vector.y, element(object, 1));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(value.linear.matrix.element[r][c], element(object, 2 + 2 * r + c));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(value.matrix3.element[r][c], element(object, 6 + 3 * r + c));
    cmath_xformPerspective constructed;
    ASSERT_EQ(cmath_xformPerspective_construct(&constructed), 0);
    EXPECT_EQ(value.leading, constructed.leading);
    EXPECT_EQ(std::memcmp(value.unarchived, constructed.unarchived, sizeof constructed.unarchived), 0);
}

void expectLoadByTag(carca_archiveLoad* load, int object) {
    cmath_xformPerspective* value = nullptr;
    ASSERT_GE(carca_archiveLoad_popFrontRegistered(load, cmath_xformPerspective_tag, &value), 0) << object;
    ASSERT_NE(value, nullptr);
    expectPerspectiveOf(*value, object);
    carca_registeredValue_release(value);
}

// An archive load over objectCount objects, each holding one perspective record.
void perspectiveArchive(carca_archiveLoad** load) {
    carca_archiveSave* save = nullptr;
    ASSERT_GE(carca_archiveSave_create(&save), 0);
    for (int object = 0; object < objectCount; ++object) appendPerspectiveRecord(save, object);
    void* bytes = nullptr;
    std::uint64_t size = 0;
    EXPECT_GE(carca_archiveSave_toBuffer(save, &bytes, &size), 0);
    carca_archiveSave_destroy(save);
    EXPECT_GE(carca_archiveLoad_openBuffer(bytes, size, load), 0);
    csys_memory_free_internal(&bytes);
}

TEST(RegistrationAtLoad, SurvivesDlcloseAndASecondDlopen) {
    ASSERT_EQ(dlopen(ZELARMT_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the library must not be part of this process yet";

    carca_archiveLoad* load = nullptr;
    perspectiveArchive(&load);
    ASSERT_NE(load, nullptr);

    // Before the library is loaded nobody has registered the tag; the archive
    // keeps its objects.
    cmath_xformPerspective* value = nullptr;
    EXPECT_EQ(carca_archiveLoad_popFrontRegistered(load, cmath_xformPerspective_tag, &value),
              carcaResultNotRegistered);
    EXPECT_EQ(value, nullptr);

    void* library = dlopen(ZELARMT_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    expectLoadByTag(load, 0);

    // After dlclose the library stays mapped, and the registration, which
    // points into it, still works.
    ASSERT_EQ(dlclose(library), 0) << dlerror();
    void* stillThere = dlopen(ZELARMT_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(stillThere, nullptr);
    if (stillThere != nullptr) {
        EXPECT_EQ(dlclose(stillThere), 0);
    }
    expectLoadByTag(load, 1);

    library = dlopen(ZELARMT_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    expectLoadByTag(load, 2);
    EXPECT_EQ(dlclose(library), 0);

    std::uint32_t remaining = 1;
    EXPECT_GE(carca_archiveLoad_remainingObjects(load, &remaining), 0);
    EXPECT_EQ(remaining, 0u);
    carca_archiveLoad_destroy(load);
}

// Many cycles of dlopen and dlclose (ZELARMT_DLOPEN_CYCLES, default 1000):
// each time a function found by dlsym runs, and the registration keeps
// working. Runs after the test above, which needs the library not yet loaded.
TEST(RegistrationAtLoad, SurvivesManyDlopenDlcloseCycles) {
    const char* text = std::getenv("ZELARMT_DLOPEN_CYCLES");
    const long wanted = text == nullptr ? 0 : std::atol(text);
    const long cycles = wanted > 0 ? wanted : 1000;

    carca_archiveLoad* load = nullptr;
    perspectiveArchive(&load);
    ASSERT_NE(load, nullptr);

    using NestedLoad = c_Int32 (*)(carca_archiveObjectLoad*, cmath_radian*);
    long failures = 0;
    for (long cycle = 0; cycle < cycles; ++cycle) {
        void* library = dlopen(ZELARMT_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            ++failures;
            continue;
        }
        // A null argument is refused without a service call.
        const auto nestedLoad =
            reinterpret_cast<NestedLoad>(dlsym(library, "carca_archiveObjectLoad_byValue_cmath_radian"));
        if (nestedLoad == nullptr || nestedLoad(nullptr, nullptr) != resultNullArgument) ++failures;
        if (cycle % (cycles / objectCount + 1) == 0 && cycle / (cycles / objectCount + 1) < objectCount) {
            expectLoadByTag(load, static_cast<int>(cycle / (cycles / objectCount + 1)));
        }
        if (dlclose(library) != 0) ++failures;
    }
    EXPECT_EQ(failures, 0) << cycles << " cycles";
    carca_archiveLoad_destroy(load);
}

}  // namespace
