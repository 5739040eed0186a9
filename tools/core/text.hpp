// Walkers of a value's members (members.hpp): the dump's text, JSON text, and
// the reader that fills a value from parsed JSON.
#ifndef ZELARMT_TOOL_TEXT_HPP
#define ZELARMT_TOOL_TEXT_HPP

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "doubles.hpp"
#include "json_line.hpp"
#include "zelsys.h"

namespace zelarmt_tool {

// The two text forms of a value's members.
//
// dump: for a person. The top-level members as name=value separated by
// spaces, members of a member in braces {x=1 y=2}, arrays in brackets with
// commas [1, 2].
// json: compact JSON.
//
// Doubles as doubles.hpp says; booleans are true and false, and any other
// stored value of a boolean its number.
enum class TextForm { dump, json };

class Output;

// Writes a value's members into an Output's text, which it flushes as it
// fills: a value with long lists is never held whole as text.
class MemberWriter {
public:
    MemberWriter(Output& output, TextForm form);
    void real(const char* name, double value);
    void int32(const char* name, c_Int32 value);
    void count(const char* name, c_Int32 value) { int32(name, value); }
    void flag(const char* name, c_Bool value);
    void beginObject(const char* name);
    void endObject();
    void beginArray(const char* name, std::size_t count);
    void endArray();

private:
    void prefix(const char* name);
    void written();
    // In the dump the value itself, the outermost object, has no braces.
    bool braced() const { return form_ == TextForm::json || !levels_.empty(); }
    struct Level {
        bool array;
        bool first;
    };
    Output& output_;
    std::string& out_;
    TextForm form_;
    std::vector<Level> levels_;
};

// A JSON value that is not what was expected; the message names where it
// is, as a path from `root` ("value.linear.matrix.element[1][0]").
class JsonProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stores the members of a value from JSON. Every member must be present with
// a value of its kind, every array must have the expected number of elements,
// and no object may hold a key that is not a member. Throws JsonProblem.
class JsonReader {
public:
    JsonReader(JsonValue root, std::string rootPath);
    void real(const char* name, double& value);
    void int32(const char* name, c_Int32& value);
    // The count is set when the value is made, from its lists' lengths: the
    // member must agree with it.
    void count(const char* name, const c_Int32& value);
    void flag(const char* name, c_Bool& value);
    void beginObject(const char* name);
    void endObject();
    void beginArray(const char* name, std::size_t count);
    void endArray();

private:
    struct Level {
        JsonValue node;
        const char* name;         // the member it is of its parent object, or null for an element
        std::size_t index;        // the element it is of its parent array
        std::size_t next;         // the next element of an array
        std::size_t takenCount;   // the members asked for of an object, so far
        const char* taken[32];    // and their names (no type has more members)
    };
    // The named member of the current object, or its next element.
    JsonValue take(const char* name);
    // Where the member or element just taken stands ("value.linear.vector.x"),
    // made only for messages.
    std::string pathOf(const char* name) const;
    std::string levelPath(std::size_t depth) const;
    void push(JsonValue node, const char* name);
    std::string rootPath_;
    std::vector<Level> levels_;
};

// The conversions the reader applies, for the record lines' own fields too.
double jsonToDouble(JsonValue node, const std::string& path);
c_Int32 jsonToInt32(JsonValue node, const std::string& path);
c_Bool jsonToBool(JsonValue node, const std::string& path);
// The JSON type of a node in words ("a string", "an array", ...).
std::string jsonKind(JsonValue node);

}  // namespace zelarmt_tool

#endif
