// zelarmt from-json: an archive from the JSON lines that dump --json writes.
//
// Lines come in archive order. A record line joins the archive object named
// by its "object" index: the current one, or the next, which it begins. An
// "empty" line is an archive object with no record. A record of version 1
// with no extra bytes is written by the type's nested save; any other is
// written as the library writes records (preamble, payload, length patched in
// bytes 4 to 7) with its own version, then its extra bytes, so that the
// archive comes out byte for byte as it was dumped.
//
// The whole input is read and checked before anything is written: the first
// line that is not right is reported with its number and no output is made.
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "commands.hpp"
#include "progress.hpp"
#include "text.hpp"
#include "types.hpp"

namespace zelarmt_tool {

namespace {

using nlohmann::json;

class ArchiveSave {
public:
    ArchiveSave() { require(carca_archiveSave_create(&archive), "carca_archiveSave_create"); }
    ArchiveSave(const ArchiveSave&) = delete;
    ArchiveSave& operator=(const ArchiveSave&) = delete;
    ~ArchiveSave() { carca_archiveSave_destroy(archive); }
    carca_archiveSave* archive = nullptr;
};

class ObjectSave {
public:
    ObjectSave() { require(carca_archiveObjectSave_construct(&object), "carca_archiveObjectSave_construct"); }
    ObjectSave(const ObjectSave&) = delete;
    ObjectSave& operator=(const ObjectSave&) = delete;
    ~ObjectSave() { carca_archiveObjectSave_destruct(&object); }
    carca_archiveObjectSave object{};
};

// A line too deeply nested to be any record form is refused before it is
// parsed, so that no line can make the parser build a deep tree.
constexpr int depthLimit = 32;

bool nestedTooDeep(std::string_view line) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : line) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > depthLimit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The parser's message without its prefix, without the line number of a
// text that is one line, and with any byte that is not printable ASCII (the
// message quotes the input) written as \xHH.
std::string parseMessage(const json::exception& error) {
    std::string message = error.what();
    if (const auto end = message.find("] "); end != std::string::npos) message.erase(0, end + 2);
    const std::string lineOne = "parse error at line 1, ";
    if (message.starts_with(lineOne)) message.erase(0, lineOne.size());
    std::string clean;
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            clean += c;
        } else {
            static constexpr char digits[] = "0123456789abcdef";
            clean += "\\x";
            clean += digits[byte >> 4];
            clean += digits[byte & 15];
        }
    }
    return clean;
}

std::uint64_t jsonToIndex(const json& node, const std::string& path) {
    if (node.is_number_unsigned() ||
        (node.is_number_integer() && node.get<std::int64_t>() >= 0)) {
        const auto index = node.get<std::uint64_t>();
        if (index <= std::numeric_limits<std::uint32_t>::max()) return index;
        throw JsonProblem(path + ": an archive holds at most 2^32 - 1 objects");
    }
    throw JsonProblem(path + ": expected an object index (an integer from 0), not " + jsonKind(node));
}

// Number of elements of an array member of `value`, when it is one: what
// sizes a value before its members are read. A member that is not an array
// of a size a count can hold is left for the reader to refuse.
std::size_t arraySize(const json& value, const char* name) {
    if (!value.is_object()) return 0;
    const auto found = value.find(name);
    if (found == value.end() || !found->is_array()) return 0;
    if (found->size() > static_cast<std::size_t>(std::numeric_limits<c_Int32>::max() - 3)) {
        throw JsonProblem(std::string("value.") + name + ": too many elements for a count");
    }
    return found->size();
}

class Builder {
public:
    // One line, parsed. Throws JsonProblem.
    void line(const json& line) {
        if (!line.is_object()) throw JsonProblem("expected a JSON object, not " + jsonKind(line));
        const auto objectKey = line.find("object");
        if (objectKey == line.end()) throw JsonProblem("object: missing");
        const std::uint64_t index = jsonToIndex(*objectKey, "object");
        for (const char* informational : {"offset", "length"}) {
            const auto found = line.find(informational);
            if (found != line.end() && !found->is_number_integer()) {
                throw JsonProblem(std::string(informational) + ": expected an integer, not " + jsonKind(*found));
            }
        }
        if (line.contains("empty")) {
            emptyObject(line, index);
        } else {
            record(line, index);
        }
    }

    void finish() { closeObject(); }
    carca_archiveSave* archive() { return save_.archive; }

private:
    void emptyObject(const json& line, std::uint64_t index) {
        for (const auto& item : line.items()) {
            if (item.key() != "object" && item.key() != "offset" && item.key() != "empty") {
                throw JsonProblem("\"" + item.key().substr(0, 40) + "\" is not a key of an empty object's line");
            }
        }
        if (line.at("empty") != true) throw JsonProblem("empty: expected true, not " + jsonKind(line.at("empty")));
        if (index != nextIndex()) throw JsonProblem(orderMessage(index));
        closeObject();
        current_.emplace();
        currentIndex_ = index;
        currentEmpty_ = true;
    }

    void record(const json& line, std::uint64_t index) {
        for (const auto& item : line.items()) {
            static constexpr const char* keys[] = {"object", "offset", "type", "tag", "version", "length", "value", "extra"};
            if (std::none_of(std::begin(keys), std::end(keys), [&](const char* key) { return item.key() == key; })) {
                throw JsonProblem("\"" + item.key().substr(0, 40) + "\" is not a key of a record line");
            }
        }
        const bool sameObject = current_ && !currentEmpty_ && index == currentIndex_;
        if (!sameObject) {
            if (index != nextIndex()) throw JsonProblem(orderMessage(index));
            closeObject();
            current_.emplace();
            currentIndex_ = index;
            currentEmpty_ = false;
        }
        const auto typeKey = line.find("type");
        if (typeKey == line.end()) throw JsonProblem("type: missing");
        if (!typeKey->is_string()) throw JsonProblem("type: expected a type name, not " + jsonKind(*typeKey));
        const std::string& type = typeKey->get_ref<const std::string&>();
        c_Int32 version = 1;
        if (const auto found = line.find("version"); found != line.end()) version = jsonToInt32(*found, "version");
        if (version == 0) throw JsonProblem("version: 0 is not a version a record can be read back with");
        std::vector<c_UInt8> extra;
        if (const auto found = line.find("extra"); found != line.end()) {
            if (!found->is_string() || !fromHex(found->get_ref<const std::string&>(), extra)) {
                throw JsonProblem("extra: expected a string of hex digits, two for each byte");
            }
        }
        const auto valueKey = line.find("value");
        if (valueKey == line.end()) throw JsonProblem("value: missing");
        const bool known = withName(type, [&]<class T>(std::type_identity<T>) {
            if (const auto tag = line.find("tag"); tag != line.end() && jsonToInt32(*tag, "tag") != Traits<T>::tag) {
                throw JsonProblem("tag: " + type + " has the tag " + std::to_string(Traits<T>::tag) + ", not " +
                                  tag->dump());
            }
            saveValue<T>(*valueKey, version, extra);
        });
        if (!known) throw JsonProblem("type: \"" + type.substr(0, 40) + "\" is not one of the fourteen types");
    }

    template <class T>
    void saveValue(const json& value, c_Int32 version, const std::vector<c_UInt8>& extra) {
        if constexpr (std::is_same_v<T, cmath_xformPoly>) {
            Holder<T> holder(static_cast<c_Int32>(arraySize(value, "numberList")));
            read(value, holder.value);
            write(holder.value, version, extra);
        } else if constexpr (std::is_same_v<T, cmath_xformDeform>) {
            Holder<T> holder;
            prepareDeform(value, holder);
            read(value, holder.value);
            write(holder.value, version, extra);
        } else {
            Holder<T> holder;
            read(value, holder.value);
            write(holder.value, version, extra);
        }
    }

    // A deformable transform is initialised from its third vector list, its
    // count and its parameter, with matrix storage of count + 3 rows; the
    // reader then fills in every member. The matrix's shape is checked first,
    // so that no line asks for storage its own elements do not fill.
    static void prepareDeform(const json& value, Holder<cmath_xformDeform>& holder) {
        const std::size_t n = arraySize(value, "vectorList3");
        if (n > 0) {
            const auto matrix = value.find("matrixRows");
            if (matrix == value.end()) throw JsonProblem("value.matrixRows: missing");
            if (!matrix->is_array()) throw JsonProblem("value.matrixRows: expected an array, not " + jsonKind(*matrix));
            if (matrix->size() != n + 3) {
                throw JsonProblem("value.matrixRows: expected " + std::to_string(n + 3) + " rows, not " +
                                  std::to_string(matrix->size()));
            }
            for (std::size_t r = 0; r < matrix->size(); ++r) {
                const json& row = (*matrix)[r];
                if (!row.is_array() || row.size() != n) {
                    throw JsonProblem("value.matrixRows[" + std::to_string(r) + "]: expected an array of " +
                                      std::to_string(n) + " numbers");
                }
            }
        }
        std::vector<cmath_vect> vectors(n);
        JsonReader reader(value, "value");
        reader.beginArray("vectorList3", n);
        for (cmath_vect& vector : vectors) member(reader, nullptr, vector);
        reader.endArray();
        double parameter = 0;
        if (const auto found = value.find("parameter"); found != value.end()) {
            parameter = jsonToDouble(*found, "value.parameter");
        }
        holder.prepare(vectors.data(), static_cast<c_Int32>(n), parameter);
    }

    template <class T>
    static void read(const json& value, T& into) {
        JsonReader reader(value, "value");
        describe(reader, into);
        reader.endObject();
    }

    template <class T>
    void write(const T& value, c_Int32 version, const std::vector<c_UInt8>& extra) {
        carca_archiveObjectSave* object = &current_->object;
        if (version == ZELARMT_RECORD_VERSION && extra.empty()) {
            saved(Traits<T>::nestedSave(object, &value));
            return;
        }
        // The record as the nested save writes it, with its own version and
        // its extra bytes before the length is patched in.
        c_Int32 start = 0;
        saved(cstd_vector8_getSize(&object->vector, &start));
        saved(carca_archiveObjectSave_writePreamble(object, version, Traits<T>::tag));
        saved(Traits<T>::fieldWrite(object, &value));
        if (!extra.empty()) appendBytes(extra);
        c_UInt8* begin = nullptr;
        saved(cstd_vector8_getBegin(&object->vector, &begin));
        c_Int32 end = 0;
        saved(cstd_vector8_getSize(&object->vector, &end));
        const auto length = static_cast<std::uint32_t>(end) - static_cast<std::uint32_t>(start);
        c_UInt8* lengthBytes = begin + start + 4;
        for (int i = 0; i < 4; ++i) lengthBytes[i] = static_cast<c_UInt8>(length >> (8 * i));
    }

    // Raw bytes go straight into the object save's byte vector: no primitive
    // of the archive service appends bytes as they are.
    void appendBytes(const std::vector<c_UInt8>& bytes) {
        cstd_vector8* vector = &current_->object.vector;
        c_Int32 size = 0;
        saved(cstd_vector8_getSize(vector, &size));
        const std::int64_t wanted = static_cast<std::int64_t>(size) + static_cast<std::int64_t>(bytes.size());
        if (wanted > std::numeric_limits<c_Int32>::max()) {
            throw JsonProblem("the archive object would pass 2,147,483,647 bytes");
        }
        saved(cstd_vector8_reserve(vector, wanted));
        c_UInt8* begin = nullptr;
        saved(cstd_vector8_getBegin(vector, &begin));
        std::memcpy(begin + size, bytes.data(), bytes.size());
        vector->size = static_cast<c_Int32>(wanted);
    }

    static void saved(c_Int32 result) {
        if (result < 0) throw JsonProblem("the record could not be saved: " + resultText(result));
    }

    void closeObject() {
        if (!current_) return;
        const c_Int32 result = carca_archiveSave_appendObject(save_.archive, &current_->object);
        current_.reset();
        if (result < 0) throw JsonProblem("the archive object could not be added: " + resultText(result));
    }

    std::uint64_t nextIndex() const { return currentIndex_ == noObject ? 0 : currentIndex_ + 1; }

    std::string orderMessage(std::uint64_t index) const {
        std::string message = "object " + std::to_string(index) + " out of order: ";
        if (currentIndex_ == noObject) return message + "the first line is of object 0";
        if (currentEmpty_ && index == currentIndex_) {
            return message + "object " + std::to_string(index) + " was given as empty";
        }
        return message + "expected object " + (currentEmpty_ ? "" : std::to_string(currentIndex_) + " or ") +
               std::to_string(currentIndex_ + 1);
    }

    static constexpr std::uint64_t noObject = std::numeric_limits<std::uint64_t>::max();
    ArchiveSave save_;
    std::optional<ObjectSave> current_;
    std::uint64_t currentIndex_ = noObject;
    bool currentEmpty_ = false;
};

}  // namespace

int fromJsonCommand(const std::string& input, const std::string& output) {
    const std::vector<c_UInt8> bytes = readWholeFile(input);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Builder builder;
    Progress progress("from-json " + input, text.size());
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        try {
            if (nestedTooDeep(line)) {
                throw JsonProblem("nested deeper than " + std::to_string(depthLimit) + " levels");
            }
            json parsed;
            try {
                parsed = json::parse(line.begin(), line.end());
            } catch (const json::exception& error) {
                throw JsonProblem("not JSON: " + parseMessage(error));
            }
            builder.line(parsed);
        } catch (const JsonProblem& problem) {
            throw Failure(exitProblem, input + ":" + std::to_string(lineNumber) + ": " + problem.what());
        }
        progress.update(start);
    }
    try {
        builder.finish();
    } catch (const JsonProblem& problem) {
        throw Failure(exitProblem, input + ":" + std::to_string(lineNumber) + ": " + problem.what());
    }
    const c_Int32 written = carca_archiveSave_writeFile(builder.archive(), output.c_str());
    if (written < 0) throw Failure(exitUsage, output + ": " + resultText(written));
    return exitSound;
}

}  // namespace zelarmt_tool
