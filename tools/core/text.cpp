/*
 * Turns a value's members into dump or JSON text, and fills a value from parsed JSON, being told
 * of one member at a time. The writer and the reader each keep a stack with one level per open
 * object or array, so a begin call needs its matching end call. The writer starts with no level,
 * while the reader starts inside the root object. In reading, a member is first taken from the
 * current level, then checked and converted; a mismatch throws JsonProblem with a path built from
 * the stack.
 */
#include "text.hpp"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>

#include "support.hpp"

namespace zelarmt_tool {

// ---- writing ------------------------------------------------------------------

MemberWriter::MemberWriter(Output& output, TextForm form) : output_(output), out_(output.text()), form_(form) {}

// Runs after each number or flag, so the text may be flushed between two members. Separators
// therefore come from the level's `first`, not from looking back at the text.
void MemberWriter::written() { output_.maybeFlush(); }

void MemberWriter::prefix(const char* name) {
    if (levels_.empty()) return;
    Level& level = levels_.back();
    const bool json = form_ == TextForm::json;
    // The first item of a level gets no separator. After it the dump gives [1, 2] for an array and
    // {x=1 y=2} for an object, while JSON uses a bare comma in both.
    if (!level.first) out_ += json ? "," : level.array ? ", " : " ";
    level.first = false;
    if (name == nullptr || level.array) return;
    // Member names are the tool's own identifiers: nothing to escape.
    if (json) out_ += '"';
    out_ += name;
    out_ += json ? "\":" : "=";
}

void MemberWriter::real(const char* name, double value) {
    prefix(name);
    appendDouble(out_, value, form_ == TextForm::json ? DoubleStyle::json : DoubleStyle::dump);
    written();
}

void MemberWriter::int32(const char* name, c_Int32 value) {
    prefix(name);
    appendInteger(out_, value);
    written();
}

void MemberWriter::flag(const char* name, c_Bool value) {
    prefix(name);
    // A stored 7 is written as 7 instead of being folded into true, and jsonToBool() accepts
    // integers, so it can be read back.
    if (value == 0 || value == 1) {
        out_ += value ? "true" : "false";
    } else {
        appendInteger(out_, value);
    }
    written();
}

void MemberWriter::beginObject(const char* name) {
    if (braced()) {
        prefix(name);
        out_ += '{';
    }
    levels_.push_back({false, true});
}

void MemberWriter::endObject() {
    // The pop comes first so that braced() sees the same depth as it did in beginObject(). Asked
    // before the pop, it would close the outermost dump object with a brace that was never opened.
    levels_.pop_back();
    if (braced()) out_ += '}';
}

void MemberWriter::beginArray(const char* name, std::size_t) {
    prefix(name);
    out_ += '[';
    levels_.push_back({true, true});
}

void MemberWriter::endArray() {
    levels_.pop_back();
    out_ += ']';
}

// ---- reading JSON ----------------------------------------------------------------

std::string jsonKind(JsonValue node) {
    switch (node.type()) {
        case JsonType::null: return "null";
        case JsonType::object: return "an object";
        case JsonType::array: return "an array";
        case JsonType::string: return "a string";
        case JsonType::boolean: return "a boolean";
        case JsonType::integer:
        case JsonType::unsignedInteger: return "an integer";
        case JsonType::real: return "a number with a fraction or exponent";
    }
    return "a value of another kind";
}

double jsonToDouble(JsonValue node, const std::string& path) {
    switch (node.type()) {
        case JsonType::real: {
            const double value = node.real();
            // A number too large for a double reads as an infinity; that must
            // be written as "inf" so that it cannot come from a typo.
            if (!std::isfinite(value)) throw JsonProblem(path + ": the number is out of the range of a double");
            return value;
        }
        // The text -0 is an integer in JSON, and an integer zero has no sign to carry into the
        // double, so that case is told apart here. Integers past 2^53 are rounded:
        // 9007199254740993 becomes 9007199254740992.
        case JsonType::integer: return node.isNegativeZero() ? -0.0 : static_cast<double>(node.integer());
        case JsonType::unsignedInteger: return static_cast<double>(node.unsignedInteger());
        case JsonType::string:
            if (const auto value = parseDoubleWord(node.string())) return *value;
            throw JsonProblem(path + ": expected a number, \"inf\", \"-inf\", \"nan\", \"-nan\" or "
                                     "\"nan:0x\" and 16 hex digits of a NaN, not " +
                              quotedText(node.string()));
        default: throw JsonProblem(path + ": expected a number, not " + jsonKind(node));
    }
}

c_Int32 jsonToInt32(JsonValue node, const std::string& path) {
    constexpr std::int64_t low = std::numeric_limits<c_Int32>::min();
    constexpr std::int64_t high = std::numeric_limits<c_Int32>::max();
    if (node.isInteger()) {
        // An unsigned node is compared as unsigned, so a huge value cannot pass as a negative one.
        // 2147483647 fits and 2147483648 is refused; on the signed side -2147483648 still fits.
        const bool fits = node.isUnsigned() ? node.unsignedInteger() <= static_cast<std::uint64_t>(high)
                                            : node.integer() >= low && node.integer() <= high;
        if (fits) return static_cast<c_Int32>(node.integer());
        throw JsonProblem(path + ": the integer is out of the range of 32 bits");
    }
    throw JsonProblem(path + ": expected an integer, not " + jsonKind(node));
}

c_Bool jsonToBool(JsonValue node, const std::string& path) {
    if (node.isBoolean()) return node.boolean() ? 1 : 0;
    if (node.isInteger()) return jsonToInt32(node, path);
    throw JsonProblem(path + ": expected true, false or an integer, not " + jsonKind(node));
}

JsonReader::JsonReader(JsonValue root, std::string rootPath) : rootPath_(std::move(rootPath)) {
    if (!root.isObject()) throw JsonProblem(rootPath_ + ": expected an object, not " + jsonKind(root));
    levels_.reserve(8);
    levels_.push_back({root, nullptr, 0, 0, 0, {}});
}

std::string JsonReader::levelPath(std::size_t depth) const {
    std::string path = rootPath_;
    // Level 0 is the root, which rootPath_ already names, so the walk starts at 1; `depth` itself
    // is included.
    for (std::size_t i = 1; i <= depth; ++i) {
        if (levels_[i].name == nullptr) {
            path += '[' + std::to_string(levels_[i].index) + ']';
        } else {
            path += '.';
            path += levels_[i].name;
        }
    }
    return path;
}

// Valid only after take() and before push(): take() has already moved `next` on, hence the - 1.
// With element[1] open and its first number taken, `next` is 1 and the path ends in element[1][0].
std::string JsonReader::pathOf(const char* name) const {
    const Level& level = levels_.back();
    std::string path = levelPath(levels_.size() - 1);
    if (level.node.isArray()) return path + '[' + std::to_string(level.next - 1) + ']';
    return path + '.' + name;
}

JsonValue JsonReader::take(const char* name) {
    Level& level = levels_.back();
    // No bound is checked here: beginArray() has matched the size with the expected count, and the
    // caller must take no more elements than that.
    if (level.node.isArray()) return level.node[level.next++];
    const auto found = level.node.find(name);
    if (!found) throw JsonProblem(pathOf(name) + ": missing");
    // Only the pointer is kept, so the name must outlive the level; endObject() compares it by
    // content.
    if (level.takenCount < std::size(level.taken)) level.taken[level.takenCount] = name;
    ++level.takenCount;
    return *found;
}

void JsonReader::push(JsonValue node, const char* name) {
    const Level& parent = levels_.back();
    const bool element = parent.node.isArray();
    levels_.push_back({node, element ? nullptr : name, element ? parent.next - 1 : 0, 0, 0, {}});
}

void JsonReader::real(const char* name, double& value) {
    const JsonValue node = take(name);
    // The common case is stored without building a path string. Anything else, an infinity
    // included, goes to jsonToDouble(), which converts it or throws, and `value` is left alone on
    // a throw.
    if (node.isReal()) {
        const double number = node.real();
        if (std::isfinite(number)) {
            value = number;
            return;
        }
    }
    value = jsonToDouble(node, pathOf(name));
}

void JsonReader::int32(const char* name, c_Int32& value) {
    const JsonValue node = take(name);
    if (node.type() == JsonType::integer) {
        const auto number = node.integer();
        if (number >= std::numeric_limits<c_Int32>::min() && number <= std::numeric_limits<c_Int32>::max()) {
            value = static_cast<c_Int32>(number);
            return;
        }
    }
    value = jsonToInt32(node, pathOf(name));
}

// Reads the number into a local and only compares it, so the JSON can never resize a list: a 3
// against a stored 2 throws.
void JsonReader::count(const char* name, const c_Int32& value) {
    c_Int32 count = 0;
    int32(name, count);
    if (count != value) {
        throw JsonProblem(pathOf(name) + ": " + std::to_string(count) + " does not match the lists, which have " +
                          std::to_string(value) + " elements");
    }
}

void JsonReader::flag(const char* name, c_Bool& value) {
    const JsonValue node = take(name);
    if (node.isBoolean()) {
        value = node.boolean() ? 1 : 0;
        return;
    }
    value = jsonToBool(node, pathOf(name));
}

void JsonReader::beginObject(const char* name) {
    const JsonValue node = take(name);
    // The checks come before push(), because pathOf() describes a child of the innermost level and
    // would name the wrong place afterwards.
    if (!node.isObject()) throw JsonProblem(pathOf(name) + ": expected an object, not " + jsonKind(node));
    push(node, name);
}

void JsonReader::endObject() {
    const Level& level = levels_.back();
    // Every member asked for was found once, so any other key is one too many.
    if (level.takenCount != level.node.size()) {
        // Runs only when the counts differ, to find the key to name. With x and y taken from an
        // object holding x, y and w, 2 differs from 3 and w is reported.
        for (std::size_t m = 0; m < level.node.size(); ++m) {
            const std::string_view key = level.node.key(m);
            bool known = false;
            for (std::size_t i = 0; i < level.takenCount && i < std::size(level.taken); ++i) {
                known = known || key == level.taken[i];
            }
            if (!known) {
                throw JsonProblem(levelPath(levels_.size() - 1) + ": " + quotedText(key) + " is not a member");
            }
        }
    }
    levels_.pop_back();
}

void JsonReader::beginArray(const char* name, std::size_t count) {
    const JsonValue node = take(name);
    if (!node.isArray()) throw JsonProblem(pathOf(name) + ": expected an array, not " + jsonKind(node));
    if (node.size() != count) {
        throw JsonProblem(pathOf(name) + ": expected " + std::to_string(count) + " elements, not " +
                          std::to_string(node.size()));
    }
    push(node, name);
}

// Nothing is compared here, since the length was settled in beginArray().
void JsonReader::endArray() { levels_.pop_back(); }

}  // namespace zelarmt_tool
