// Throughput of saving and loading records through the library and the
// platform services: nested saves and loads in one archive object (the hot
// path: no allocation once the object has grown), top-level saves and loads
// (one archive object each), and the large polynomial and deformable lists.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "zelnlxf.h"

namespace {

template <class T>
struct Ops;
#define BENCH_OPS(name)                                                                                          \
    template <>                                                                                                  \
    struct Ops<cmath_##name> {                                                                                   \
        static c_Int32 nestedSave(carca_archiveObjectSave* o, const cmath_##name* v) {                           \
            return carca_archiveObjectSave_byValue_cmath_##name(o, v);                                           \
        }                                                                                                        \
        static c_Int32 nestedLoad(carca_archiveObjectLoad* o, cmath_##name* v) {                                 \
            return carca_archiveObjectLoad_byValue_cmath_##name(o, v);                                           \
        }                                                                                                        \
        static c_Int32 save(carca_archiveSave* a, const cmath_##name* v) {                                       \
            return carca_archiveSave_byValue_cmath_##name(a, v);                                                 \
        }                                                                                                        \
        static c_Int32 load(carca_archiveLoad* a, cmath_##name* v) { return carca_archiveLoad_byValue_cmath_##name(a, v); } \
    };
BENCH_OPS(radian)
BENCH_OPS(xformLinear)
BENCH_OPS(xform3Linear)
BENCH_OPS(xformPerspective)
BENCH_OPS(xformPolar)
BENCH_OPS(xformPoly)
BENCH_OPS(xformDeform)
#undef BENCH_OPS

// A value prepared for benchmarking, released afterwards where it owns memory.
template <class T>
struct Sample {
    T value{};
    explicit Sample(c_Int32) {}
};
template <>
struct Sample<cmath_xformPoly> {
    cmath_xformPoly value{};
    explicit Sample(c_Int32 count) {
        cmath_xformPoly_construct(&value, count);
        for (c_Int32 i = 0; i < count; ++i) value.numberList[i] = 0.5 + i;
    }
    ~Sample() { cmath_xformPoly_destroy(&value); }
};
template <>
struct Sample<cmath_xformDeform> {
    cmath_xformDeform value{};
    explicit Sample(c_Int32 count) {
        cmath_xformDeform_construct(&value);
        std::vector<cmath_vect> vectors(static_cast<std::size_t>(count), cmath_vect{1.0, 2.0});
        cmath_xformDeform_init(&value, vectors.data(), count, 0.25);
        cmath_xformDeform_deallocateMatrix_(&value.matrixRows);
        cmath_xformDeform_allocateMatrix_(&value.matrixRows, count + 3, count);
    }
    ~Sample() { cmath_xformDeform_destroy(&value); }
};

// Nested records appended to one object save, then read back from it.
template <class T>
void nestedSaveAndLoad(benchmark::State& state) {
    const c_Int32 count = static_cast<c_Int32>(state.range(0));
    Sample<T> saved(count);
    Sample<T> loaded(count);
    constexpr int recordsPerRound = 256;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        carca_archiveObjectSave object;
        carca_archiveObjectSave_construct(&object);
        for (int i = 0; i < recordsPerRound; ++i) Ops<T>::nestedSave(&object, &saved.value);
        carca_archiveObjectLoad load{static_cast<std::uint64_t>(object.vector.size), 0, object.vector.begin};
        for (int i = 0; i < recordsPerRound; ++i) {
            if (Ops<T>::nestedLoad(&load, &loaded.value) < 0) state.SkipWithError("load failed");
        }
        bytes += object.vector.size;
        benchmark::DoNotOptimize(loaded.value);
        carca_archiveObjectSave_destruct(&object);
    }
    state.SetItemsProcessed(state.iterations() * recordsPerRound * 2);
    state.SetBytesProcessed(bytes * 2);
}

// Top-level saves into an archive save, then loads out of an archive load.
template <class T>
void topLevelSaveAndLoad(benchmark::State& state) {
    const c_Int32 count = static_cast<c_Int32>(state.range(0));
    Sample<T> saved(count);
    Sample<T> loaded(count);
    constexpr int recordsPerRound = 256;
    for (auto _ : state) {
        carca_archiveSave* archive = nullptr;
        carca_archiveSave_create(&archive);
        for (int i = 0; i < recordsPerRound; ++i) Ops<T>::save(archive, &saved.value);
        void* bytes = nullptr;
        std::uint64_t size = 0;
        carca_archiveSave_toBuffer(archive, &bytes, &size);
        carca_archiveSave_destroy(archive);
        carca_archiveLoad* load = nullptr;
        carca_archiveLoad_openBuffer(bytes, size, &load);
        csys_memory_free_internal(&bytes);
        for (int i = 0; i < recordsPerRound; ++i) {
            if (Ops<T>::load(load, &loaded.value) < 0) state.SkipWithError("load failed");
        }
        carca_archiveLoad_destroy(load);
    }
    state.SetItemsProcessed(state.iterations() * recordsPerRound * 2);
}

}  // namespace

BENCHMARK(nestedSaveAndLoad<cmath_radian>)->Arg(0);
BENCHMARK(nestedSaveAndLoad<cmath_xformLinear>)->Arg(0);
BENCHMARK(nestedSaveAndLoad<cmath_xform3Linear>)->Arg(0);
BENCHMARK(nestedSaveAndLoad<cmath_xformPerspective>)->Arg(0);
BENCHMARK(nestedSaveAndLoad<cmath_xformPolar>)->Arg(0);
BENCHMARK(nestedSaveAndLoad<cmath_xformPoly>)->Arg(0)->Arg(1000);
BENCHMARK(nestedSaveAndLoad<cmath_xformDeform>)->Arg(2)->Arg(100);
BENCHMARK(topLevelSaveAndLoad<cmath_radian>)->Arg(0);
BENCHMARK(topLevelSaveAndLoad<cmath_xformPerspective>)->Arg(0);

BENCHMARK_MAIN();
