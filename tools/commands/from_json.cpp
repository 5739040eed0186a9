// zelarmt from-json: an archive from the JSON lines that dump --json writes.
//
// Lines are grouped into archive objects by their "object" numbers as they
// come: a record line with the number of the line before it joins that
// line's object, any other number begins the next object, so that filtered,
// reordered and concatenated dumps rebuild. An "empty" line is an archive
// object with no record, a "bytes" line one of bare fields, given as its
// bytes; each is an object whole. A line with an "error" key, the last line
// of a failed dump, is refused. A record is rebuilt byte for byte through
// the archive service's primitives, as the frame writes one: the preamble
// with the line's version, the payload by the type's field writer, the extra
// bytes after it, and the record length patched into the preamble.
//
// A line is read in bounded pieces and refused once it passes lineLimit; a
// NUL, bytes that are not UTF-8 and a key given twice are refused before its
// values are looked at. It is parsed into a compact tree (json_line.hpp),
// its text given back, and the tree freed once the record's value is read.
//
// Lines are read, checked and saved one at a time; the archive reaches its
// output only once the last line has been read (ArchiveOutput), so that the
// first line that is not right is reported with its number and no output is
// made.
#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>
#include <memory>

#include "core/command.hpp"
#include "core/files.hpp"
#include "core/members.hpp"
#include "core/progress.hpp"
#include "core/text.hpp"

namespace zelarmt_tool {

namespace {

// A line nested deeper than any record form is refused while it is parsed,
// so that no line can make the parser build a deep tree.
constexpr int depthLimit = 32;

// The longest line read; docs/tool.md states it.
constexpr std::size_t lineLimit = std::size_t{64} << 20;

// Appends the bytes that hex text gives, decoded a piece at a time.
// The bytes that `node`, a string of hex digits, two for each byte, holds,
// handed to `take` in pieces of at most 64 KiB.
template <class Take>
void hexPieces(JsonValue node, const char* key, Take take) {
    const auto refused = [key] { return JsonProblem(std::string(key) + ": expected a string of hex digits, two for each byte"); };
    if (!node.isString()) throw refused();
    const std::string_view hex = node.string();
    if (hex.size() % 2 != 0) throw refused();
    constexpr std::size_t piece = std::size_t{1} << 16;
    std::vector<c_UInt8> bytes;
    for (std::size_t done = 0; done < hex.size(); done += 2 * piece) {
        bytes.clear();
        if (!fromHex(hex.substr(done, 2 * piece), bytes)) throw refused();
        take(bytes);
    }
}

void appendHexBytes(carca_archiveObjectSave& object, JsonValue node, const char* key) {
    hexPieces(node, key, [&](const std::vector<c_UInt8>& bytes) {
        const c_Int32 result = carca_archiveObjectSave_pushBack_bytes(&object, bytes.data(), bytes.size());
        if (result < 0) throw JsonProblem(std::string(key) + ": the bytes could not be added: " + resultWords(result));
    });
}

std::vector<c_UInt8> hexBytes(JsonValue node, const char* key) {
    std::vector<c_UInt8> all;
    hexPieces(node, key, [&](const std::vector<c_UInt8>& bytes) { all.insert(all.end(), bytes.begin(), bytes.end()); });
    return all;
}

std::uint64_t jsonToIndex(JsonValue node, const std::string& path) {
    if (node.isUnsigned() || (node.isInteger() && node.integer() >= 0)) {
        const auto index = node.unsignedInteger();
        if (index <= std::numeric_limits<std::uint32_t>::max()) return index;
        throw JsonProblem(path + ": an archive holds at most 2^32 - 1 objects");
    }
    throw JsonProblem(path + ": expected an object index (an integer from 0), not " + jsonKind(node));
}

// Number of elements of an array member of `value`, when it is one: what
// sizes a value before its members are read. A member that is not an array
// of a size a count can hold is left for the reader to refuse.
std::size_t arraySize(JsonValue value, const char* name) {
    if (!value.isObject()) return 0;
    const auto found = value.find(name);
    if (!found || !found->isArray()) return 0;
    if (found->size() > static_cast<std::size_t>(std::numeric_limits<c_Int32>::max() - CMATH_XFORMDEFORM_EXTRA_ROWS)) {
        throw JsonProblem(std::string("value.") + name + ": too many elements for a count");
    }
    return found->size();
}

class Builder {
public:
    explicit Builder(ArchiveOutput& output) : output_(output) {}

    // One line, parsed. Its arrays and objects are freed once the record's
    // value has been read, before the record is written. Throws JsonProblem.
    void line(JsonTree& tree) {
        tree_ = &tree;
        const JsonValue line = tree.root();
        if (!line.isObject()) throw JsonProblem("expected a JSON object, not " + jsonKind(line));
        if (const auto failed = line.find("error")) {
            throw JsonProblem("the dump that wrote these lines failed: " +
                              (failed->isString() ? quotedText(failed->string(), 200) : jsonKind(*failed)));
        }
        const auto objectKey = line.find("object");
        if (!objectKey) throw JsonProblem("object: missing");
        const std::uint64_t index = jsonToIndex(*objectKey, "object");
        for (const char* informational : {"offset", "length"}) {
            const auto found = line.find(informational);
            if (found && !found->isInteger()) {
                throw JsonProblem(std::string(informational) + ": expected an integer, not " + jsonKind(*found));
            }
        }
        if (line.find("empty")) {
            emptyObject(line, index);
        } else if (line.find("bytes")) {
            bareFields(line, index);
        } else {
            record(line, index);
        }
    }

    void finish() { closeObject(); }

private:
    void emptyObject(JsonValue line, std::uint64_t index) {
        for (std::size_t m = 0; m < line.size(); ++m) {
            const std::string_view key = line.key(m);
            if (key != "object" && key != "offset" && key != "empty") {
                throw JsonProblem(quotedText(key) + " is not a key of an empty object's line");
            }
        }
        const JsonValue empty = *line.find("empty");
        if (!empty.isBoolean() || !empty.boolean()) throw JsonProblem("empty: expected true, not " + jsonKind(empty));
        refuseJoining(index, "an empty object's line");
        closeObject();
        current_.emplace();
        currentIndex_ = index;
        currentEmpty_ = true;
    }

    // An object of bare fields: its bytes as they were.
    void bareFields(JsonValue line, std::uint64_t index) {
        for (std::size_t m = 0; m < line.size(); ++m) {
            const std::string_view key = line.key(m);
            if (key != "object" && key != "offset" && key != "bytes") {
                throw JsonProblem(quotedText(key) + " is not a key of a line of bare fields");
            }
        }
        refuseJoining(index, "a line of bare fields");
        closeObject();
        current_.emplace();
        currentIndex_ = index;
        currentEmpty_ = true;
        appendHexBytes(current_->get(), *line.find("bytes"), "bytes");
    }

    void record(JsonValue line, std::uint64_t index) {
        for (std::size_t m = 0; m < line.size(); ++m) {
            static constexpr const char* keys[] = {"object", "offset", "type", "tag", "version", "length", "value", "extra"};
            const std::string_view given = line.key(m);
            if (std::none_of(std::begin(keys), std::end(keys), [&](const char* key) { return given == key; })) {
                throw JsonProblem(quotedText(given) + " is not a key of a record line");
            }
        }
        const bool sameObject = current_ && !currentEmpty_ && index == currentIndex_;
        if (!sameObject) {
            if (current_ && index == currentIndex_) {
                throw JsonProblem("object " + std::to_string(index) +
                                  ": a record line after the line that gave the object whole");
            }
            closeObject();
            current_.emplace();
            currentIndex_ = index;
            currentEmpty_ = false;
        }
        const auto typeKey = line.find("type");
        if (!typeKey) throw JsonProblem("type: missing");
        if (!typeKey->isString()) throw JsonProblem("type: expected a type name, not " + jsonKind(*typeKey));
        const std::string type(typeKey->string());
        c_Int32 version = 1;
        if (const auto found = line.find("version")) version = jsonToInt32(*found, "version");
        if (version == 0) throw JsonProblem("version: 0 is not a version a record can be read back with");
        const auto extraKey = line.find("extra");
        const JsonValue* extra = extraKey ? &*extraKey : nullptr;
        const auto valueKey = line.find("value");
        if (!valueKey) throw JsonProblem("value: missing");
        const bool known = zelarmt::withName(type, [&](auto typeTag) {
            using T = typename decltype(typeTag)::type;
            constexpr c_Int32 typeTagValue = zelarmt::Traits<T>::tag;
            if (const auto tag = line.find("tag")) {
                if (const c_Int32 given = jsonToInt32(*tag, "tag"); given != typeTagValue) {
                    throw JsonProblem("tag: " + type + " has the tag " + std::to_string(typeTagValue) + ", not " +
                                      std::to_string(given));
                }
            }
            saveValue<T>(*valueKey, version, extra);
        });
        if (!known) throw JsonProblem("type: " + quotedText(type) + " is not the name of a value type");
    }

    template <class T>
    void saveValue(JsonValue value, c_Int32 version, const JsonValue* extra) {
        if constexpr (std::is_same_v<T, cmath_xformPoly>) {
            zelarmt::XformPoly made(static_cast<c_Int32>(arraySize(value, "numberList")));
            save(value, *made, version, extra);
        } else if constexpr (std::is_same_v<T, cmath_xformDeform>) {
            zelarmt::XformDeform made;
            initDeform(value, made);
            save(value, *made, version, extra);
        } else {
            static_assert(!zelarmt::ownsLists<T>, "a type that owns lists is made here for the line's count");
            zelarmt::Value<T> made;
            save(value, made.get(), version, extra);
        }
    }

    // A deformable transform is initialised from its third vector list, its
    // count and its parameter; the reader then fills in every member. The
    // matrix's shape is checked first, so that no line asks for storage its
    // own elements do not fill.
    static void initDeform(JsonValue value, zelarmt::XformDeform& made) {
        const std::size_t n = arraySize(value, "vectorList3");
        if (n > 0) {
            const std::size_t rows = n + CMATH_XFORMDEFORM_EXTRA_ROWS;
            const auto matrix = value.find("matrixRows");
            if (!matrix) throw JsonProblem("value.matrixRows: missing");
            if (!matrix->isArray()) throw JsonProblem("value.matrixRows: expected an array, not " + jsonKind(*matrix));
            if (matrix->size() != rows) {
                throw JsonProblem("value.matrixRows: expected " + std::to_string(rows) + " rows, not " +
                                  std::to_string(matrix->size()));
            }
            for (std::size_t r = 0; r < matrix->size(); ++r) {
                const JsonValue row = (*matrix)[r];
                if (!row.isArray() || row.size() != n) {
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
        if (const auto found = value.find("parameter")) {
            parameter = jsonToDouble(*found, "value.parameter");
        }
        made.init(vectors, parameter);
    }

    // The record as the frame writes one, but with the line's version and
    // its extra bytes after the payload (zelarmt::saveRecord).
    template <class T>
    void save(JsonValue value, T& into, c_Int32 version, const JsonValue* extra) {
        JsonReader reader(value, "value");
        describe(reader, into);
        reader.endObject();
        const std::vector<c_UInt8> extraBytes = extra != nullptr ? hexBytes(*extra, "extra") : std::vector<c_UInt8>{};
        // The value and the extra bytes are read: the line's tree is no longer needed.
        tree_->releaseContainers();
        saved(zelarmt::nothrow::saveRecord(current_->get(), std::as_const(into), version, extraBytes.data(),
                                           extraBytes.size()));
    }

    static void saved(c_Int32 result) {
        if (result < 0) throw JsonProblem("the record could not be saved: " + resultWords(result));
    }

    void closeObject() {
        if (!current_) return;
        const c_Int32 result = carca_archiveSave_appendObject(output_.archive(), &current_->get());
        current_.reset();
        if (result == carcaResultIo) throw archiveFailure(output_.name(), result);
        if (result < 0) throw JsonProblem("the archive object could not be added: " + resultWords(result));
    }

    // An empty object's line and a line of bare fields give an object whole:
    // the line before it may not be of the same object.
    void refuseJoining(std::uint64_t index, const char* what) const {
        if (current_ && index == currentIndex_) {
            throw JsonProblem("object " + std::to_string(index) + ": " + what +
                              " follows a line of the same object; it gives an object whole");
        }
    }

    static constexpr std::uint64_t noObject = std::numeric_limits<std::uint64_t>::max();
    ArchiveOutput& output_;
    JsonTree* tree_ = nullptr;
    std::optional<zelarmt::ObjectSave> current_;
    std::uint64_t currentIndex_ = noObject;
    bool currentEmpty_ = false;
};


int fromJson(const std::string& inputPath, const std::string& outputPath, bool force) {
    InputFile input(inputPath);
    ArchiveOutput output(outputPath, force);
    Builder builder(output);
    Progress progress("from-json " + input.name(), input.size());
    std::size_t lineNumber = 0;
    const auto lineFailure = [&](const JsonProblem& problem) {
        return Failure(exitProblem, input.name() + ":" + std::to_string(lineNumber) + ": " + problem.what());
    };
    std::string_view line;
    for (;;) {
        // One byte more than the limit, for the CR of a line that ends in CRLF.
        const InputFile::Line read = input.nextLine(line, lineLimit + 1);
        if (read == InputFile::Line::end) break;
        ++lineNumber;
        if (read == InputFile::Line::read && line.ends_with('\r')) line.remove_suffix(1);
        if (read == InputFile::Line::tooLong || line.size() > lineLimit) {
            throw lineFailure(JsonProblem("the line is longer than " + std::to_string(lineLimit >> 20) +
                                          " MiB, the longest line from-json reads"));
        }
        // The JSON parser skips a byte order mark; one is taken at the start
        // of the input only.
        if (lineNumber > 1 && line.starts_with("\xef\xbb\xbf")) {
            throw lineFailure(JsonProblem("a byte order mark (EF BB BF) is taken at the start of the input only"));
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        try {
            JsonTree tree = JsonTree::parse(line, depthLimit);
            input.releaseLine();
            builder.line(tree);
        } catch (const JsonProblem& problem) {
            throw lineFailure(problem);
        }
        progress.update(input.consumed());
    }
    try {
        builder.finish();
    } catch (const JsonProblem& problem) {
        throw lineFailure(problem);
    }
    output.commit();
    return exitSound;
}

struct FromJsonLine {
    std::string input;
    std::string output;
    bool force = false;
};

Action define(CLI::App& parser) {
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

extern const Command fromJsonCommand{
    "from-json", "Build an archive from the JSON Lines that 'dump --json' writes",
    "Builds an archive from JSON Lines in the form dump --json writes, and writes it to OUT: consecutive record "
    "lines with the same \"object\" number are one archive object, and a new number starts the next one, so that "
    "dumps filtered, reordered or joined by jq rebuild; an \"empty\" line is an object with no record, and a "
    "\"bytes\" line an object of bare fields. A number for a double is read as the double it denotes (-0 is "
    "-0.0). Every record is rebuilt byte for byte: its version, its "
    "payload through the type's field writer and the extra bytes after it, so that dump --json then from-json "
    "gives back the very same archive.\n\n"
    "A line longer than 64 MiB, a NUL byte, bytes that are not UTF-8, a key given twice and the error line of a "
    "failed dump are refused. "
    "The first line that is not right is reported as IN:LINE: what is wrong, the exit status is 1, and OUT is not "
    "touched. OUT is written as sample writes FILE.",
    examples, define};

}  // namespace zelarmt_tool
