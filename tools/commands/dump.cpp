// zelarmt dump.
//
// The dump's lines, one per archive object and one per record:
//
//   #<object> @<offset> object <size> bytes
//   #<object> @<offset> <type> tag=<tag> version=<version> length=<length> <members> [extra=<hex>]
//   #<object> @<offset> bytes=<hex>
//
// and with --json one JSON object per line (docs/records.md):
//
//   {"object":0,"offset":36,"type":"cmath_vect","tag":129,"version":1,"length":28,"value":{...}}
//   {"object":5,"offset":400,"empty":true}
//   {"object":6,"offset":424,"bytes":"..."}
//
// where an empty archive object, which holds no record, has a line of its own,
// and so has an object of bare fields, shown as its bytes. Every line is
// written as it is made, through the output's buffer, long lists and long
// hex included.
#include <CLI/CLI.hpp>

#include "core/command.hpp"
#include "core/members.hpp"
#include "core/text.hpp"
#include "core/walk.hpp"

namespace zelarmt_tool {

namespace {

// What comes before each field of a record line, and after the line's last.
struct LineForm {
    const char* object;
    const char* offset;
    const char* type;
    const char* afterType;
    const char* tag;
    const char* version;
    const char* length;
    const char* value;
    const char* extra;
    const char* afterExtra;
    const char* end;
};
constexpr LineForm dumpLine{"#", " @", " ", "", " tag=", " version=", " length=", " ", " extra=", "", "\n"};
constexpr LineForm jsonLine{"{\"object\":", ",\"offset\":", ",\"type\":\"", "\"", ",\"tag\":", ",\"version\":",
                            ",\"length\":", ",\"value\":", ",\"extra\":\"", "\"", "}\n"};

class DumpVisitor final : public WalkVisitor {
public:
    DumpVisitor(Output& output, TextForm form) : output_(output), form_(form) {}

    void object(std::uint32_t index, std::uint64_t offset, std::uint64_t size) override {
        std::string& out = output_.text();
        if (form_ == TextForm::json) {
            // Objects with records show through their records' lines.
            if (size != 0) return;
            out += "{\"object\":";
            appendUnsigned(out, index);
            out += ",\"offset\":";
            appendUnsigned(out, offset);
            out += ",\"empty\":true}\n";
        } else {
            out += '#';
            appendUnsigned(out, index);
            out += " @";
            appendUnsigned(out, offset);
            out += " object ";
            appendUnsigned(out, size);
            out += " bytes\n";
        }
        output_.maybeFlush();
    }

    void bareFields(std::uint32_t index, std::uint64_t offset, std::span<const c_UInt8> bytes) override {
        const bool json = form_ == TextForm::json;
        std::string& out = output_.text();
        out += json ? "{\"object\":" : "#";
        appendUnsigned(out, index);
        out += json ? ",\"offset\":" : " @";
        appendUnsigned(out, offset);
        out += json ? ",\"bytes\":\"" : " bytes=";
        output_.appendHex(bytes);
        output_.text() += json ? "\"}\n" : "\n";
        output_.maybeFlush();
    }

    void record(const Record& record, RecordValue value) override {
        std::visit([&](const auto* typed) { emit(record, *typed); }, value);
    }

private:
    template <class T>
    void emit(const Record& record, const T& value) {
        const LineForm& line = form_ == TextForm::json ? jsonLine : dumpLine;
        std::string& out = output_.text();
        out += line.object;
        appendUnsigned(out, record.object);
        out += line.offset;
        appendUnsigned(out, record.offset);
        out += line.type;
        out += zelarmt::Traits<T>::name;
        out += line.afterType;
        out += line.tag;
        appendInteger(out, record.tag);
        out += line.version;
        appendInteger(out, record.version);
        out += line.length;
        appendUnsigned(out, record.length);
        out += line.value;
        MemberWriter writer(output_, form_);
        writer.beginObject(nullptr);
        describe(writer, value);
        writer.endObject();
        if (!record.extra.empty()) {
            output_.text() += line.extra;
            output_.appendHex(record.extra);
            output_.text() += line.afterExtra;
        }
        output_.text() += line.end;
        output_.maybeFlush();
    }

    Output& output_;
    TextForm form_;
};


// The JSON string of a message: quotes, backslashes and control characters escaped.
void appendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            appendHex(out, static_cast<unsigned char>(c), 2);
        } else {
            out += c;
        }
    }
    out += '"';
}

int dump(const std::string& path, bool json) {
    Output output;
    DumpVisitor visitor(output, json ? TextForm::json : TextForm::dump);
    WalkSummary summary;
    const auto problem = walkArchive(path, visitor, true, summary, "dump");
    // What was decoded before a problem is shown, then the problem. A JSON
    // stream ends with a line that says it failed, which no reader can take
    // for the end of a sound dump, and which from-json refuses.
    // The line names no file, and gives the problem a stream of the same
    // bytes meets, so that it too is the same whichever way they came.
    if (problem && json) {
        output.text() += "{\"error\":";
        appendJsonString(output.text(), printable(summary.streamed.value_or(*problem).text("")));
        output.text() += "}\n";
    }
    output.finish();
    if (problem) {
        tell(problem->text(summary.name));
        return exitProblem;
    }
    return exitSound;
}

Action define(CLI::App& parser) {
    auto path = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    parser.add_option("FILE", *path, "Archive to read ('-': standard input)")->required();
    addFlag(parser, "--json", *json, "Write JSON Lines, one record per line, that from-json turns back into the same archive");
    return [path, json] { return dump(*path, *json); };
}

constexpr Example examples[] = {
    {"zelarmt dump shapes.zar", "Shows every object and record of shapes.zar, one line each."},
    {"zelarmt dump --json shapes.zar | jq -c 'select(.type == \"cmath_vect\") | .value'",
     "Shows the planar vectors of shapes.zar as JSON."},
};

}  // namespace

extern const Command dumpCommand{
    "dump", "Show every archive object and record of an archive",
    "Shows every archive object and every record, one line each, in file order: an object's index, its offset in "
    "the file and its size; a record's object, offset, type, tag, version, length and members, and the bytes its "
    "length covers beyond what its type reads as extra=.\n\n"
    "With --json the lines are JSON Lines instead, one per record, one per empty object and one per object of "
    "bare fields, in the form from-json reads. When a problem is found, the lines before it are shown, the problem goes to standard error as check "
    "tells it, and the exit status is 1; with --json a last line {\"error\": ...} then says so, which from-json "
    "refuses. The same bytes give the same lines whether they come from a file or standard input.",
    examples, define};

}  // namespace zelarmt_tool
