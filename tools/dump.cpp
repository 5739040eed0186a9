// zelarmt dump and zelarmt check.
//
// The dump's lines, one per archive object and one per record:
//
//   #<object> @<offset> object <size> bytes
//   #<object> @<offset> <type> tag=<tag> version=<version> length=<length> <members> [extra=<hex>]
//
// and with --json one JSON object per line (docs/records.md):
//
//   {"object":0,"offset":36,"type":"cmath_vect","tag":129,"version":1,"length":28,"value":{...}}
//   {"object":5,"offset":400,"empty":true}
//
// where an empty archive object, which holds no record, has a line of its own.
#include <cstdio>

#include "commands.hpp"
#include "text.hpp"
#include "walk.hpp"

namespace zelarmt_tool {

namespace {

// Turns each call into one finished line in the Output's text buffer and keeps nothing between
// calls, so a line depends only on the arguments it was given. The Output is held by reference and
// has to outlive the visitor, which is why dumpCommand declares it first.
class DumpVisitor final : public WalkVisitor {
public:
    DumpVisitor(Output& output, bool json) : output_(output), json_(json) {}

    void object(std::uint32_t index, std::uint64_t offset, std::uint64_t size) override {
        std::string& out = output_.text();
        if (json_) {
            // Objects with records show through their records' lines.
            if (size != 0) return;
            // The "empty" key is what from-json goes by: Builder::line takes a line that has it as
            // an object without records, and any other line as a record.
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
        // Called only after the newline has been appended, so the buffer holds whole lines
        // whenever it may be flushed.
        output_.maybeFlush();
    }

#define ZELARMT_TOOL_RECORD(T) \
    void record(const Record& record, const cmath_##T& value) override { emit(record, value); }
    ZELARMT_TOOL_TYPES(ZELARMT_TOOL_RECORD)
#undef ZELARMT_TOOL_RECORD

private:
    // describe() walks the members of T for whichever writer it is given. from-json runs
    // describe() too, with a JsonReader, so a change to a type's description affects the dump's
    // output and what from-json accepts.
    template <class T>
    void emit(const Record& record, const T& value) {
        std::string& out = output_.text();
        if (json_) {
            out += "{\"object\":";
            appendUnsigned(out, record.object);
            out += ",\"offset\":";
            appendUnsigned(out, record.offset);
            out += ",\"type\":\"";
            out += Traits<T>::name;
            out += "\",\"tag\":";
            appendInteger(out, record.tag);
            out += ",\"version\":";
            appendInteger(out, record.version);
            out += ",\"length\":";
            appendUnsigned(out, record.length);
            out += ",\"value\":";
            JsonWriter writer(out);
            // The outermost value gets no name from the writer, because the "value" key has just
            // been appended by hand.
            writer.beginObject(nullptr);
            describe(writer, value);
            writer.endObject();
            // The span is filled because dumpCommand asks the walk to measure it. The key is left
            // out when there are no such bytes; from-json refuses a line whose extra bytes are not
            // empty.
            if (!record.extra.empty()) {
                out += ",\"extra\":\"";
                out += toHex(record.extra);
                out += '"';
            }
            out += "}\n";
        } else {
            out += '#';
            appendUnsigned(out, record.object);
            out += " @";
            appendUnsigned(out, record.offset);
            out += ' ';
            out += Traits<T>::name;
            out += " tag=";
            appendInteger(out, record.tag);
            out += " version=";
            appendInteger(out, record.version);
            out += " length=";
            appendUnsigned(out, record.length);
            out += ' ';
            DumpWriter writer(out);
            writer.beginObject(nullptr);
            describe(writer, value);
            writer.endObject();
            if (!record.extra.empty()) {
                out += " extra=";
                out += toHex(record.extra);
            }
            out += '\n';
        }
        output_.maybeFlush();
    }

    Output& output_;
    bool json_;
};

// Check needs the walk only.
class QuietVisitor final : public WalkVisitor {
public:
    void object(std::uint32_t, std::uint64_t, std::uint64_t) override {}
#define ZELARMT_TOOL_RECORD(T) \
    void record(const Record&, const cmath_##T&) override {}
    ZELARMT_TOOL_TYPES(ZELARMT_TOOL_RECORD)
#undef ZELARMT_TOOL_RECORD
};

}  // namespace

int dumpCommand(const std::string& path, bool json) {
    Output output;
    DumpVisitor visitor(output, json);
    WalkSummary summary;
    // No options are passed, so the one-pass reading stays off: it is meant for walks that hand
    // nothing on before the end, while lines here may be flushed during the walk.
    const auto problem = walkArchive(path, visitor, true, summary, "dump " + path);
    // What was decoded before a problem is shown, then the problem.
    output.finish();
    if (problem) {
        // The problem goes to standard error, so that standard output holds dump lines alone and
        // can be piped into from-json.
        std::fprintf(stderr, "zelarmt: %s\n", problem->text(path).c_str());
        return exitProblem;
    }
    return exitSound;
}

// The verdict, good or bad, goes to standard output. `quiet` drops only the line for a sound
// archive, as in "a.zar: sound: 2 objects, 5 records"; a problem is still printed, and the exit
// status is the same either way.
int checkCommand(const std::string& path, bool quiet) {
    QuietVisitor visitor;
    WalkSummary summary;
    // Extra bytes are not measured, since nothing here shows them.
    const auto problem = walkArchive(path, visitor, false, summary, "check " + path);
    Output output;
    if (problem) {
        output.text() += problem->text(path) + '\n';
    } else if (!quiet) {
        output.text() += path + ": sound: " + std::to_string(summary.objects) + " objects, " +
                         std::to_string(summary.records) + " records\n";
    }
    output.finish();
    return problem ? exitProblem : exitSound;
}

}  // namespace zelarmt_tool
