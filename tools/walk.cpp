#include "walk.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "files.hpp"

namespace zelarmt_tool {

namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

struct Walk {
    WalkVisitor& visitor;
    bool measureExtra;
    Values values;

    // Loads the record as a T and shows it to the visitor; on failure the
    // library's result says why. The good path builds no text.
    template <class T>
    void typed(carca_archiveObjectLoad& object, Record& record, const zelarmt::Preamble& preamble,
               std::optional<std::string>& refused) {
        using Traits = zelarmt::Traits<T>;
        const std::uint64_t start = object.readPosition;
        T& value = values.get<T>();
        const c_Int32 result = Traits::nestedLoad(&object, &value);
        if (result < 0) {
            refused.emplace(std::string(Traits::name) + " record refused: " + resultWords(result));
            return;
        }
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
    }

    std::optional<Problem> record(carca_archiveObjectLoad& object, std::uint32_t objectIndex,
                                  std::uint64_t objectOffset, std::uint32_t recordIndex) {
        const std::uint64_t start = object.readPosition;
        Record record{objectIndex, recordIndex, objectOffset + start, 0, 0, 0, {}};
        auto problem = [&](std::string what) { return Problem{objectIndex, record.offset, std::move(what)}; };
        zelarmt::Preamble preamble;
        const c_Int32 peeked = zelarmt::peekPreamble(object, preamble);
        if (peeked < 0) {
            return problem(number(object.size - start) +
                           (recordIndex == 0 ? " bytes of the object" : " bytes after the last record") +
                           " do not form a record: " + resultWords(peeked));
        }
        record.version = preamble.version;
        record.tag = preamble.tag;
        record.length = static_cast<std::uint32_t>(preamble.length);
        std::optional<std::string> refused;
        const bool known = zelarmt::withTag(preamble.tag, [&](auto type) {
            typed<typename decltype(type)::type>(object, record, preamble, refused);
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
std::optional<Problem> openArchive(InputFile& input, const std::string& path, zelarmt::ArchiveLoad& load) {
    const auto empty = [] { return Problem{0, 0, "empty file, not an archive", false}; };
    if (input.regular()) {
        if (input.size() == 0) return empty();
        carca_archiveLoad* opened = nullptr;
        const c_Int32 result = carca_archiveLoad_openFile(path.c_str(), &opened);
        if (result >= 0) {
            load = zelarmt::ArchiveLoad(opened);
            return std::nullopt;
        }
        if (result == carcaResultIo) throw systemFailure(input.name(), errno);
    }
    const std::vector<c_UInt8> bytes = input.readAll();
    if (bytes.empty()) return empty();
    std::uint32_t badObject = 0;
    std::uint64_t badOffset = 0;
    const c_Int32 diagnosed = carca_archive_diagnose(bytes.data(), bytes.size(), &badObject, &badOffset);
    if (diagnosed < 0) return Problem{badObject, badOffset, resultWords(diagnosed)};
    carca_archiveLoad* opened = nullptr;
    const c_Int32 result = carca_archiveLoad_openBuffer(bytes.data(), bytes.size(), &opened);
    if (result < 0) return Problem{0, 0, resultWords(result)};
    load = zelarmt::ArchiveLoad(opened);
    return std::nullopt;
}

}  // namespace

std::string Problem::text(const std::string& name) const {
    if (!located) return name + ": " + what;
    return name + ": object " + std::to_string(object) + ", byte " + std::to_string(offset) + ": " + what;
}

std::optional<Problem> walkArchive(const std::string& path, WalkVisitor& visitor, bool measureExtra,
                                   WalkSummary& summary, const std::string& command) {
    InputFile input(path);
    summary.name = input.name();
    zelarmt::ArchiveLoad load(nullptr);
    if (auto refused = openArchive(input, path, load)) return refused;
    const std::uint64_t fileSize = std::max(input.size(), input.consumed());
    std::uint32_t count = 0;
    require(carca_archiveLoad_remainingObjects(load.get(), &count), "carca_archiveLoad_remainingObjects");
    Walk walk{visitor, measureExtra, {}};
    Progress progress(command + " " + input.name(), fileSize);
    // One object load for all: each object taken replaces the last in it.
    zelarmt::ObjectLoad taken;
    carca_archiveObjectLoad& object = taken.get();
    for (std::uint32_t index = 0; index < count; ++index) {
        std::uint64_t offset = 0;
        require(carca_archiveLoad_nextObjectOffset(load.get(), &offset), "carca_archiveLoad_nextObjectOffset");
        const c_Int32 popped = carca_archiveLoad_popFrontArchiveObjectLoad(load.get(), &object);
        if (popped < 0) return Problem{index, offset, "archive object unreadable: " + resultWords(popped)};
        visitor.object(index, offset, object.size);
        ++summary.objects;
        for (std::uint32_t record = 0; object.readPosition < object.size; ++record) {
            if (auto problem = walk.record(object, index, offset, record)) return problem;
            ++summary.records;
            progress.update(offset + object.readPosition);
        }
    }
    return std::nullopt;
}

}  // namespace zelarmt_tool
