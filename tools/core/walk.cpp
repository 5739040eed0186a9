#include "walk.hpp"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "files.hpp"

namespace zelarmt_tool {

namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

// The largest object whose block the walk keeps for the next take.
constexpr std::uint64_t keptBlockSize = std::uint64_t{64} << 10;

// What the walk of one record found.
struct Found {
    enum Kind { sound, bareFields, faulty } kind = sound;
    std::optional<Problem> problem;  // when faulty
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
                 std::uint32_t recordIndex);
};

Found Walk::record(carca_archiveObjectLoad& object, std::uint32_t objectIndex, std::uint64_t objectOffset,
                   std::uint32_t recordIndex) {
    const std::uint64_t start = object.readPosition;
    const bool first = recordIndex == 0;
    Record record{objectIndex, recordIndex, objectOffset + start, 0, 0, 0, {}};
    auto problem = [&](std::string what) {
        return Found{Found::faulty, Problem{objectIndex, record.offset, std::move(what)}};
    };
    const char* typeName = nullptr;
    const zelarmt::Verdict verdict =
        zelarmt::judgeRecord(object, first, [&](auto type, const zelarmt::Preamble& preamble) {
            using T = typename decltype(type)::type;
            typeName = zelarmt::Traits<T>::name;
            record.version = preamble.version;
            record.tag = preamble.tag;
            record.length = static_cast<std::uint32_t>(preamble.length);
            return typed<T>(object, record, preamble);
        });
    if (verdict.kind == zelarmt::Verdict::record) return Found{};
    if (verdict.kind == zelarmt::Verdict::bareFields) return Found{Found::bareFields, std::nullopt};
    if (isResourceFailure(verdict.code)) throw resourceFailure(name, verdict.code);
    if (typeName == nullptr && verdict.knownTag) {
        return problem(number(object.size - start) + " bytes after the last record do not form a record: " +
                       resultWords(verdict.code));
    }
    if (!verdict.knownTag) {
        return problem("unknown tag " + std::to_string(verdict.preamble.tag) + " (record version " +
                       std::to_string(verdict.preamble.version) + ", length " +
                       number(static_cast<std::uint32_t>(verdict.preamble.length)) + ")");
    }
    return problem(std::string(typeName) + " record refused: " + resultWords(verdict.code));
}

// The archive, opened: a regular file by its path, anything else as a stream;
// a regular file read once is a stream whose faults the file's diagnosis
// tells.
struct Opened {
    zelarmt::ArchiveLoad load{nullptr};
    bool stream = false;
    bool diagnoseFaults = false;
};

// The code named is the one carca_archiveLoad_openFile gives an empty file.
Problem empty() { return Problem{0, 0, "empty file, not an archive (carcaResultTruncated)", false}; }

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
        // A pipe that holds a megabyte, the stream load's buffer, where the
        // system allows it: a sixteenth of the switches between writer and
        // reader that its 64 KiB take. Nothing changes when it does not.
        if (!input.regular()) (void)::fcntl(input.descriptor(), F_SETPIPE_SZ, 1 << 20);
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
    std::uint32_t bareObjects = 0;  // for a run of objects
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

// ---- walking runs of objects, on one thread or several ---------------------------
// The archive load hands out runs of whole frames (carca_archiveLoad_popFrontRun:
// one pass over the frame headers, 256 KiB at a time, a stream read straight
// into the run's block), one thread at a time under a lock; the thread that
// holds a run checks each object's checksum as it takes it out
// (carca_archiveRun_popFrontObject) and walks its records with values of its
// own while the others take theirs. The problem told is the first in object
// order, as one thread taking object after object finds it: a fault of a frame
// or of a checksum against a refused record, whichever comes first; where the
// file's diagnosis tells the fault, a fault wins wherever it lies. A constant
// and one run's block per thread are held (a run larger than the block holds
// one object alone).

// An object larger than a run's block (256 KiB) is alone in a run of its own.
constexpr std::uint64_t largeObject = std::uint64_t{256} << 10;

struct RunDeleter {
    void operator()(carca_archiveRun* run) const { carca_archiveRun_destroy(run); }
};

class SharedWalk {
public:
    SharedWalk(const InputFile& input, const std::string& path, const Opened& opened, WalkVisitor& visitor,
               bool measureExtra, WalkSummary& summary, Progress& progress)
        : input_(input), path_(path), opened_(opened), visitor_(visitor), measureExtra_(measureExtra),
          summary_(summary), progress_(progress) {}

    // The problem a single thread taking object after object finds, or nothing.
    std::optional<Problem> run(unsigned threads) {
        require(carca_archiveLoad_remainingObjects(opened_.load.get(), &count_), "carca_archiveLoad_remainingObjects");
        std::vector<std::thread> others;
        for (unsigned i = 1; i < threads; ++i) others.emplace_back([this] { work(); });
        work();
        for (std::thread& other : others) other.join();
        if (failure_) std::rethrow_exception(failure_);
        summary_.objects += objects_;
        summary_.records += records_;
        summary_.bareObjects += bareObjects_;
        if (fault_ && (opened_.diagnoseFaults || !refused_ || fault_->object < refused_->object)) {
            if (opened_.diagnoseFaults) return diagnosis(input_, path_);
            return std::move(fault_);
        }
        return std::move(refused_);
    }

private:
    const InputFile& input_;
    const std::string& path_;
    const Opened& opened_;
    WalkVisitor& visitor_;
    const bool measureExtra_;
    WalkSummary& summary_;
    Progress& progress_;

    std::uint32_t count_ = 0;  // the header's object count
    std::mutex mutex_;
    // Under the lock: the load, and what was found.
    bool done_ = false;
    std::optional<Problem> fault_;    // the first fault of a frame or a checksum
    std::optional<Problem> refused_;  // the first refused record
    std::uint32_t objects_ = 0;
    std::uint64_t records_ = 0;
    std::uint32_t bareObjects_ = 0;
    std::exception_ptr failure_;
    // The first object found at fault so far: the objects after it need no
    // walk, and their frames are read only where a fault could still win.
    std::atomic<std::uint32_t> firstProblem_{UINT32_MAX};

    std::uint32_t firstProblem() const { return firstProblem_.load(std::memory_order_relaxed); }

    void lowerFirstProblem(std::uint32_t object) {
        std::uint32_t seen = firstProblem();
        while (object < seen && !firstProblem_.compare_exchange_weak(seen, object)) {}
    }

    // Under the lock.
    static void keepFirst(std::optional<Problem>& kept, Problem&& problem) {
        if (!kept || problem.object < kept->object) kept = std::move(problem);
    }

    // Under the lock: the next run into `run`; false when there is none.
    bool takeRun(carca_archiveRun* run) {
        if (done_) return false;
        std::uint32_t left = 0;
        require(carca_archiveLoad_remainingObjects(opened_.load.get(), &left), "carca_archiveLoad_remainingObjects");
        std::uint64_t offset = 0;
        require(carca_archiveLoad_nextObjectOffset(opened_.load.get(), &offset), "carca_archiveLoad_nextObjectOffset");
        const c_Int32 result = carca_archiveLoad_popFrontRun(opened_.load.get(), run);
        if (result >= 0) {
            progress_.update(offset);
            return true;
        }
        done_ = true;
        if (result == carcaResultNoMoreObjects) return false;
        // The index of the frame at fault: the objects taken so far.
        const std::uint32_t index = count_ - left;
        if (isResourceFailure(result)) throw resourceFailure(input_.name(), result);
        std::uint64_t fault = offset;
        if (opened_.stream) {
            require(carca_archiveLoad_nextObjectOffset(opened_.load.get(), &fault),
                    "carca_archiveLoad_nextObjectOffset");
        }
        lowerFirstProblem(index);
        keepFirst(fault_, opened_.stream ? Problem{index, fault, resultWords(result)}
                                         : Problem{index, offset, "archive object unreadable: " + resultWords(result)});
        return false;
    }

    // What the walk of one run found.
    struct RunWalked {
        std::uint32_t objects = 0;
        ObjectWalked walked;
        std::optional<Problem> fault;
        bool large = false;  // the run is one object larger than a run's block
    };

    // Takes the run's next object and walks it: false past its last object,
    // and at a fault.
    bool walkNext(Walk& walk, carca_archiveRun* run, RunWalked& found) {
        carca_archiveObjectLoad* object = nullptr;
        std::uint32_t index = 0;
        std::uint64_t offset = 0;
        const c_Int32 result = carca_archiveRun_popFrontObject(run, &object, &index, &offset);
        if (result == carcaResultNoMoreObjects) return false;
        if (result < 0) {
            lowerFirstProblem(index);
            found.fault = Problem{index, offset, resultWords(result)};
            return false;
        }
        if (index > firstProblem()) return opened_.diagnoseFaults;
        if (object->size > largeObject) found.large = true;
        visitor_.object(index, offset, object->size);
        ++found.objects;
        ObjectWalked one = walkObject(walk, *object, index, offset, nullptr);
        found.walked.records += one.records;
        if (one.bare) ++found.walked.bareObjects;
        if (one.problem) {
            lowerFirstProblem(index);
            found.walked.problem = std::move(one.problem);
            return opened_.diagnoseFaults;
        }
        return true;
    }

    // Under the lock.
    void keep(RunWalked& found) {
        objects_ += found.objects;
        records_ += found.walked.records;
        bareObjects_ += found.walked.bareObjects;
        if (found.walked.problem) keepFirst(refused_, std::move(*found.walked.problem));
        if (found.fault) keepFirst(fault_, std::move(*found.fault));
    }

    static std::unique_ptr<carca_archiveRun, RunDeleter> newRun() {
        carca_archiveRun* made = nullptr;
        if (carca_archiveRun_create(&made) < 0) throw std::bad_alloc();
        return std::unique_ptr<carca_archiveRun, RunDeleter>(made);
    }

    void work() {
        try {
            Walk walk{visitor_, measureExtra_, input_.name(), {}};
            auto run = newRun();
            for (;;) {
                RunWalked found;
                bool more = false;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    // Past a problem, only the frames that a fault could still win in.
                    if (firstProblem() != UINT32_MAX && !opened_.diagnoseFaults) done_ = true;
                    if (!takeRun(run.get())) return;
                    // A run of one large object is walked, and its block let
                    // go, before the lock is, so that one large object is
                    // held at a time, as on one thread.
                    more = walkNext(walk, run.get(), found);
                    if (found.large) {
                        while (more) more = walkNext(walk, run.get(), found);
                        run = newRun();
                        keep(found);
                        continue;
                    }
                }
                while (more) more = walkNext(walk, run.get(), found);
                std::lock_guard<std::mutex> lock(mutex_);
                keep(found);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            done_ = true;
        }
    }
};

}  // namespace

void releaseBlock(carca_archiveObjectLoad& object) {
    carca_archiveObjectLoad_destruct(&object);
    require(carca_archiveObjectLoad_construct(&object), "carca_archiveObjectLoad_construct");
}

std::string Problem::text(const std::string& name) const {
    zelarmt::Error::Context context;
    context.path = name;
    context.hasObject = context.hasOffset = located;
    context.object = object;
    context.offset = offset;
    return zelarmt::Error::place(context) + what;
}

namespace {

// Walks the objects of the opened archive on this thread; the first problem,
// or nothing.
std::optional<Problem> walkObjects(InputFile& input, const std::string& path, Opened& opened, Walk& walk,
                                   WalkVisitor& visitor, WalkSummary& summary, Progress& progress) {
    std::uint32_t count = 0;
    require(carca_archiveLoad_remainingObjects(opened.load.get(), &count), "carca_archiveLoad_remainingObjects");
    // The first refused record, kept while the frames after it are checked
    // when a faulty frame is to win over it.
    std::optional<Problem> refused;
    // One object load for all. Its block is kept from one take to the next
    // while it is small, so that the take writes into it; a large one is
    // released before the next take, so that no two large blocks are held
    // at once.
    zelarmt::ObjectLoad taken;
    carca_archiveObjectLoad& object = taken.get();
    bool stopped = false;
    for (std::uint32_t index = 0; index < count && !stopped; ++index) {
        const bool known = refused.has_value();
        // Past a refused record, only the frames that a fault could still win in.
        stopped = known && !opened.diagnoseFaults;
        if (stopped) break;
        std::uint64_t offset = 0;
        require(carca_archiveLoad_nextObjectOffset(opened.load.get(), &offset), "carca_archiveLoad_nextObjectOffset");
        if (object.size > keptBlockSize) releaseBlock(object);
        const c_Int32 popped = carca_archiveLoad_popFrontArchiveObjectLoad(opened.load.get(), &object);
        if (popped < 0) return takeFailure(input, path, opened, index, offset, popped);
        if (known) continue;
        visitor.object(index, offset, object.size);
        ++summary.objects;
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
        if (end >= 0) return Problem{count, offset, "an object past the header's count"};
        if (end != carcaResultNoMoreObjects) return takeFailure(input, path, opened, count, offset, end);
    }
    return refused;
}

}  // namespace

std::optional<Problem> walkArchive(const std::string& path, WalkVisitor& visitor, bool measureExtra,
                                   WalkSummary& summary, const std::string& command, WalkOptions options) {
    InputFile input(path);
    summary.name = input.name();
    Opened opened;
    Progress progress(command + " " + input.name(), input.size());
    const auto refused = openArchive(input, path, options.onePass, opened);
    Walk walk{visitor, measureExtra, input.name(), {}};
    if (!refused) {
        if (options.onePass || options.threads > 1) {
            return SharedWalk(input, path, opened, visitor, measureExtra, summary, progress).run(options.threads);
        }
        return walkObjects(input, path, opened, walk, visitor, summary, progress);
    }
    if (!refused->located || !input.regular()) return refused;
    // A damaged file: the objects before the damage are walked as a stream
    // of the same bytes would be, so that what is shown does not depend on
    // how the bytes arrive; the problem told is the diagnosis's.
    if (::lseek(input.descriptor(), 0, SEEK_SET) != 0) throw systemFailure(input.name(), errno);
    carca_archiveLoad* made = nullptr;
    const c_Int32 result = carca_archiveLoad_openStream(input.descriptor(), &made);
    if (isResourceFailure(result)) throw resourceFailure(input.name(), result);
    if (result < 0) return refused;
    Opened streamed;
    streamed.load = zelarmt::ArchiveLoad(made);
    streamed.stream = true;
    WalkSummary prefix;
    summary.streamed = walkObjects(input, path, streamed, walk, visitor, prefix, progress);
    return refused;
}

}  // namespace zelarmt_tool
