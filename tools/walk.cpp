#include "walk.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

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
        if (verdict.kind == zelarmt::Verdict::bareFields) return Found{Found::bareFields};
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
};

// The archive, opened: a regular file by its path, anything else as a stream.
struct Opened {
    zelarmt::ArchiveLoad load{nullptr};
    bool stream = false;
};

Problem empty() { return Problem{0, 0, "empty file, not an archive", false}; }

// Opens the archive. When the archive service refuses a regular file, its
// diagnosis of the file, made through the same bounded window, says where.
std::optional<Problem> openArchive(InputFile& input, const std::string& path, Opened& opened) {
    carca_archiveLoad* made = nullptr;
    if (input.emptyFile()) return empty();
    if (!input.regular()) {
        opened.stream = true;
        const c_Int32 result = carca_archiveLoad_openStream(input.descriptor(), &made);
        if (isResourceFailure(result)) throw resourceFailure(input.name(), result);
        if (result < 0) return Problem{0, 0, resultWords(result)};
        opened.load = zelarmt::ArchiveLoad(made);
        return std::nullopt;
    }
    const c_Int32 result = carca_archiveLoad_openFile(path.c_str(), &made);
    if (result >= 0) {
        opened.load = zelarmt::ArchiveLoad(made);
        return std::nullopt;
    }
    if (isResourceFailure(result) || result == carcaResultNotRegularFile) throw resourceFailure(input.name(), result);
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

// A take that failed: a fault of the stream, told where it lies, or a failure
// of the machine.
Problem takeFailure(const InputFile& input, const Opened& opened, std::uint32_t index, std::uint64_t offset,
                    c_Int32 result) {
    if (isResourceFailure(result)) throw resourceFailure(input.name(), result);
    if (opened.stream) {
        std::uint64_t fault = 0;
        require(carca_archiveLoad_nextObjectOffset(opened.load.get(), &fault), "carca_archiveLoad_nextObjectOffset");
        return Problem{index, fault, resultWords(result)};
    }
    return Problem{index, offset, "archive object unreadable: " + resultWords(result)};
}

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
                                   WalkSummary& summary, const std::string& command) {
    InputFile input(path);
    summary.name = input.name();
    Opened opened;
    if (auto refused = openArchive(input, path, opened)) return refused;
    std::uint32_t count = 0;
    require(carca_archiveLoad_remainingObjects(opened.load.get(), &count), "carca_archiveLoad_remainingObjects");
    Walk walk{visitor, measureExtra, input.name(), {}};
    Progress progress(command + " " + input.name(), input.size());
    // One object load for all. Its block is kept from one take to the next
    // while it is small, so that the take writes into it; a large one is
    // released before the next take, so that no two large blocks are held
    // at once.
    zelarmt::ObjectLoad taken;
    carca_archiveObjectLoad& object = taken.get();
    for (std::uint32_t index = 0; index < count; ++index) {
        std::uint64_t offset = 0;
        require(carca_archiveLoad_nextObjectOffset(opened.load.get(), &offset), "carca_archiveLoad_nextObjectOffset");
        if (object.size > keptBlockSize) releaseBlock(object);
        const c_Int32 popped = carca_archiveLoad_popFrontArchiveObjectLoad(opened.load.get(), &object);
        if (popped < 0) return takeFailure(input, opened, index, offset, popped);
        visitor.object(index, offset, object.size);
        ++summary.objects;
        std::uint64_t records = 0;
        for (std::uint32_t record = 0; object.readPosition < object.size; ++record) {
            const Found found = walk.record(object, index, offset, record);
            if (found.kind == Found::faulty) return found.problem;
            if (found.kind == Found::bareFields) {
                visitor.bareFields(index, offset, {object.bytes, static_cast<std::size_t>(object.size)});
                ++summary.bareObjects;
                break;
            }
            ++records;
            progress.update(offset + object.readPosition);
        }
        summary.records += records;
    }
    if (opened.stream) {
        // A stream is sound only when it ends with its last object.
        std::uint64_t offset = 0;
        require(carca_archiveLoad_nextObjectOffset(opened.load.get(), &offset), "carca_archiveLoad_nextObjectOffset");
        releaseBlock(object);
        const c_Int32 end = carca_archiveLoad_popFrontArchiveObjectLoad(opened.load.get(), &object);
        if (end >= 0) return Problem{count, offset, "an object past the header's count"};
        if (end != carcaResultNoMoreObjects) return takeFailure(input, opened, count, offset, end);
    }
    return std::nullopt;
}

}  // namespace zelarmt_tool
