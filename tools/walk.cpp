#include "walk.hpp"

#include <algorithm>
#include <cerrno>
#include <type_traits>
#include <utility>
#include <vector>

#include "dispatch.hpp"
#include "files.hpp"
#include "handles.hpp"

namespace zelarmt_tool {

namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

template <class T>
std::string loadFailure(c_Int32 result, const carca_archiveObjectLoad& object, std::uint64_t start,
                        std::uint32_t length, std::uint64_t preamble, std::uint64_t objectOffset) {
    const std::string name(Traits<T>::name);
    const std::uint64_t reached = object.readPosition >= start ? object.readPosition - start : 0;
    switch (result) {
        case resultVersionZero: return name + " record of version 0: " + resultText(result);
        case resultBadRecordLength:
            if (length > object.size - start) {
                return name + " record length " + number(length) + " passes the end of the object, which has " +
                       number(object.size - start) + " bytes from the record on: " + resultText(result);
            }
            if (length < preamble) {
                return name + " record length " + number(length) + " is shorter than its " + number(preamble) +
                       "-byte preamble: " + resultText(result);
            }
            return name + " record length " + number(length) + " does not cover the " + number(reached) +
                   " bytes read of it: " + resultText(result);
        case resultUnsupportedFormat:
        case resultCountPastEnd:
        case resultCountTooLarge: return name + " record refused: " + resultText(result);
        default:
            return name + " payload unreadable at byte " + number(objectOffset + object.readPosition) + ": " +
                   resultText(result);
    }
}

struct Walk {
    WalkVisitor& visitor;
    bool measureExtra;
    Values values;

    // Loads the record as a T and shows it to the visitor; on failure
    // *refused says why. The good path builds no text.
    template <class T>
    void typed(carca_archiveObjectLoad& object, Record& record, std::uint64_t start, std::uint64_t preamble,
               std::uint64_t objectOffset, std::optional<std::string>* refused) {
        T& value = values.get<T>();
        const c_Int32 result = Traits<T>::nestedLoad(&object, &value);
        if (result < 0) {
            refused->emplace(loadFailure<T>(result, object, start, record.length, preamble, objectOffset));
            return;
        }
        const std::uint64_t end = start + record.length;
        if (object.readPosition != end || end <= start) {
            refused->emplace(std::string(Traits<T>::name) + " record load ended at byte " +
                             number(objectOffset + object.readPosition) + ", not at the record's end");
            return;
        }
        if (measureExtra) {
            // The field reader once more, from the payload's start, tells how
            // much of the record the type reads.
            object.readPosition = start + preamble;
            if (Traits<T>::fieldRead(&object, &value) >= 0 && object.readPosition < end) {
                record.extra = {object.bytes + object.readPosition, static_cast<std::size_t>(end - object.readPosition)};
            }
            object.readPosition = end;
        }
        visitor.record(record, value);
    }

    std::optional<Problem> record(carca_archiveObjectLoad& object, std::uint32_t objectIndex,
                                  std::uint64_t objectOffset, std::uint32_t recordIndex) {
        const std::uint64_t start = object.readPosition;
        Record record{objectIndex, recordIndex, objectOffset + start, 0, 0, 0, {}};
        auto problem = [&](std::string what) { return Problem{objectIndex, record.offset, std::move(what)}; };
        c_Int32 length = 0;
        const c_Int32 result = carca_archiveObjectLoad_readPreamble(&object, &record.version, &record.tag, &length);
        const std::uint64_t preamble = object.readPosition - start;
        object.readPosition = start;
        if (result < 0) {
            return problem(number(object.size - start) +
                           (recordIndex == 0 ? " bytes of the object" : " bytes after the last record") +
                           " do not form a record: " + resultText(result));
        }
        record.length = static_cast<std::uint32_t>(length);
        std::optional<std::string> refused;
        const bool known = withTag(record.tag, [&]<class T>(std::type_identity<T>) {
            typed<T>(object, record, start, preamble, objectOffset, &refused);
        });
        if (!known) {
            return problem("unknown tag " + std::to_string(record.tag) + " (record version " +
                           std::to_string(record.version) + ", length " + number(record.length) + ")");
        }
        if (refused) return problem(std::move(*refused));
        return std::nullopt;
    }
};

// Opens the archive. A regular file is opened by its path; any other input
// (standard input, a FIFO) is read whole first. When the archive service
// refuses the archive, its diagnosis of the bytes says where.
std::optional<Problem> openArchive(InputFile& input, const std::string& path, ArchiveLoad& load) {
    if (input.regular()) {
        const c_Int32 opened = carca_archiveLoad_openFile(path.c_str(), &load.archive);
        if (opened >= 0) return std::nullopt;
        if (opened == carcaResultIo) throw systemFailure(input.name(), errno);
    }
    const std::vector<c_UInt8> bytes = input.readAll();
    // An empty file still gets a valid address.
    static const c_UInt8 none = 0;
    const c_UInt8* data = bytes.empty() ? &none : bytes.data();
    std::uint32_t badObject = 0;
    std::uint64_t badOffset = 0;
    const c_Int32 diagnosed = carca_archive_diagnose(data, bytes.size(), &badObject, &badOffset);
    if (diagnosed < 0) return Problem{badObject, badOffset, "archive refused: " + resultText(diagnosed)};
    const c_Int32 opened = carca_archiveLoad_openBuffer(data, bytes.size(), &load.archive);
    if (opened < 0) return Problem{0, 0, "archive refused: " + resultText(opened)};
    return std::nullopt;
}

}  // namespace

std::string Problem::text(const std::string& name) const {
    return name + ": object " + std::to_string(object) + ", byte " + std::to_string(offset) + ": " + what;
}

std::optional<Problem> walkArchive(const std::string& path, WalkVisitor& visitor, bool measureExtra,
                                   WalkSummary& summary, const std::string& command) {
    InputFile input(path);
    summary.name = input.name();
    ArchiveLoad load;
    if (auto refused = openArchive(input, path, load)) return refused;
    const std::uint64_t fileSize = std::max(input.size(), input.consumed());
    std::uint32_t count = 0;
    require(carca_archiveLoad_remainingObjects(load.archive, &count), "carca_archiveLoad_remainingObjects");
    Walk walk{visitor, measureExtra, {}};
    Progress progress(command + " " + input.name(), fileSize);
    // One object load for all: each object taken replaces the last in it.
    ObjectLoad object;
    for (std::uint32_t index = 0; index < count; ++index) {
        std::uint64_t offset = 0;
        require(carca_archiveLoad_nextObjectOffset(load.archive, &offset), "carca_archiveLoad_nextObjectOffset");
        const c_Int32 popped = carca_archiveLoad_popFrontArchiveObjectLoad(load.archive, &object.object);
        if (popped < 0) return Problem{index, offset, "archive object unreadable: " + resultText(popped)};
        visitor.object(index, offset, object.object.size);
        ++summary.objects;
        for (std::uint32_t record = 0; object.object.readPosition < object.object.size; ++record) {
            if (auto problem = walk.record(object.object, index, offset, record)) return problem;
            ++summary.records;
            progress.update(offset + object.object.readPosition);
        }
    }
    return std::nullopt;
}

}  // namespace zelarmt_tool
