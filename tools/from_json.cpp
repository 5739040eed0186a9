// zelarmt from-json: an archive from the JSON lines that dump --json writes.
//
// Lines come in archive order. A record line joins the archive object named
// by its "object" index: the current one, or the next, which it begins. An
// "empty" line is an archive object with no record. Every record is written
// by its type's nested save, so a record line must be of version 1 and carry
// no extra bytes.
//
// Lines are read, checked and saved one at a time; the archive reaches its
// output only once the last line has been read, so that the first line that
// is not right is reported with its number and no output is made.
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include <CLI/CLI.hpp>
#include <memory>

#include "command.hpp"
#include "files.hpp"
#include "members.hpp"
#include "progress.hpp"
#include "text.hpp"

namespace zelarmt_tool {

namespace {

using nlohmann::json;

// A line nested deeper than any record form is refused while it is parsed,
// so that no line can make the parser build a deep tree.
constexpr int depthLimit = 32;

// Parses one line and turns the library's exceptions into JsonProblem, the one type that fromJson
// catches to put the file name and line number in front.
json parseLine(const std::string& line) {
    // The callback's depth counts the containers already open, so the outermost one arrives with
    // 0. With a limit of 32, the 32nd nested container arrives with 31 and passes, and the 33rd
    // arrives with 32 and is refused.
    const json::parser_callback_t limitDepth = [](int depth, json::parse_event_t event, json&) {
        const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        if (opens && depth >= depthLimit) {
            // Throwing ends the parse at once. Returning false would only discard the value and
            // let the parser go on reading the rest of it.
            throw JsonProblem("nested deeper than " + std::to_string(depthLimit) + " levels");
        }
        return true;
    };
    // parse_error and out_of_range both derive from json::exception, so the general handler has to
    // stay last.
    try {
        return json::parse(line, limitDepth);
    } catch (const json::parse_error& error) {
        // The parser counts bytes from 1; the byte it stopped at, when the
        // line has one, is shown as a number, for it may be any byte.
        std::string message = "not JSON: syntax error at byte " + std::to_string(error.byte) + " of the line (";
        // For the line {"a":x} the parser stops at byte 6, which is line[5], and the message ends
        // in (0x78). For {"a": it stops at byte 6 of a line of 5 bytes, so there is no byte to
        // show and the message says that the line ends.
        if (error.byte >= 1 && error.byte <= line.size()) {
            message += "0x";
            appendHex(message, static_cast<unsigned char>(line[error.byte - 1]), 2);
        } else {
            message += "the line ends";
        }
        throw JsonProblem(message + ")");
    } catch (const json::out_of_range& error) {
        // A literal such as 1e999 arrives here: 406 is the library's id for a number that
        // overflows a double.
        if (error.id == 406) throw JsonProblem("not JSON: a number out of the range of a double");
        throw JsonProblem("not JSON: a value out of range");
    } catch (const json::exception&) {
        throw JsonProblem("not JSON");
    }
}

// The parser stores a plain non-negative integer as unsigned and one with a minus sign as signed,
// so the second test is there for -0. A number written with a fraction or an exponent, such as
// 1.0, is a float to the parser and is refused.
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
    // The limit leaves room for the extra matrix rows, so that the count plus those rows, as
    // initDeform adds them, still fits a c_Int32.
    if (found->size() > static_cast<std::size_t>(std::numeric_limits<c_Int32>::max() - CMATH_XFORMDEFORM_EXTRA_ROWS)) {
        throw JsonProblem(std::string("value.") + name + ": too many elements for a count");
    }
    return found->size();
}

// Holds one archive object open at a time and adds it to the output when a line begins the next
// one, or at finish(). After an exception the builder may be between two states, so the caller has
// to stop, as fromJson does.
class Builder {
public:
    explicit Builder(ArchiveOutput& output) : output_(output) {}

    // One line, parsed. Throws JsonProblem.
    void line(const json& line) {
        if (!line.is_object()) throw JsonProblem("expected a JSON object, not " + jsonKind(line));
        const auto objectKey = line.find("object");
        if (objectKey == line.end()) throw JsonProblem("object: missing");
        const std::uint64_t index = jsonToIndex(*objectKey, "object");
        // These two are checked for their kind and then ignored, because the archive being written
        // has its own layout. An edited file may thus keep offsets that no longer match.
        for (const char* informational : {"offset", "length"}) {
            const auto found = line.find(informational);
            if (found != line.end() && !found->is_number_integer()) {
                throw JsonProblem(std::string(informational) + ": expected an integer, not " + jsonKind(*found));
            }
        }
        // The key's presence decides, whatever its value: "empty":false also goes to emptyObject,
        // which refuses it.
        if (line.contains("empty")) {
            emptyObject(line, index);
        } else {
            record(line, index);
        }
    }

    // Has to be called after the last line, for the last object is still open then and no later
    // line will close it. With no lines read it does nothing.
    void finish() { closeObject(); }

private:
    void emptyObject(const json& line, std::uint64_t index) {
        for (const auto& item : line.items()) {
            if (item.key() != "object" && item.key() != "offset" && item.key() != "empty") {
                // Text taken from the input is cut to 40 bytes, so that a huge key cannot fill the
                // message.
                throw JsonProblem("\"" + item.key().substr(0, 40) + "\" is not a key of an empty object's line");
            }
        }
        if (line.at("empty") != true) throw JsonProblem("empty: expected true, not " + jsonKind(line.at("empty")));
        // Only the next index will do. An empty object cannot join the current one, even when that
        // one is empty too.
        if (index != nextIndex()) throw JsonProblem(orderMessage(index));
        // The previous object is added to the archive first, because emplace() would destroy it
        // along with its records.
        closeObject();
        current_.emplace();
        currentIndex_ = index;
        // Remembered so that a later record line with this same index is refused instead of being
        // saved into the object declared empty.
        currentEmpty_ = true;
    }

    void record(const json& line, std::uint64_t index) {
        for (const auto& item : line.items()) {
            static constexpr const char* keys[] = {"object", "offset", "type", "tag", "version", "length", "value", "extra"};
            if (std::none_of(std::begin(keys), std::end(keys), [&](const char* key) { return item.key() == key; })) {
                throw JsonProblem("\"" + item.key().substr(0, 40) + "\" is not a key of a record line");
            }
        }
        // With record lines of objects 0, 0, 1, the first opens object 0, the second joins it, and
        // the third closes it and opens object 1. A line of object 3 after that is refused.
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
        // A line without the key counts as version 1. The value is only compared, never passed to
        // the save, which writes its own version.
        c_Int32 version = 1;
        if (const auto found = line.find("version"); found != line.end()) version = jsonToInt32(*found, "version");
        if (version == 0) throw JsonProblem("version: 0 is not a version a record can be read back with");
        if (version != ZELARMT_RECORD_VERSION) {
            throw JsonProblem("version: " + std::to_string(version) + " cannot be written: the library's saves write "
                              "records of version " + std::to_string(ZELARMT_RECORD_VERSION) + " only");
        }
        // The digits are decoded before they are refused, so that malformed hex gets a message of
        // its own. "00ff" is well formed but stands for two bytes, and is refused as extra.
        if (const auto found = line.find("extra"); found != line.end()) {
            std::vector<c_UInt8> extra;
            if (!found->is_string() || !fromHex(found->get_ref<const std::string&>(), extra)) {
                throw JsonProblem("extra: expected a string of hex digits, two for each byte");
            }
            if (!extra.empty()) {
                throw JsonProblem("extra: bytes after a payload cannot be written: the library's saves write the "
                                  "payload alone");
            }
        }
        const auto valueKey = line.find("value");
        if (valueKey == line.end()) throw JsonProblem("value: missing");
        // Turns the name, known only at run time, into the compile-time type T that the save
        // needs. The lambda runs at most for the one matching type, and a JsonProblem thrown in it
        // passes through to fromJson.
        const bool known = zelarmt::withName(type, [&](auto typeTag) {
            using T = typename decltype(typeTag)::type;
            constexpr c_Int32 typeTagValue = zelarmt::Traits<T>::tag;
            // The tag may be left out, since the name already settles the type. When it is given
            // it has to agree: cmath_vect goes with 129, so the same name with 130 is refused.
            if (const auto tag = line.find("tag"); tag != line.end() && jsonToInt32(*tag, "tag") != typeTagValue) {
                throw JsonProblem("tag: " + type + " has the tag " + std::to_string(typeTagValue) + ", not " +
                                  tag->dump());
            }
            saveValue<T>(*valueKey);
        });
        if (!known) throw JsonProblem("type: \"" + type.substr(0, 40) + "\" is not the name of a value type");
    }

    // Two types hold lists whose storage has to be sized before describe() can fill them, so their
    // counts are taken from the JSON beforehand. The other types need no size and are made as they
    // are.
    template <class T>
    void saveValue(const json& value) {
        if constexpr (std::is_same_v<T, cmath_xformPoly>) {
            // The cast cannot lose anything, as arraySize has already refused sizes beyond the
            // range of a count.
            zelarmt::XformPoly made(static_cast<c_Int32>(arraySize(value, "numberList")));
            save(value, *made);
        } else if constexpr (std::is_same_v<T, cmath_xformDeform>) {
            zelarmt::XformDeform made;
            initDeform(value, made);
            save(value, *made);
        } else {
            zelarmt::Value<T> made;
            save(value, made.get());
        }
    }

    // A deformable transform is initialised from its third vector list, its
    // count and its parameter; the reader then fills in every member. The
    // matrix's shape is checked first, so that no line asks for storage its
    // own elements do not fill.
    static void initDeform(const json& value, zelarmt::XformDeform& made) {
        const std::size_t n = arraySize(value, "vectorList3");
        if (n > 0) {
            // For n = 3 the matrix must have 3 + CMATH_XFORMDEFORM_EXTRA_ROWS rows of 3 numbers
            // each. Storage grows with the square of n, so without this check a short line with a
            // long vector list could ask for far more memory than its own text takes up.
            const std::size_t rows = n + CMATH_XFORMDEFORM_EXTRA_ROWS;
            const auto matrix = value.find("matrixRows");
            if (matrix == value.end()) throw JsonProblem("value.matrixRows: missing");
            if (!matrix->is_array()) throw JsonProblem("value.matrixRows: expected an array, not " + jsonKind(*matrix));
            if (matrix->size() != rows) {
                throw JsonProblem("value.matrixRows: expected " + std::to_string(rows) + " rows, not " +
                                  std::to_string(matrix->size()));
            }
            // Only the shape is checked here. Whether each element is a number is found when the
            // reader goes through the matrix in save().
            for (std::size_t r = 0; r < matrix->size(); ++r) {
                const json& row = (*matrix)[r];
                if (!row.is_array() || row.size() != n) {
                    throw JsonProblem("value.matrixRows[" + std::to_string(r) + "]: expected an array of " +
                                      std::to_string(n) + " numbers");
                }
            }
        }
        // The vectors are read twice: here, because init() needs them, and again in save() with
        // all the other members.
        std::vector<cmath_vect> vectors(n);
        // This reader takes a single member and is dropped without endObject(); save() starts a
        // new one for the whole value.
        JsonReader reader(value, "value");
        reader.beginArray("vectorList3", n);
        for (cmath_vect& vector : vectors) member(reader, nullptr, vector);
        reader.endArray();
        // A missing parameter leaves 0 for the initialisation only; the full read in save() comes
        // afterwards.
        double parameter = 0;
        if (const auto found = value.find("parameter"); found != value.end()) {
            parameter = jsonToDouble(*found, "value.parameter");
        }
        made.init(vectors, parameter);
    }

    // Fills `into` from the JSON, then appends it to the open object. The reader finishes first,
    // so a value it refuses adds nothing to that object. record() has made sure that current_
    // holds an object by the time this runs.
    template <class T>
    void save(const json& value, T& into) {
        JsonReader reader(value, "value");
        describe(reader, into);
        reader.endObject();
        saved(zelarmt::Traits<T>::nestedSave(&current_->get(), &into));
    }

    static void saved(c_Int32 result) {
        if (result < 0) throw JsonProblem("the record could not be saved: " + resultWords(result));
    }

    // Adds the open object to the archive, and does nothing when none is open. currentIndex_ is
    // left alone, because nextIndex() and orderMessage() still need it.
    void closeObject() {
        if (!current_) return;
        const c_Int32 result = carca_archiveSave_appendObject(output_.archive(), &current_->get());
        // Released before the result is looked at, so the object is gone on failure as well and a
        // second call cannot add it twice.
        current_.reset();
        // An input or output error concerns the file being written, so it is reported under the
        // output's name and not as a fault in the input line.
        if (result == carcaResultIo) throw archiveFailure(output_.name(), result);
        if (result < 0) throw JsonProblem("the archive object could not be added: " + resultWords(result));
    }

    std::uint64_t nextIndex() const { return currentIndex_ == noObject ? 0 : currentIndex_ + 1; }

    // After records of object 2, a line of object 5 gives "expected object 2 or 3", since object 2
    // could still grow. After an empty object 2 it gives "expected object 3", and a second line of
    // object 2 is told that it was given as empty.
    std::string orderMessage(std::uint64_t index) const {
        std::string message = "object " + std::to_string(index) + " out of order: ";
        if (currentIndex_ == noObject) return message + "the first line is of object 0";
        if (currentEmpty_ && index == currentIndex_) {
            return message + "object " + std::to_string(index) + " was given as empty";
        }
        return message + "expected object " + (currentEmpty_ ? "" : std::to_string(currentIndex_) + " or ") +
               std::to_string(currentIndex_ + 1);
    }

    // Lies far above what jsonToIndex lets through, so no index read from a line can be mistaken
    // for it.
    static constexpr std::uint64_t noObject = std::numeric_limits<std::uint64_t>::max();
    ArchiveOutput& output_;
    // Empty before the first line and after closeObject(). The member functions that open an
    // object fill it again straight after closing the last one.
    std::optional<zelarmt::ObjectSave> current_;
    std::uint64_t currentIndex_ = noObject;
    // Describes the object at currentIndex_, and is set together with it whenever an object is
    // opened.
    bool currentEmpty_ = false;
};


// The output is declared before the builder that refers to it. Any exception leaves this function
// before commit(), the one step that puts the archive in its place.
int fromJson(const std::string& inputPath, const std::string& outputPath, bool force) {
    InputFile input(inputPath);
    ArchiveOutput output(outputPath, force);
    Builder builder(output);
    Progress progress("from-json " + input.name(), input.size());
    std::size_t lineNumber = 0;
    // Captures the line counter by reference, so the message carries the count at the time of the
    // failure, as in "shapes.jsonl:3: type: missing".
    const auto lineFailure = [&](const JsonProblem& problem) {
        return Failure(exitProblem, input.name() + ":" + std::to_string(lineNumber) + ": " + problem.what());
    };
    std::string line;
    while (input.nextLine(line)) {
        ++lineNumber;
        // Drops the carriage return left over from a CRLF line ending. It is the last byte, so the
        // byte positions in syntax messages do not shift.
        if (line.ends_with('\r')) line.pop_back();
        // Blank lines are skipped but already counted, so that reported numbers match those a text
        // editor shows.
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        try {
            builder.line(parseLine(line));
        } catch (const JsonProblem& problem) {
            throw lineFailure(problem);
        }
        progress.update(input.consumed());
    }
    try {
        // The last object is added only now, so a failure to add it is reported under the number
        // of the last line read.
        builder.finish();
    } catch (const JsonProblem& problem) {
        throw lineFailure(problem);
    }
    // Has to follow finish(), or the archive would be put in place without its last object.
    output.commit();
    return exitSound;
}

struct FromJsonLine {
    std::string input;
    std::string output;
    bool force = false;
};

Action define(CLI::App& parser) {
    // The parser keeps references to these fields and fills them after define() has returned, so
    // they cannot be locals. The returned action holds a share of the struct and keeps it alive
    // until it runs.
    auto line = std::make_shared<FromJsonLine>();
    parser.add_option("IN", line->input, "JSON Lines to read ('-': standard input)")->required();
    addArchiveOutput(parser, "OUT", line->output, line->force);
    return [line] { return fromJson(line->input, line->output, line->force); };
}

constexpr Example examples[] = {
    {"zelarmt dump --json shapes.zar > shapes.jsonl && zelarmt from-json shapes.jsonl copy.zar",
     "Rebuilds shapes.zar, byte for byte, as copy.zar."},
};

}  // namespace

// A const at namespace scope is private to its source file by default; extern gives the command a
// name that other files can link to.
extern const Command fromJsonCommand{
    "from-json", "Build an archive from the JSON Lines that 'dump --json' writes",
    "Builds an archive from JSON Lines in the form dump --json writes, and writes it to OUT: a record line adds a "
    "record to the archive object its \"object\" index names, an \"empty\" line is an object with no record. "
    "Every record is written by its type's nested save, so a line of a version other than 1 or with extra bytes "
    "is refused.\n\n"
    "The first line that is not right is reported as IN:LINE: what is wrong, the exit status is 1, and OUT is not "
    "touched. OUT is written as sample writes FILE.",
    examples, define};

}  // namespace zelarmt_tool
