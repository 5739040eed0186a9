// The benchmark of saving and loading records: the library over the
// project's platform ("ours"), the call floor over the minimal stand-in
// ("floor") and over the project's platform ("floorPlatform"), memcpy of the
// same bytes ("memcpy"), and the peers' binary archives ("cereal", "boost",
// when built with them). bench/run.sh runs it and prints the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cases.hpp"
#include "floor.hpp"

namespace bench {
namespace {

// The bytes of one record of the value, as the library writes them.
template <class T>
std::vector<c_UInt8> libraryRecord(const T& value) {
    // The record is copied out of the local object, so it outlives it. A failed save leaves the
    // result empty, and that is how the caller learns of the failure.
    zelarmt::ObjectSave object;
    const cstd_vector8& bytes = object.get().vector;
    std::vector<c_UInt8> record;
    if (zelarmt::Traits<T>::nestedSave(&object.get(), &value) >= 0) record.assign(bytes.begin, bytes.begin + bytes.size);
    return record;
}

// ---- archives of each set of services -------------------------------------

struct PlatformArchives {
    using Save = carca_archiveSave;
    using Load = carca_archiveLoad;
    static c_Int32 create(Save** archive) { return carca_archiveSave_create(archive); }
    static void destroy(Save* archive) { carca_archiveSave_destroy(archive); }
    static void destroy(Load* archive) { carca_archiveLoad_destroy(archive); }
    // The save's archive as an archive load; the save is released.
    static c_Int32 toLoad(Save* archive, Load** load) {
        // The save is destroyed whether or not toBuffer succeeded, so a caller must not touch or
        // destroy it after this call, not even when the result is negative.
        void* bytes = nullptr;
        std::uint64_t size = 0;
        c_Int32 result = carca_archiveSave_toBuffer(archive, &bytes, &size);
        carca_archiveSave_destroy(archive);
        if (result >= 0) result = carca_archiveLoad_openBuffer(bytes, size, load);
        csys_memory_free_internal(&bytes);
        return result;
    }
    // The archive's bytes taken out of the save, as an application does
    // with them, and the save released.
    static c_Int32 finish(Save* archive) {
        // Consumes the save on success and on failure alike. Within runSave1000 the extraction,
        // the release of the buffer and the destruction of the save all count as measured time.
        void* bytes = nullptr;
        std::uint64_t size = 0;
        const c_Int32 result = carca_archiveSave_toBuffer(archive, &bytes, &size);
        benchmark::DoNotOptimize(bytes);
        csys_memory_free_internal(&bytes);
        carca_archiveSave_destroy(archive);
        return result;
    }
    // Consumes the save. A failed toBuffer gives an empty vector instead of an error code.
    static std::vector<c_UInt8> bytesOf(Save* archive) {
        void* bytes = nullptr;
        std::uint64_t size = 0;
        std::vector<c_UInt8> file;
        if (carca_archiveSave_toBuffer(archive, &bytes, &size) >= 0) {
            const auto* begin = static_cast<const c_UInt8*>(bytes);
            file.assign(begin, begin + size);
        }
        csys_memory_free_internal(&bytes);
        carca_archiveSave_destroy(archive);
        return file;
    }
    // The load is opened over the caller's vector; runLoad1000 keeps that vector unchanged until
    // after the load is destroyed.
    static c_Int32 open(const std::vector<c_UInt8>& bytes, Load** load) {
        return carca_archiveLoad_openBuffer(bytes.data(), bytes.size(), load);
    }
};

// Has the same static functions, with the same ownership rules, as PlatformArchives, so that Floor
// and the run functions can take either as a template argument.
struct StandInArchives {
    using Save = standin_archiveSave;
    using Load = standin_archiveLoad;
    static c_Int32 create(Save** archive) { return standin_archiveSave_create(archive); }
    static void destroy(Save* archive) { standin_archiveSave_destroy(archive); }
    static void destroy(Load* archive) { standin_archiveLoad_destroy(archive); }
    static c_Int32 toLoad(Save* archive, Load** load) {
        const c_Int32 result = standin_archiveLoad_fromSave(archive, load);
        standin_archiveSave_destroy(archive);
        return result;
    }
    // The stand-in has no archive file: its bytes, taken and given back, are
    // the plainest serialisation, each object's 4-byte length and bytes in
    // one block, copied out of the objects and into new ones again.
    static std::vector<c_UInt8> bytesOf(Save* archive) {
        // Objects are popped from a load, so the save is turned into one first. toLoad has
        // released the save even when it fails, which is why the early return has nothing to
        // destroy. Two objects of 3 and 5 bytes come out as 4 + 3 + 4 + 5 = 16 bytes.
        Load* load = nullptr;
        std::vector<c_UInt8> bytes;
        if (toLoad(archive, &load) < 0) return bytes;
        // One object serves for all the pops, and the block it holds after the last is freed below
        // the loop. It starts with a null pointer, which free accepts if nothing was popped.
        carca_archiveObjectLoad object{0, 0, nullptr};
        // A negative result from the pop ends the loop; there is no separate count of objects.
        while (standin_archiveLoad_popFrontObject(load, &object) >= 0) {
            // The length is narrowed to exactly four bytes and stored in the host's byte order.
            // open() reads it back with the same type, so the two must change together.
            const auto length = static_cast<std::uint32_t>(object.size);
            const auto* lengthBytes = reinterpret_cast<const c_UInt8*>(&length);
            bytes.insert(bytes.end(), lengthBytes, lengthBytes + sizeof length);
            bytes.insert(bytes.end(), object.bytes, object.bytes + object.size);
        }
        std::free(object.bytes);
        standin_archiveLoad_destroy(load);
        return bytes;
    }
    static c_Int32 finish(Save* archive) {
        const std::vector<c_UInt8> bytes = bytesOf(archive);
        benchmark::DoNotOptimize(bytes.data());
        // Even an object of zero bytes contributes its four length bytes, so an empty vector means
        // that toLoad failed or that the archive held no object.
        return bytes.empty() ? -1 : 0;
    }
    static c_Int32 open(const std::vector<c_UInt8>& bytes, Load** load) {
        Save* save = nullptr;
        c_Int32 result = create(&save);
        // Walks the layout that bytesOf writes: length, bytes, length, bytes. For objects of 3 and
        // 5 bytes, `at` goes 0, 4, 7, 11, 16 and the loop ends at 16. Empty input gives a load
        // made from an archive without objects.
        for (std::size_t at = 0; result >= 0 && at + 4 <= bytes.size();) {
            std::uint32_t length = 0;
            std::memcpy(&length, bytes.data() + at, sizeof length);
            at += sizeof length;
            // malloc(0) may return null, so an empty object gets a one-byte block and memcpy has a
            // valid destination. Both counts are set to the length, as the block is filled
            // completely.
            carca_archiveObjectSave object{{static_cast<c_UInt8*>(std::malloc(length == 0 ? 1 : length)),
                                            static_cast<c_Int32>(length), static_cast<c_Int32>(length)}};
            std::memcpy(object.vector.begin, bytes.data() + at, length);
            at += length;
            result = standin_archiveSave_appendObject(save, &object);
        }
        // Exactly one of the two paths releases the save: toLoad on success, the destroy below on
        // failure.
        if (result >= 0) return toLoad(save, load);
        destroy(save);
        return result;
    }
};

// ---- the implementations measured through objects and archives -------------

template <class T>
struct Ours {
    using Traits = zelarmt::Traits<T>;
    using Services = Platform;
    using Archives = PlatformArchives;
    // objectCase tests whether this member exists and does not read its value: setting it to false
    // would leave the file cases on, while deleting it turns them off.
    static constexpr bool throughFiles = true;  // also measured through files
    // Must stay declared before record, whose initializer saves this value: members are
    // initialized in declaration order.
    Sample<T> saved;
    Sample<T> loaded;
    // One saved value's bytes. The size is what Meter is given per value, and runNestedLoad
    // repeats the bytes to build its input.
    std::vector<c_UInt8> record;
    // Null when the implementation is usable. objectCase checks it before measuring and skips the
    // case with this text otherwise.
    const char* problem = nullptr;

    explicit Ours(c_Int32 count) : saved(count), loaded(count), record(libraryRecord(saved.value)) {
        if (record.empty()) problem = "the library could not save the sample";
    }
    // These four calls are the interface the run functions measure; Floor offers the same ones. A
    // negative result means failure.
    c_Int32 nestedSave(carca_archiveObjectSave* object) { return Traits::nestedSave(object, &saved.value); }
    c_Int32 nestedLoad(carca_archiveObjectLoad* object) { return Traits::nestedLoad(object, &loaded.value); }
    c_Int32 topSave(carca_archiveSave* archive) { return Traits::topSave(archive, &saved.value); }
    c_Int32 topLoad(carca_archiveLoad* archive) { return Traits::topLoad(archive, &loaded.value); }
};

// S supplies the services used in the measured calls and A the archives. The check in the
// constructor uses StandIn whatever S is.
template <class S, class A, class T>
struct Floor {
    using Services = S;
    using Archives = A;
    std::vector<c_UInt8> record;
    FloorPayload<T> saved;
    // Left as constructed until the first load, so the untimed load in runNestedLoad is also the
    // first to fill it.
    FloorPayload<T> loaded;
    const char* problem = nullptr;

    // The floor's values are the library's, read from the library's record;
    // the floor must then write that record again, byte for byte.
    explicit Floor(c_Int32 count) {
        Sample<T> sample(count);
        record = libraryRecord(sample.value);
        // The load points into record's own storage and is not freed here; record keeps the
        // ownership.
        carca_archiveObjectLoad load{record.size(), 0, record.data()};
        carca_archiveObjectSave object;
        StandIn::saveConstruct(&object);
        // Success alone is not enough: the read position must also have reached the end, so a
        // floor that stops early is rejected. For a 48-byte record, stopping at 40 is a problem.
        // Only after a full read is the save tried, since it writes the value just read.
        if (floorNestedLoad<StandIn>(&load, saved) < 0 || load.readPosition != record.size()) {
            problem = "the floor could not read the library's record";
        } else if (floorNestedSave<StandIn>(&object, saved) < 0 ||
                   std::vector<c_UInt8>(object.vector.begin, object.vector.begin + object.vector.size) != record) {
            problem = "the floor does not write the library's bytes";
        }
        StandIn::saveDestruct(&object);
    }
    c_Int32 nestedSave(carca_archiveObjectSave* object) { return floorNestedSave<S>(object, saved); }
    c_Int32 nestedLoad(carca_archiveObjectLoad* object) { return floorNestedLoad<S>(object, loaded); }
    c_Int32 topSave(typename A::Save* archive) { return floorTopLevelSave<S>(archive, saved); }
    c_Int32 topLoad(typename A::Load* archive) { return floorTopLevelLoad<S>(archive, loaded); }
};

// Pauses the timer and leaves the allocations made meanwhile uncounted.
class Pause {
public:
    // The comma operator stops the timer before the allocation count is read, so anything
    // PauseTiming itself allocates falls outside the excluded range.
    Pause(benchmark::State& state, std::uint64_t& excluded)
        : state_(state), excluded_(excluded), start_((state.PauseTiming(), allocationCount())) {}
    ~Pause() {
        // The difference is added before the timer resumes. A count of 120 at the start and 150
        // here adds 30 to excluded, on top of what earlier pauses added.
        excluded_ += allocationCount() - start_;
        state_.ResumeTiming();
    }
    // A copy would add its allocations and resume the timer a second time on destruction.
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

private:
    benchmark::State& state_;
    std::uint64_t& excluded_;
    std::uint64_t start_;
};

// Builds a load holding the saved value `objects` times, for the caller to destroy. Returns null
// if any step fails.
template <class Impl>
typename Impl::Archives::Load* filledLoad(Impl& impl, int objects) {
    typename Impl::Archives::Save* save = nullptr;
    typename Impl::Archives::Load* load = nullptr;
    if (Impl::Archives::create(&save) < 0) return nullptr;
    for (int i = 0; i < objects; ++i) {
        if (impl.topSave(save) < 0) {
            Impl::Archives::destroy(save);
            return nullptr;
        }
    }
    // No destroy on this failure path: toLoad has already released the save.
    if (Impl::Archives::toLoad(save, &load) < 0) return nullptr;
    return load;
}

template <class Impl>
void runNestedSave(benchmark::State& state, Impl& impl, Meter& meter) {
    carca_archiveObjectSave object;
    Impl::Services::saveConstruct(&object);
    // Grown once to its largest size before the timed loop: the steady state.
    while (object.vector.size <= reusedObjectBytes && impl.nestedSave(&object) >= 0) {
    }
    // Resetting the size keeps the grown block. With a limit of 100 and records of 30 bytes, say,
    // the loop above stops at 120, and the timed loop also peaks at 120 before it resets, so it
    // needs no more room than was reserved here. A save that failed above is reported by the timed
    // loop.
    object.vector.size = 0;
    meter.restart();
    for (auto _ : state) {
        if (object.vector.size > reusedObjectBytes) object.vector.size = 0;
        if (impl.nestedSave(&object) < 0) {
            state.SkipWithError("save failed");
            break;
        }
    }
    meter.finish();
    Impl::Services::saveDestruct(&object);
}

template <class Impl>
void runNestedLoad(benchmark::State& state, Impl& impl, Meter& meter) {
    // As many whole records as fit in 64 KiB, but at least one: a 100-byte record gives 655 of
    // them, a 70,000-byte record gives 1. The division needs a non-empty record.
    const std::size_t records = impl.record.size() >= 65536 ? 1 : 65536 / impl.record.size();
    carca_archiveObjectLoad object{records * impl.record.size(), 0,
                                   static_cast<c_UInt8*>(std::malloc(records * impl.record.size()))};
    for (std::size_t i = 0; i < records; ++i) {
        std::memcpy(object.bytes + i * impl.record.size(), impl.record.data(), impl.record.size());
    }
    // One load before the timed loop sizes the value's lists: the steady state.
    impl.nestedLoad(&object);
    // The warming load consumed the first record, so the position goes back to the start of the
    // block.
    object.readPosition = 0;
    meter.restart();
    for (auto _ : state) {
        // The records lie back to back and each load consumes one, so the position meets the size
        // after the last record and reading starts over.
        if (object.readPosition >= object.size) object.readPosition = 0;
        if (impl.nestedLoad(&object) < 0) {
            state.SkipWithError("load failed");
            break;
        }
    }
    meter.finish();
    std::free(object.bytes);
}

template <class Impl>
void runTopSave(benchmark::State& state, Impl& impl, Meter& meter) {
    // Each save adds an object to the archive, so the archive is replaced after this many to bound
    // its growth. With 3 per archive, iterations 1 to 3 save, and the 4th swaps the archive before
    // it saves.
    const int perArchive = objectsPerTopLevelArchive(static_cast<std::int64_t>(impl.record.size()));
    typename Impl::Archives::Save* archive = nullptr;
    Impl::Archives::create(&archive);
    int objects = 0;
    meter.restart();
    for (auto _ : state) {
        if (objects == perArchive) {
            // The pause lasts until the end of this block: replacing the archive is excluded, the
            // save after it is timed.
            Pause pause(state, meter.excluded);
            Impl::Archives::destroy(archive);
            Impl::Archives::create(&archive);
            objects = 0;
        }
        if (impl.topSave(archive) < 0) {
            state.SkipWithError("save failed");
            break;
        }
        ++objects;
    }
    meter.finish();
    Impl::Archives::destroy(archive);
}

template <class Impl>
void runTopLoad(benchmark::State& state, Impl& impl, Meter& meter) {
    const int perArchive = objectsPerTopLevelArchive(static_cast<std::int64_t>(impl.record.size()));
    typename Impl::Archives::Load* archive = filledLoad(impl, perArchive);
    // Counts the objects still to be loaded, down to zero. The first archive is filled before the
    // timer restarts.
    int objects = perArchive;
    meter.restart();
    for (auto _ : state) {
        if (objects == 0) {
            // Covers the refill as well, which itself performs perArchive saves that would
            // otherwise count towards the load.
            Pause pause(state, meter.excluded);
            Impl::Archives::destroy(archive);
            archive = filledLoad(impl, perArchive);
            objects = perArchive;
        }
        // A null archive from filledLoad, whether from before the loop or from a refill, is
        // reported here as a failed load.
        if (archive == nullptr || impl.topLoad(archive) < 0) {
            state.SkipWithError("load failed");
            break;
        }
        --objects;
    }
    meter.finish();
    Impl::Archives::destroy(archive);
}

template <class Impl>
std::vector<c_UInt8> archiveBytes(Impl& impl) {
    // Returns an empty vector on failure. Both callers run it before they restart the meter, so
    // these saves are not measured.
    typename Impl::Archives::Save* save = nullptr;
    if (Impl::Archives::create(&save) < 0) return {};
    for (int i = 0; i < valuesPerArchive; ++i) {
        if (impl.topSave(save) < 0) {
            Impl::Archives::destroy(save);
            return {};
        }
    }
    return Impl::Archives::bytesOf(save);
}

// A new archive save, 1,000 top-level saves, the bytes taken and the save
// released.
template <class Impl>
void runSave1000(benchmark::State& state, Impl& impl, Meter& meter) {
    meter.restart();
    for (auto _ : state) {
        typename Impl::Archives::Save* archive = nullptr;
        c_Int32 result = Impl::Archives::create(&archive);
        for (int i = 0; i < valuesPerArchive && result >= 0; ++i) result = impl.topSave(archive);
        // finish releases the archive whatever its result, so only the path that skips it calls
        // destroy.
        if (result >= 0) {
            result = Impl::Archives::finish(archive);
        } else {
            Impl::Archives::destroy(archive);
        }
        if (result < 0) {
            state.SkipWithError("save failed");
            break;
        }
    }
    meter.finish();
}

// The bytes given back (openBuffer), 1,000 top-level loads, the load
// released.
template <class Impl>
void runLoad1000(benchmark::State& state, Impl& impl, Meter& meter) {
    // Made once and reused by every iteration; each iteration opens a new load over the same
    // bytes.
    const std::vector<c_UInt8> bytes = archiveBytes(impl);
    meter.restart();
    for (auto _ : state) {
        typename Impl::Archives::Load* archive = nullptr;
        c_Int32 result = Impl::Archives::open(bytes, &archive);
        for (int i = 0; i < valuesPerArchive && result >= 0; ++i) result = impl.topLoad(archive);
        // Runs after success and failure alike, and inside the loop, so the release is part of the
        // measured time.
        Impl::Archives::destroy(archive);
        if (result < 0) {
            state.SkipWithError("load failed");
            break;
        }
    }
    meter.finish();
}

// Through a file: createFile, 1,000 saves, commitFile; or, for the in-memory
// comparison ("inMemory"), the in-memory save written with writeFile.
template <class Impl>
void runSave1000File(benchmark::State& state, Impl& impl, Meter& meter, bool inMemory) {
    const std::string path = benchFilePath(inMemory ? "inMemory" : "ours");
    meter.restart();
    for (auto _ : state) {
        // Calls the project's functions directly, not through Impl::Archives, so Impl must have a
        // topSave that takes a carca_archiveSave. The check in objectCase ensures that.
        carca_archiveSave* archive = nullptr;
        c_Int32 result = inMemory ? carca_archiveSave_create(&archive) : carca_archiveSave_createFile(path.c_str(), &archive);
        for (int i = 0; i < valuesPerArchive && result >= 0; ++i) result = impl.topSave(archive);
        // Skipped once a save has failed. Both variants write their file within the timed
        // iteration, which keeps them comparable.
        if (result >= 0) result = inMemory ? carca_archiveSave_writeFile(archive, path.c_str()) : carca_archiveSave_commitFile(archive);
        carca_archiveSave_destroy(archive);
        if (result < 0) {
            state.SkipWithError("save failed");
            break;
        }
    }
    meter.finish();
    std::filesystem::remove(path);
}

// openFile and 1,000 loads; or ("inMemory") the file read whole into memory,
// then openBuffer and the loads.
template <class Impl>
void runLoad1000File(benchmark::State& state, Impl& impl, Meter& meter, bool inMemory) {
    const std::string path = benchFilePath(inMemory ? "inMemory" : "ours");
    const std::vector<c_UInt8> bytes = archiveBytes(impl);
    {
        // Written once, before the timer restarts. A write of fewer bytes than asked for counts as
        // a failure, since the loads need the whole archive.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (fd >= 0) ::close(fd);
        if (!written) {
            state.SkipWithError("the archive file could not be written");
            return;
        }
    }
    // Allocated once outside the loop, so the in-memory variant pays for reading the file but not
    // for a new buffer each time. Each iteration destroys its load before the next one overwrites
    // these bytes.
    std::vector<c_UInt8> read(bytes.size());
    meter.restart();
    for (auto _ : state) {
        carca_archiveLoad* archive = nullptr;
        c_Int32 result = 0;
        if (inMemory) {
            // Opening, reading and closing are all timed here, as the counterpart of what openFile
            // is measured for in the other branch.
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const bool wholeRead = fd >= 0 && ::read(fd, read.data(), read.size()) == static_cast<ssize_t>(read.size());
            if (fd >= 0) ::close(fd);
            result = wholeRead ? carca_archiveLoad_openBuffer(read.data(), read.size(), &archive) : -1;
        } else {
            result = carca_archiveLoad_openFile(path.c_str(), &archive);
        }
        for (int i = 0; i < valuesPerArchive && result >= 0; ++i) result = impl.topLoad(archive);
        carca_archiveLoad_destroy(archive);
        if (result < 0) {
            state.SkipWithError("load failed");
            break;
        }
    }
    meter.finish();
    std::filesystem::remove(path);
}

// The file cases run over the project's archives only (ours, and ours
// written or read in memory: inMemory); for other implementations the case
// function is empty.
template <class Impl>
CaseFunction objectCase(Operation operation, c_Int32 count, bool inMemory = false) {
    // Detects the member by name alone, at compile time. Ours has it; Floor does not, even over
    // the project's platform.
    constexpr bool platformArchives = requires { Impl::throughFiles; };
    // For operations without a file, inMemory would merely repeat the case of \"ours\".
    if (inMemory && !throughFile(operation)) return {};
    if (throughFile(operation) && !platformArchives) return {};
    return [operation, count, inMemory](benchmark::State& state) {
        // Created when the case runs, not when it is added. The benchmark library may call this
        // function several times while it settles the iteration count, and each call builds and
        // checks the values afresh.
        auto impl = std::make_unique<Impl>(count);
        if (impl->problem != nullptr) {
            state.SkipWithError(impl->problem);
            return;
        }
        Meter meter(state, operation, static_cast<std::int64_t>(impl->record.size()));
        switch (operation) {
            case Operation::nestedSave: runNestedSave(state, *impl, meter); break;
            case Operation::nestedLoad: runNestedLoad(state, *impl, meter); break;
            case Operation::topSave: runTopSave(state, *impl, meter); break;
            case Operation::topLoad: runTopLoad(state, *impl, meter); break;
            case Operation::save1000: runSave1000(state, *impl, meter); break;
            case Operation::load1000: runLoad1000(state, *impl, meter); break;
            case Operation::save1000File:
            case Operation::load1000File:
                // The return above already keeps other implementations away at run time, but the
                // branch must also be discarded at compile time: the file functions would not
                // compile with an Impl whose topSave takes a standin_archiveSave.
                if constexpr (platformArchives) {
                    if (operation == Operation::save1000File) {
                        runSave1000File(state, *impl, meter, inMemory);
                    } else {
                        runLoad1000File(state, *impl, meter, inMemory);
                    }
                }
                break;
        }
    };
}

// memcpy of the same bytes: one record per value, or the 1,000 records of an
// archive in one copy.
template <class T>
CaseFunction memcpyCase(Operation operation, c_Int32 count) {
    if (throughFile(operation)) return {};
    return [operation, count](benchmark::State& state) {
        std::vector<c_UInt8> record;
        {
            // The sample lives in this block only; just its record's bytes are kept for the
            // copies.
            Sample<T> sample(count);
            record = libraryRecord(sample.value);
        }
        const std::size_t copyBytes = record.size() * static_cast<std::size_t>(valuesPerOperation(operation));
        // A copy starts at an offset of at most reusedObjectBytes, so the furthest one ends
        // exactly at the end of the area.
        const std::size_t area = copyBytes + static_cast<std::size_t>(reusedObjectBytes);
        // The contents do not matter to the copy. Filling both vectors writes to their memory
        // before the timer starts, so first-touch page faults stay out of the times.
        std::vector<c_UInt8> from(area, 0x5A);
        std::vector<c_UInt8> to(area, 0);
        const bool save = saving(operation);
        Meter meter(state, operation, static_cast<std::int64_t>(record.size()));
        std::size_t offset = 0;
        meter.restart();
        for (auto _ : state) {
            // The same reset rule as in runNestedSave, so the copies move through a comparable
            // range of memory.
            if (offset > static_cast<std::size_t>(reusedObjectBytes)) offset = 0;
            // A save copies into the growing object; a load out of it into the value.
            if (save) {
                std::memcpy(to.data() + offset, from.data(), copyBytes);
            } else {
                std::memcpy(to.data(), from.data() + offset, copyBytes);
            }
            // Makes the compiler treat the copied bytes as observed; nothing else reads them, so
            // the copies could otherwise be removed.
            benchmark::ClobberMemory();
            offset += copyBytes;
        }
        meter.finish();
    };
}

void addCases() {
    addCasesForEveryType("ours", []<class T>(Operation operation, c_Int32 count) {
        return objectCase<Ours<T>>(operation, count);
    });
    // Passing true selects the in-memory variant, which yields a case for the two file operations
    // and an empty function for the rest.
    addCasesForEveryType("inMemory", []<class T>(Operation operation, c_Int32 count) {
        return objectCase<Ours<T>>(operation, count, true);
    });
    addCasesForEveryType("floor", []<class T>(Operation operation, c_Int32 count) {
        return objectCase<Floor<StandIn, StandInArchives, T>>(operation, count);
    });
    // The same floor code as above with the project's services and archives, so the two differ in
    // what lies beneath the calls.
    addCasesForEveryType("floorPlatform", []<class T>(Operation operation, c_Int32 count) {
        return objectCase<Floor<Platform, PlatformArchives, T>>(operation, count);
    });
    addCasesForEveryType("memcpy", []<class T>(Operation operation, c_Int32 count) {
        return memcpyCase<T>(operation, count);
    });
    // These two add nothing in a build without the respective library, so they are called
    // unconditionally.
    addPeerCerealCases();
    addPeerBoostCases();
    registerCases();
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    // The integer 1 has its 1 in the lowest-addressed byte on a little-endian host and a 0 there
    // on a big-endian one.
    const std::uint32_t probe = 1;
    unsigned char firstByte = 0;
    std::memcpy(&firstByte, &probe, 1);
    if (firstByte != 1) {
        std::fprintf(stderr, "the stand-in stores little-endian words as they are: this host is not little-endian\n");
        return 1;
    }
    // Names the absent libraries, or is empty when both are present. An absence is no error: the
    // run continues, with a note on stderr and in the benchmark's context so that the results show
    // it.
    const char* missing = bench::builtWithCereal() ? (bench::builtWithBoost() ? "" : "boost")
                                                   : (bench::builtWithBoost() ? "cereal" : "cereal boost");
    if (*missing != '\0') std::fprintf(stderr, "built without the peers' archives: %s\n", missing);
    benchmark::AddCustomContext("peers missing", *missing != '\0' ? missing : "none");
    // Freed memory stays with the process, and blocks up to 32 MiB come from
    // its heap: no case pays for pages that an earlier case gave back, so
    // that the order of the cases does not change their times.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // 1 GiB: free memory at the top of the heap is kept up to this size. Setting the thresholds
    // also stops glibc from adjusting them as blocks are freed. Both calls come before any case
    // allocates.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    bench::addCases();
    // Initialize removes the flags it knows from argv, so whatever is left is a mistyped option,
    // and the program ends with 1 before measuring anything.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
