#include "walk.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "files.hpp"

namespace zelarmt_tool {

namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

// The largest object whose block the walk keeps for the next take.
constexpr std::uint64_t keptBlockSize = std::uint64_t{64} << 10;

// What the walk of one record found.
struct Found {
    enum Kind { sound, bareFields, faulty } kind = sound;
    Problem problem{};
};

struct Walk {
    WalkVisitor& visitor;
    bool measureExtra;
    const std::string& name;

    // One value per type, loaded into record after record, so that a load
    // reuses what the last one of its type made (the deformable transform's
    // lists, the polynomial's numbers). A large record is loaded into a value
    // of its own, which lives for that record only, so that a large value is
    // not kept while the next object is read.
    Values values;

    template <class T>
    c_Int32 typed(carca_archiveObjectLoad& object, Record& record, const zelarmt::Preamble& preamble) {
        if (static_cast<std::uint32_t>(preamble.length) > keptBlockSize) {
            zelarmt::Value<T> made;
            return typedInto(object, record, preamble, made.get());
        }
        return typedInto(object, record, preamble, values.get<T>());
    }

    // Loads the record into `value` and shows it to the visitor; on failure
    // the library's result says why. The good path builds no text.
    template <class T>
    c_Int32 typedInto(carca_archiveObjectLoad& object, Record& record, const zelarmt::Preamble& preamble, T& value) {
        using Traits = zelarmt::Traits<T>;
        const std::uint64_t start = object.readPosition;
        const c_Int32 result = Traits::nestedLoad(&object, &value);
        if (result < 0) return result;
        if (measureExtra) {
            // The field reader once more, from the payload's start, tells how
            // much of the record the type reads.
            const std::uint64_t end = object.readPosition;
            object.readPosition = start + preamble.size;
            if (Traits::fieldLoad(&object, &value) >= 0 && object.readPosition < end) {
                record.extra = {object.bytes + object.readPosition, static_cast<std::size_t>(end - object.readPosition)};
            }
            object.readPosition = end;
        }
        visitor.record(record, RecordValue{&std::as_const(value)});
        return result;
    }

    Found record(carca_archiveObjectLoad& object, std::uint32_t objectIndex, std::uint64_t objectOffset,
                 std::uint32_t recordIndex) {
        const std::uint64_t start = object.readPosition;
        const bool first = recordIndex == 0;
        Record record{objectIndex, recordIndex, objectOffset + start, 0, 0, 0, {}};
        auto problem = [&](std::string what) {
            return Found{Found::faulty, Problem{objectIndex, record.offset, std::move(what)}};
        };
        zelarmt::Preamble preamble;
        const c_Int32 peeked = zelarmt::peekPreamble(object, preamble);
        if (peeked < 0) {
            if (first) return Found{Found::bareFields};
            return problem(number(object.size - start) + " bytes after the last record do not form a record: " +
                           resultWords(peeked));
        }
        record.version = preamble.version;
        record.tag = preamble.tag;
        record.length = static_cast<std::uint32_t>(preamble.length);
        c_Int32 loaded = 0;
        const char* typeName = nullptr;
        const bool known = zelarmt::withTag(preamble.tag, [&](auto type) {
            using T = typename decltype(type)::type;
            typeName = zelarmt::Traits<T>::name;
            loaded = typed<T>(object, record, preamble);
        });
        if (!known) {
            if (first) return Found{Found::bareFields};
            return problem("unknown tag " + std::to_string(record.tag) + " (record version " +
                           std::to_string(record.version) + ", length " + number(record.length) + ")");
        }
        if (loaded >= 0) return Found{};
        if (isResourceFailure(loaded)) throw resourceFailure(name, loaded);
        if (first && loaded == resultBadRecordLength) return Found{Found::bareFields};
        return problem(std::string(typeName) + " record refused: " + resultWords(loaded));
    }
};

// The archive, opened: a regular file by its path, anything else as a stream;
// a regular file read once is a stream whose faults the file's diagnosis
// tells.
struct Opened {
    zelarmt::ArchiveLoad load{nullptr};
    bool stream = false;
    bool diagnoseFaults = false;
};

Problem empty() { return Problem{0, 0, "empty file, not an archive", false}; }

// The archive service's diagnosis of a regular file it refused, made through
// its bounded window: where the fault is.
Problem diagnosis(const InputFile& input, const std::string& path) {
    std::uint32_t badObject = 0;
    std::uint64_t badOffset = 0;
    const c_Int32 diagnosed = carca_archive_diagnoseFile(path.c_str(), &badObject, &badOffset);
    if (isResourceFailure(diagnosed) || diagnosed == carcaResultNotRegularFile) {
        throw resourceFailure(input.name(), diagnosed);
    }
    // A file that is sound by the time it is diagnosed changed since it was opened.
    if (diagnosed >= 0) throw resourceFailure(input.name(), carcaResultFileChanged);
    return Problem{badObject, badOffset, resultWords(diagnosed)};
}

// Opens the archive. When the archive service refuses a regular file, its
// diagnosis of the file says where.
std::optional<Problem> openArchive(InputFile& input, const std::string& path, bool onePass, Opened& opened) {
    carca_archiveLoad* made = nullptr;
    if (input.emptyFile()) return empty();
    if (!input.regular() || onePass) {
        opened.stream = true;
        opened.diagnoseFaults = input.regular();
        const c_Int32 result = carca_archiveLoad_openStream(input.descriptor(), &made);
        if (isResourceFailure(result)) throw resourceFailure(input.name(), result);
        if (result < 0) return opened.diagnoseFaults ? diagnosis(input, path) : Problem{0, 0, resultWords(result)};
        opened.load = zelarmt::ArchiveLoad(made);
        return std::nullopt;
    }
    const c_Int32 result = carca_archiveLoad_openFile(path.c_str(), &made);
    if (result >= 0) {
        opened.load = zelarmt::ArchiveLoad(made);
        return std::nullopt;
    }
    if (isResourceFailure(result) || result == carcaResultNotRegularFile) throw resourceFailure(input.name(), result);
    return diagnosis(input, path);
}

// A take that failed: a fault of the stream, told where it lies, or a failure
// of the machine.
Problem takeFailure(const InputFile& input, const std::string& path, const Opened& opened, std::uint32_t index,
                    std::uint64_t offset, c_Int32 result) {
    if (isResourceFailure(result)) throw resourceFailure(input.name(), result);
    if (opened.diagnoseFaults) return diagnosis(input, path);
    if (opened.stream) {
        std::uint64_t fault = 0;
        require(carca_archiveLoad_nextObjectOffset(opened.load.get(), &fault), "carca_archiveLoad_nextObjectOffset");
        return Problem{index, fault, resultWords(result)};
    }
    return Problem{index, offset, "archive object unreadable: " + resultWords(result)};
}

// What walking one object's records found.
struct ObjectWalked {
    std::uint64_t records = 0;
    bool bare = false;
    std::optional<Problem> problem;
};

ObjectWalked walkObject(Walk& walk, carca_archiveObjectLoad& object, std::uint32_t index, std::uint64_t offset,
                        Progress* progress) {
    ObjectWalked walked;
    for (std::uint32_t record = 0; object.readPosition < object.size; ++record) {
        Found found = walk.record(object, index, offset, record);
        if (found.kind == Found::faulty) {
            walked.problem = std::move(found.problem);
            return walked;
        }
        if (found.kind == Found::bareFields) {
            walk.visitor.bareFields(index, offset, {object.bytes, static_cast<std::size_t>(object.size)});
            walked.bare = true;
            return walked;
        }
        ++walked.records;
        if (progress != nullptr) progress->update(offset + object.readPosition);
    }
    return walked;
}

// ---- walking on several threads ------------------------------------------------
// The reading thread takes the objects out in order and copies them into
// runs; each worker walks a run at a time with values of its own. A run
// holds at most a megabyte of objects; an object larger than that is walked
// by the reading thread itself, where it was taken, so that one large
// object's block is held at a time, as on one thread. There are as many
// runs as threads: a constant, that many megabytes and one object's block are
// what is held.

constexpr std::size_t runBytes = std::size_t{1} << 20;
constexpr std::size_t runObjects = std::size_t{1} << 14;

struct ObjectRun {
    struct Entry {
        std::uint32_t index;
        std::uint64_t offset;
        std::size_t begin;
        std::uint64_t size;
    };
    std::vector<c_UInt8> bytes;
    std::vector<Entry> entries;
    // What the worker found: the records, the objects of bare fields, and the
    // first problem.
    std::uint64_t records = 0;
    std::uint32_t bareObjects = 0;
    std::optional<Problem> problem;

    bool full(std::uint64_t nextSize) const {
        return entries.size() == runObjects ||
               (!entries.empty() && bytes.size() + nextSize > runBytes);
    }
    void clear() {
        bytes.clear();
        entries.clear();
        records = 0;
        bareObjects = 0;
        problem.reset();
    }
};

class RunWalkers {
public:
    RunWalkers(unsigned threads, WalkVisitor& visitor, bool measureExtra, const std::string& name)
        : runs_(threads) {
        for (ObjectRun& run : runs_) free_.push_back(&run);
        for (unsigned i = 1; i < threads; ++i) {
            workers_.emplace_back([this, &visitor, measureExtra, &name] { work(visitor, measureExtra, name); });
        }
    }
    RunWalkers(const RunWalkers&) = delete;
    RunWalkers& operator=(const RunWalkers&) = delete;
    ~RunWalkers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }

    // Whether the object is walked where it was taken rather than in a run.
    static bool walksInPlace(const carca_archiveObjectLoad& object) { return object.size > runBytes; }

    // Copies the object just taken into the run being filled, handing that
    // run to the workers first when the object does not fit.
    void add(const carca_archiveObjectLoad& object, std::uint32_t index, std::uint64_t offset) {
        if (filling_ != nullptr && filling_->full(object.size)) handOver();
        if (filling_ == nullptr) filling_ = nextFree();
        ObjectRun& run = *filling_;
        const std::size_t begin = run.bytes.size();
        run.bytes.insert(run.bytes.end(), object.bytes, object.bytes + object.size);
        run.entries.push_back({index, offset, begin, object.size});
    }

    // What the reading thread found in an object it walked in place.
    void walkedInPlace(std::uint32_t index, ObjectWalked walked) {
        if (walked.problem) noteFault(index);
        std::lock_guard<std::mutex> lock(mutex_);
        records_ += walked.records;
        if (walked.bare) ++bareObjects_;
        if (walked.problem && (!problem_ || walked.problem->object < problem_->object)) problem_ = std::move(walked.problem);
    }

    // The first object found at fault so far: the objects after it need no walk.
    std::uint32_t firstFault() const { return firstFault_.load(std::memory_order_relaxed); }

    // Waits for every run, then sums them up: the first problem, in object
    // order, or nothing.
    std::optional<Problem> finish(WalkSummary& summary) {
        if (filling_ != nullptr) handOver();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return pending_ == 0; });
        if (failure_) std::rethrow_exception(failure_);
        summary.records += records_;
        summary.bareObjects += bareObjects_;
        return std::move(problem_);
    }

private:
    std::vector<ObjectRun> runs_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ObjectRun*> free_;
    std::deque<ObjectRun*> filled_;
    ObjectRun* filling_ = nullptr;
    std::size_t pending_ = 0;  // runs handed over and not yet summed up
    bool closing_ = false;
    std::atomic<std::uint32_t> firstFault_{UINT32_MAX};
    std::uint64_t records_ = 0;
    std::uint32_t bareObjects_ = 0;
    std::optional<Problem> problem_;
    std::exception_ptr failure_;

    ObjectRun* nextFree() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty(); });
        ObjectRun* run = free_.back();
        free_.pop_back();
        return run;
    }

    void handOver() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            filled_.push_back(filling_);
            ++pending_;
        }
        filling_ = nullptr;
        changed_.notify_all();
    }

    void walkRun(Walk& walk, ObjectRun& run) {
        for (const ObjectRun::Entry& entry : run.entries) {
            if (entry.index > firstFault()) return;
            carca_archiveObjectLoad view{entry.size, 0, run.bytes.data() + entry.begin};
            ObjectWalked walked = walkObject(walk, view, entry.index, entry.offset, nullptr);
            run.records += walked.records;
            if (walked.bare) ++run.bareObjects;
            if (walked.problem) {
                run.problem = std::move(walked.problem);
                noteFault(entry.index);
                return;
            }
        }
    }

    void noteFault(std::uint32_t index) {
        std::uint32_t seen = firstFault();
        while (index < seen && !firstFault_.compare_exchange_weak(seen, index)) {}
    }

    void work(WalkVisitor& visitor, bool measureExtra, const std::string& name) {
        Walk walk{visitor, measureExtra, name, {}};
        for (;;) {
            ObjectRun* run = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return closing_ || !filled_.empty(); });
                if (filled_.empty()) return;
                run = filled_.front();
                filled_.pop_front();
            }
            std::exception_ptr failed;
            try {
                walkRun(walk, *run);
            } catch (...) {
                failed = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (failed && !failure_) failure_ = failed;
                records_ += run->records;
                bareObjects_ += run->bareObjects;
                if (run->problem && (!problem_ || run->problem->object < problem_->object)) problem_ = std::move(run->problem);
                run->clear();
                free_.push_back(run);
                --pending_;
            }
            changed_.notify_all();
        }
    }
};

}  // namespace

void releaseBlock(carca_archiveObjectLoad& object) {
    carca_archiveObjectLoad_destruct(&object);
    require(carca_archiveObjectLoad_construct(&object), "carca_archiveObjectLoad_construct");
}

std::string Problem::text(const std::string& name) const {
    if (!located) return name + ": " + what;
    return name + ": object " + std::to_string(object) + ", byte " + std::to_string(offset) + ": " + what;
}

std::optional<Problem> walkArchive(const std::string& path, WalkVisitor& visitor, bool measureExtra,
                                   WalkSummary& summary, const std::string& command, WalkOptions options) {
    InputFile input(path);
    summary.name = input.name();
    Opened opened;
    if (auto refused = openArchive(input, path, options.onePass, opened)) return refused;
    std::uint32_t count = 0;
    require(carca_archiveLoad_remainingObjects(opened.load.get(), &count), "carca_archiveLoad_remainingObjects");
    Walk walk{visitor, measureExtra, input.name(), {}};
    std::optional<RunWalkers> walkers;
    if (options.threads > 1) walkers.emplace(options.threads, visitor, measureExtra, input.name());
    Progress progress(command + " " + input.name(), input.size());
    // The first refused record, kept while the frames after it are checked
    // when a faulty frame is to win over it; with the walkers, what they find.
    std::optional<Problem> refused;
    auto firstRefused = [&]() -> std::optional<Problem>& {
        if (walkers) {
            std::optional<Problem> found = walkers->finish(summary);
            walkers.reset();
            if (found) refused = std::move(found);
        }
        return refused;
    };
    // One object load for all. Its block is kept from one take to the next
    // while it is small, so that the take writes into it; a large one is
    // released before the next take, so that no two large blocks are held
    // at once.
    zelarmt::ObjectLoad taken;
    carca_archiveObjectLoad& object = taken.get();
    bool stopped = false;
    for (std::uint32_t index = 0; index < count && !stopped; ++index) {
        const bool known = refused || (walkers && walkers->firstFault() < index);
        // Past a refused record, only the frames that a fault could still win in.
        stopped = known && !opened.diagnoseFaults;
        if (stopped) break;
        std::uint64_t offset = 0;
        require(carca_archiveLoad_nextObjectOffset(opened.load.get(), &offset), "carca_archiveLoad_nextObjectOffset");
        if (object.size > keptBlockSize) releaseBlock(object);
        const c_Int32 popped = carca_archiveLoad_popFrontArchiveObjectLoad(opened.load.get(), &object);
        if (popped < 0) {
            Problem fault = takeFailure(input, path, opened, index, offset, popped);
            // In a stream, a record refused before the fault comes first.
            if (!opened.diagnoseFaults && firstRefused()) return refused;
            return fault;
        }
        if (known) continue;
        visitor.object(index, offset, object.size);
        ++summary.objects;
        if (walkers && RunWalkers::walksInPlace(object)) {
            walkers->walkedInPlace(index, walkObject(walk, object, index, offset, &progress));
            continue;
        }
        if (walkers) {
            walkers->add(object, index, offset);
            progress.update(offset + object.size);
            continue;
        }
        ObjectWalked walked = walkObject(walk, object, index, offset, &progress);
        if (walked.problem) {
            refused = std::move(walked.problem);
            continue;
        }
        if (walked.bare) ++summary.bareObjects;
        summary.records += walked.records;
    }
    if (opened.stream && !stopped && !(refused && !opened.diagnoseFaults)) {
        // A stream is sound only when it ends with its last object.
        std::uint64_t offset = 0;
        require(carca_archiveLoad_nextObjectOffset(opened.load.get(), &offset), "carca_archiveLoad_nextObjectOffset");
        releaseBlock(object);
        const c_Int32 end = carca_archiveLoad_popFrontArchiveObjectLoad(opened.load.get(), &object);
        if (end != carcaResultNoMoreObjects) {
            Problem fault = end >= 0 ? Problem{count, offset, "an object past the header's count"}
                                     : takeFailure(input, path, opened, count, offset, end);
            if (!opened.diagnoseFaults && firstRefused()) return refused;
            return fault;
        }
    }
    return std::move(firstRefused());
}

}  // namespace zelarmt_tool
