#include "json_line.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <nlohmann/json.hpp>

#include "support.hpp"
#include "text.hpp"

namespace zelarmt_tool {

namespace {

// A string's kind when its text is kept on its own, not in the shared block.
constexpr std::uint8_t longString = 8;
// An integer written "-0": of the kind integer, with the sign kept.
constexpr std::uint8_t negativeZero = 9;
// Strings from this length are moved out of the parser, not copied.
constexpr std::size_t longStringLength = 4096;
// Elements are moved from the parser's stack into the tree this many at a time.
constexpr std::size_t movePiece = std::size_t{1} << 16;

std::uint64_t pack(std::size_t high, std::size_t low) {
    if (high > std::numeric_limits<std::uint32_t>::max() || low > std::numeric_limits<std::uint32_t>::max()) {
        throw JsonProblem("the line holds too many values");
    }
    return (static_cast<std::uint64_t>(high) << 32) | low;
}
std::size_t high(std::uint64_t payload) { return static_cast<std::size_t>(payload >> 32); }
std::size_t low(std::uint64_t payload) { return static_cast<std::size_t>(payload & 0xffffffffu); }
std::uint8_t kindOf(JsonType type) { return static_cast<std::uint8_t>(type); }

}  // namespace

JsonType JsonValue::type() const {
    if (kind_ == longString) return JsonType::string;
    if (kind_ == negativeZero) return JsonType::integer;
    return static_cast<JsonType>(kind_);
}

bool JsonValue::isNegativeZero() const { return kind_ == negativeZero; }

double JsonValue::real() const { return std::bit_cast<double>(payload_); }

std::string_view JsonValue::string() const { return tree_->text(kind_, payload_); }

std::size_t JsonValue::size() const { return isArray() || isObject() ? low(payload_) : 0; }

JsonValue JsonValue::operator[](std::size_t index) const { return tree_->at(high(payload_) + index); }

std::string_view JsonValue::key(std::size_t index) const {
    const std::size_t at = high(payload_) + 2 * index;
    return tree_->text(tree_->kinds_[at], tree_->payloads_[at]);
}

JsonValue JsonValue::member(std::size_t index) const { return tree_->at(high(payload_) + 2 * index + 1); }

std::optional<JsonValue> JsonValue::find(std::string_view name) const {
    for (std::size_t i = 0; i < size(); ++i) {
        if (key(i) == name) return member(i);
    }
    return std::nullopt;
}

std::string_view JsonTree::text(std::uint8_t kind, std::uint64_t payload) const {
    if (kind == longString) return longStrings_[static_cast<std::size_t>(payload)];
    return {characters_.data() + high(payload), low(payload)};
}

// The SAX handler that builds the tree. Values go onto a stack as they come;
// when an array or an object ends, its elements (an object's as key, value,
// key, value...) are moved from the top of the stack into the tree, side by
// side, and the container takes their place on the stack as one value.
class JsonLineParser {
public:
    using json = nlohmann::json;

    JsonLineParser(JsonTree& tree, std::string_view line, int depthLimit)
        : tree_(tree), line_(line), depthLimit_(depthLimit), negativeZeros_(negativeZerosOf(line)) {}

    bool null() { return push(JsonType::null, 0); }
    bool boolean(bool value) { return push(JsonType::boolean, value ? 1 : 0); }
    bool number_integer(json::number_integer_t value) {
        if (nextNumberIsNegativeZero() && value == 0) return pushNegativeZero();
        return push(JsonType::integer, static_cast<std::uint64_t>(value));
    }
    bool number_unsigned(json::number_unsigned_t value) {
        if (nextNumberIsNegativeZero() && value == 0) return pushNegativeZero();
        return push(JsonType::unsignedInteger, value);
    }
    bool number_float(json::number_float_t value, const json::string_t&) {
        ++numbers_;
        return push(JsonType::real, std::bit_cast<std::uint64_t>(value));
    }
    bool string(json::string_t& value) {
        if (value.size() >= longStringLength) {
            tree_.longStrings_.push_back(std::move(value));
            kinds_.push(longString);
            payloads_.push(tree_.longStrings_.size() - 1);
            return true;
        }
        const std::size_t offset = tree_.characters_.size();
        tree_.characters_.append(value.data(), value.size());
        return push(JsonType::string, pack(offset, value.size()));
    }
    bool binary(json::binary_t&) { return push(JsonType::null, 0); }
    bool key(json::string_t& value) { return string(value); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // A key given twice before the point the parser stopped at is what is
        // reported, as it came first.
        refuseDuplicatesInOpenObjects();
        if (const auto* syntax = dynamic_cast<const json::parse_error*>(&error)) {
            // The parser counts bytes from 1; the byte it stopped at, when the
            // line has one, is shown as a number, for it may be any byte.
            std::string message =
                "not JSON: syntax error at byte " + std::to_string(syntax->byte) + " of the line (";
            if (syntax->byte >= 1 && syntax->byte <= line_.size()) {
                message += "0x";
                appendHex(message, static_cast<unsigned char>(line_[syntax->byte - 1]), 2);
            } else {
                message += "the line ends";
            }
            throw JsonProblem(message + ")");
        }
        if (dynamic_cast<const json::out_of_range*>(&error) != nullptr) {
            if (error.id == 406) throw JsonProblem("not JSON: a number out of the range of a double");
            throw JsonProblem("not JSON: a value out of range");
        }
        throw JsonProblem("not JSON");
    }

    void finish() {
        tree_.rootKind_ = kinds_[0];
        tree_.rootPayload_ = payloads_[0];
        kinds_.release();
        payloads_.release();
    }

private:
    struct Open {
        bool object;
        std::size_t first;  // the stack index of its first element
    };

    // The places, in the order numbers come, of the numbers written "-0":
    // the parser hands them over as the integer 0, without their sign. The
    // line is scanned for them only when it holds "-0" at all.
    static std::vector<std::size_t> negativeZerosOf(std::string_view line) {
        std::vector<std::size_t> places;
        if (line.find("-0") == std::string_view::npos) return places;
        std::size_t ordinal = 0;
        for (std::size_t i = 0; i < line.size();) {
            const char c = line[i];
            if (c == '"') {
                for (++i; i < line.size() && line[i] != '"'; ++i) {
                    if (line[i] == '\\') ++i;
                }
                ++i;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                const std::size_t start = i;
                while (i < line.size() && std::string_view("0123456789+-.eE").find(line[i]) != std::string_view::npos) ++i;
                if (line.substr(start, i - start) == "-0") places.push_back(ordinal);
                ++ordinal;
            } else {
                ++i;
            }
        }
        return places;
    }

    bool pushNegativeZero() {
        kinds_.push(negativeZero);
        payloads_.push(0);
        return true;
    }

    // Counts an integer; true when it is one written "-0".
    bool nextNumberIsNegativeZero() {
        const std::size_t ordinal = numbers_++;
        return std::binary_search(negativeZeros_.begin(), negativeZeros_.end(), ordinal);
    }

    bool push(JsonType type, std::uint64_t payload) {
        kinds_.push(kindOf(type));
        payloads_.push(payload);
        return true;
    }

    bool open(bool object) {
        if (open_.size() >= static_cast<std::size_t>(depthLimit_)) {
            refuseDuplicatesInOpenObjects();
            throw JsonProblem("nested deeper than " + std::to_string(depthLimit_) + " levels");
        }
        open_.push_back({object, kinds_.size()});
        return true;
    }

    bool close() {
        const Open container = open_.back();
        const std::size_t count = kinds_.size() - container.first;
        if (container.object) refuseDuplicates(container.first, count);
        // Moved from the top of the stack down, so that the stack shrinks
        // as the tree grows and the elements are never held twice.
        const std::size_t start = tree_.kinds_.size();
        tree_.kinds_.grow(start + count);
        tree_.payloads_.grow(start + count);
        for (std::size_t left = count; left > 0;) {
            const std::size_t piece = std::min(left, movePiece);
            left -= piece;
            std::copy_n(kinds_.data() + container.first + left, piece, tree_.kinds_.data() + start + left);
            std::copy_n(payloads_.data() + container.first + left, piece, tree_.payloads_.data() + start + left);
            kinds_.shrink(container.first + left);
            payloads_.shrink(container.first + left);
        }
        open_.pop_back();
        return push(container.object ? JsonType::object : JsonType::array,
                    pack(start, container.object ? count / 2 : count));
    }

    // The keys of the object whose elements start at `first` on the stack:
    // the first key given a second time is refused.
    void refuseDuplicates(std::size_t first, std::size_t count) {
        const std::size_t keys = (count + 1) / 2;
        if (keys < 2) return;
        std::vector<std::uint32_t> order(keys);
        for (std::size_t i = 0; i < keys; ++i) order[i] = static_cast<std::uint32_t>(i);
        const auto keyText = [&](std::uint32_t i) {
            return tree_.text(kinds_[first + 2 * i], payloads_[first + 2 * i]);
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keyText(a) < keyText(b); });
        std::optional<std::uint32_t> repeated;
        for (std::size_t i = 1; i < keys; ++i) {
            if (keyText(order[i]) == keyText(order[i - 1]) && (!repeated || order[i] < *repeated)) {
                repeated = order[i];
            }
        }
        if (repeated) throw JsonProblem("the key " + quotedText(keyText(*repeated)) + " is given twice");
    }

    void refuseDuplicatesInOpenObjects() {
        for (std::size_t i = 0; i < open_.size(); ++i) {
            if (!open_[i].object) continue;
            const std::size_t end = i + 1 < open_.size() ? open_[i + 1].first : kinds_.size();
            refuseDuplicates(open_[i].first, end - open_[i].first);
        }
    }

    JsonTree& tree_;
    std::string_view line_;
    int depthLimit_;
    std::vector<Open> open_;
    std::vector<std::size_t> negativeZeros_;
    std::size_t numbers_ = 0;
    PodBuffer<std::uint8_t> kinds_;
    PodBuffer<std::uint64_t> payloads_;
};

JsonTree JsonTree::parse(std::string_view line, int depthLimit) {
    if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) {
        throw JsonProblem("a NUL byte at byte " + std::to_string(nul + 1) + " of the line");
    }
    if (const std::size_t bad = invalidUtf8At(line); bad != std::string_view::npos) {
        std::string message = "not UTF-8: byte " + std::to_string(bad + 1) + " of the line (0x";
        appendHex(message, static_cast<unsigned char>(line[bad]), 2);
        throw JsonProblem(message + ")");
    }
    JsonTree tree;
    JsonLineParser parser(tree, line, depthLimit);
    if (!nlohmann::json::sax_parse(line.begin(), line.end(), &parser)) throw JsonProblem("not JSON");
    parser.finish();
    return tree;
}

}  // namespace zelarmt_tool
