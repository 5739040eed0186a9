#include "walk.hpp"

#include <utility>
#include <vector>

namespace zelarmt_tool {

namespace {

class ArchiveLoad {
public:
    ArchiveLoad() = default;
    ArchiveLoad(const ArchiveLoad&) = delete;
    ArchiveLoad& operator=(const ArchiveLoad&) = delete;
    ~ArchiveLoad() { carca_archiveLoad_destroy(archive); }
    carca_archiveLoad* archive = nullptr;
};

class ObjectLoad {
public:
    ObjectLoad() { require(carca_archiveObjectLoad_construct(&object), "carca_archiveObjectLoad_construct"); }
    ObjectLoad(const ObjectLoad&) = delete;
    ObjectLoad& operator=(const ObjectLoad&) = delete;
    ~ObjectLoad() { carca_archiveObjectLoad_destruct(&object); }
    carca_archiveObjectLoad object{};
};

std::string number(std::uint64_t value) { return std::to_string(value); }

// A count read from a polynomial or deformable record asks for memory in
// proportion to it before its elements are read. A count whose elements
// could not fit in what is left of the object is refused here, before the
// library would ask for that memory and then fail to read the elements.
template <class T>
std::optional<std::string> checkCount(carca_archiveObjectLoad& object, std::uint64_t start, const Encoding& encoding) {
    if constexpr (std::is_same_v<T, cmath_xformPoly> || std::is_same_v<T, cmath_xformDeform>) {
        object.readPosition = start;
        c_Int32 version = 0, tag = 0, length = 0;
        c_UInt8 format = 0;
        cmath_xformLinear linear{};
        c_Int32 count = 0;
        bool read = carca_archiveObjectLoad_readPreamble(&object, &version, &tag, &length) >= 0 &&
                    carca_archiveObjectLoad_popFront_c_UInt8(&object, &format) >= 0 && format == 0 &&
                    carca_archiveObjectLoad_popFront_cmath_xformLinear(&object, &linear) >= 0;
        std::uint64_t perElement = 0;  // bytes per element of the lists
        if constexpr (std::is_same_v<T, cmath_xformPoly>) {
            c_Int32 integer = 0;
            read = read && carca_archiveObjectLoad_popFront_c_Int32(&object, &integer) >= 0 &&
                   carca_archiveObjectLoad_popFront_c_Int32(&object, &integer) >= 0 &&
                   carca_archiveObjectLoad_popFront_c_Int32(&object, &count) >= 0;
            perElement = encoding.bareDouble;
        } else {
            double parameter = 0;
            read = read && carca_archiveObjectLoad_popFront_double(&object, &parameter) >= 0 &&
                   carca_archiveObjectLoad_popFront_c_Int32(&object, &count) >= 0;
            // Four lists of vectors, one of booleans, two of doubles.
            perElement = 10 * encoding.bareDouble + encoding.boolean;
        }
        const std::uint64_t left = object.readPosition <= object.size ? object.size - object.readPosition : 0;
        object.readPosition = start;
        // Anything unreadable or refused here is left to the library to report.
        if (!read || count <= 0 || perElement == 0) return std::nullopt;
        const auto n = static_cast<std::uint64_t>(count);
        bool fits = n <= left / perElement;
        if (fits && std::is_same_v<T, cmath_xformDeform>) {
            // And the (n + 3) x n matrix; n is below 2^31 / 10 here, so
            // nothing overflows.
            fits = n * perElement + (n + 3) * n * encoding.bareDouble <= left;
        }
        if (!fits) {
            return std::string(Traits<T>::name) + " count " + number(n) + " asks for more elements than the " +
                   number(left) + " bytes left in the object can hold";
        }
    } else {
        (void)object, (void)start, (void)encoding;
    }
    return std::nullopt;
}

template <class T>
std::string loadFailure(c_Int32 result, carca_archiveObjectLoad& object, std::uint64_t start, std::uint32_t length,
                        std::uint64_t objectOffset, const Encoding& encoding) {
    const std::string name(Traits<T>::name);
    const std::uint64_t reached = object.readPosition >= start ? object.readPosition - start : 0;
    switch (result) {
        case resultVersionZero: return name + " record of version 0: " + resultText(result);
        case resultBadRecordLength:
            if (length < encoding.preamble) {
                return name + " record length " + number(length) + " is shorter than its " +
                       number(encoding.preamble) + "-byte preamble: " + resultText(result);
            }
            return name + " record length " + number(length) + " does not cover the " + number(reached) +
                   " bytes read of it: " + resultText(result);
        case resultUnsupportedFormat: {
            object.readPosition = start + encoding.preamble;
            c_UInt8 format = 0;
            if (carca_archiveObjectLoad_popFront_c_UInt8(&object, &format) >= 0) {
                return name + " format byte " + number(format) + " is not 0: " + resultText(result);
            }
            return name + ": " + resultText(result);
        }
        default:
            return name + " payload unreadable at byte " + number(objectOffset + object.readPosition) + ": " +
                   resultText(result);
    }
}

struct Walk {
    WalkVisitor& visitor;
    bool measureExtra;
    Values values;
    Encoding encoding = Encoding::measure();

    template <class T>
    std::optional<std::string> typed(carca_archiveObjectLoad& object, Record& record, std::uint64_t start,
                                     std::uint64_t objectOffset) {
        const std::uint64_t left = object.size - start;
        if (record.length > left) {
            return std::string(Traits<T>::name) + " record length " + number(record.length) +
                   " passes the end of the object, which has " + number(left) + " bytes from the record on";
        }
        if (auto refused = checkCount<T>(object, start, encoding)) return refused;
        T& value = values.get<T>();
        object.readPosition = start;
        const c_Int32 result = Traits<T>::nestedLoad(&object, &value);
        if (result < 0) return loadFailure<T>(result, object, start, record.length, objectOffset, encoding);
        const std::uint64_t end = start + record.length;
        if (object.readPosition != end || end <= start) {
            return std::string(Traits<T>::name) + " record load ended at byte " +
                   number(objectOffset + object.readPosition) + ", not at the record's end";
        }
        if (measureExtra) {
            // The field reader once more, from the payload's start, tells how
            // much of the record the type reads.
            object.readPosition = start;
            c_Int32 version = 0, tag = 0, length = 0;
            if (carca_archiveObjectLoad_readPreamble(&object, &version, &tag, &length) >= 0 &&
                Traits<T>::fieldRead(&object, &value) >= 0 && object.readPosition < end) {
                record.extra = {object.bytes + object.readPosition, static_cast<std::size_t>(end - object.readPosition)};
            }
            object.readPosition = end;
        }
        visitor.record(record, value);
        return std::nullopt;
    }

    std::optional<Problem> record(carca_archiveObjectLoad& object, std::uint32_t objectIndex,
                                  std::uint64_t objectOffset, std::uint32_t recordIndex) {
        const std::uint64_t start = object.readPosition;
        Record record{objectIndex, recordIndex, objectOffset + start, 0, 0, 0, {}};
        auto problem = [&](std::string what) { return Problem{objectIndex, record.offset, std::move(what)}; };
        c_Int32 length = 0;
        const c_Int32 result = carca_archiveObjectLoad_readPreamble(&object, &record.version, &record.tag, &length);
        object.readPosition = start;
        if (result < 0) {
            return problem(number(object.size - start) + (recordIndex == 0 ? " bytes of the object" : " bytes after the last record") +
                           " do not form a record: " + resultText(result));
        }
        record.length = static_cast<std::uint32_t>(length);
        std::optional<std::string> refused;
        const bool known = withTag(record.tag, [&]<class T>(std::type_identity<T>) {
            refused = typed<T>(object, record, start, objectOffset);
        });
        if (!known) {
            return problem("unknown tag " + std::to_string(record.tag) + " (record version " +
                           std::to_string(record.version) + ", length " + number(record.length) + ")");
        }
        if (refused) return problem(std::move(*refused));
        return std::nullopt;
    }
};

}  // namespace

Encoding Encoding::measure() {
    carca_archiveObjectSave object;
    require(carca_archiveObjectSave_construct(&object), "carca_archiveObjectSave_construct");
    struct Release {
        carca_archiveObjectSave* object;
        ~Release() { carca_archiveObjectSave_destruct(object); }
    } release{&object};
    c_Int32 sizes[4] = {};
    const double number = 0;
    const c_Bool flag = 0;
    require(cstd_vector8_getSize(&object.vector, &sizes[0]), "cstd_vector8_getSize");
    require(carca_archiveObjectSave_writePreamble(&object, 1, cmath_vect_tag), "carca_archiveObjectSave_writePreamble");
    require(cstd_vector8_getSize(&object.vector, &sizes[1]), "cstd_vector8_getSize");
    require(carca_archiveObjectSave_pushBack_double(&object, &number), "carca_archiveObjectSave_pushBack_double");
    require(cstd_vector8_getSize(&object.vector, &sizes[2]), "cstd_vector8_getSize");
    require(carca_archiveObjectSave_pushBack_c_Bool(&object, &flag), "carca_archiveObjectSave_pushBack_c_Bool");
    require(cstd_vector8_getSize(&object.vector, &sizes[3]), "cstd_vector8_getSize");
    Encoding encoding;
    encoding.preamble = static_cast<std::uint64_t>(sizes[1] - sizes[0]);
    encoding.bareDouble = static_cast<std::uint64_t>(sizes[2] - sizes[1]);
    encoding.boolean = static_cast<std::uint64_t>(sizes[3] - sizes[2]);
    return encoding;
}

std::string Problem::text(const std::string& path) const {
    return path + ": object " + std::to_string(object) + ", byte " + std::to_string(offset) + ": " + what;
}

std::optional<Problem> walkArchive(const std::string& path, WalkVisitor& visitor, bool measureExtra,
                                   WalkSummary& summary, const std::string& progressLabel) {
    ArchiveLoad load;
    std::uint64_t fileSize = 0;
    {
        const std::vector<c_UInt8> bytes = readWholeFile(path);
        fileSize = bytes.size();
        // An empty file still gets a valid address.
        static const c_UInt8 none = 0;
        const c_UInt8* data = bytes.empty() ? &none : bytes.data();
        std::uint32_t badObject = 0;
        std::uint64_t badOffset = 0;
        const c_Int32 diagnosed = carca_archive_diagnose(data, bytes.size(), &badObject, &badOffset);
        if (diagnosed < 0) return Problem{badObject, badOffset, "archive refused: " + resultText(diagnosed)};
        const c_Int32 opened = carca_archiveLoad_openBuffer(data, bytes.size(), &load.archive);
        if (opened < 0) return Problem{0, 0, "archive refused: " + resultText(opened)};
    }
    std::uint32_t count = 0;
    require(carca_archiveLoad_remainingObjects(load.archive, &count), "carca_archiveLoad_remainingObjects");
    Walk walk{visitor, measureExtra, {}};
    Progress progress(progressLabel, fileSize);
    for (std::uint32_t index = 0; index < count; ++index) {
        std::uint64_t offset = 0;
        require(carca_archiveLoad_nextObjectOffset(load.archive, &offset), "carca_archiveLoad_nextObjectOffset");
        ObjectLoad object;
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
