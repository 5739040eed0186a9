// One line of JSON, parsed into a compact tree.
//
// The tree holds every value as a kind byte and eight bytes (a number, a
// boolean, where a string's text is, or where a container's elements are),
// the elements of each array and the members of each object side by side, and
// the text of strings and keys in one block (a long string on its own). So a
// line costs at most about 4.5 times its length while it is parsed, whatever
// it holds: an array of numbers nine bytes per element, an array of empty
// arrays nine bytes per three of text, and so on. The line is checked while it
// is parsed: no NUL, nothing that is not UTF-8, no object with a key given
// twice, no nesting past the depth limit.
#ifndef ZELARMT_TOOL_JSON_LINE_HPP
#define ZELARMT_TOOL_JSON_LINE_HPP

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelarmt_tool {

// A growable block of trivially copyable elements, grown and shrunk with
// realloc: a large block changes size in place, without a second copy, and
// gives its pages back when it shrinks.
template <class T>
class PodBuffer {
public:
    PodBuffer() = default;
    PodBuffer(const PodBuffer&) = delete;
    PodBuffer& operator=(const PodBuffer&) = delete;
    PodBuffer(PodBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    PodBuffer& operator=(PodBuffer&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    ~PodBuffer() { std::free(data_); }

    std::size_t size() const { return size_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T operator[](std::size_t i) const { return data_[i]; }
    void push(T value) {
        if (size_ == capacity_) reallocate(capacity_ < 64 ? 64 : capacity_ * 2);
        data_[size_++] = value;
    }
    void append(const T* values, std::size_t count) {
        if (capacity_ - size_ < count) reallocate(std::max(size_ + count, capacity_ * 2));
        for (std::size_t i = 0; i < count; ++i) data_[size_ + i] = values[i];
        size_ += count;
    }
    // Grows to `count` elements, the new ones not set.
    void grow(std::size_t count) {
        if (count > capacity_) reallocate(count);
        size_ = count;
    }
    // Keeps the first `count` elements; once a megabyte or more is unused,
    // it is given back.
    void shrink(std::size_t count) {
        size_ = count;
        if ((capacity_ - size_) * sizeof(T) >= (std::size_t{1} << 20)) reallocate(size_);
    }
    void release() {
        std::free(std::exchange(data_, nullptr));
        size_ = capacity_ = 0;
    }

private:
    void reallocate(std::size_t capacity) {
        if (capacity == 0) {
            release();
            return;
        }
        void* moved = std::realloc(data_, capacity * sizeof(T));
        if (moved == nullptr) throw std::bad_alloc();
        data_ = static_cast<T*>(moved);
        capacity_ = capacity;
    }
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

enum class JsonType : std::uint8_t { null, boolean, integer, unsignedInteger, real, string, array, object };

class JsonTree;

// A value of a JSON tree, valid while the tree is.
class JsonValue {
public:
    JsonType type() const;
    bool isObject() const { return type() == JsonType::object; }
    bool isArray() const { return type() == JsonType::array; }
    bool isString() const { return type() == JsonType::string; }
    bool isBoolean() const { return type() == JsonType::boolean; }
    // An integer, signed or not, as nlohmann::json counts them.
    bool isInteger() const { return type() == JsonType::integer || type() == JsonType::unsignedInteger; }
    // An integer written without a minus sign.
    bool isUnsigned() const { return type() == JsonType::unsignedInteger; }
    // A number with a fraction or an exponent.
    bool isReal() const { return type() == JsonType::real; }
    // The integer written "-0" (jq writes -0.0 so): 0 as an integer, -0.0
    // as a double.
    bool isNegativeZero() const;

    bool boolean() const { return payload_ != 0; }
    std::int64_t integer() const { return static_cast<std::int64_t>(payload_); }
    std::uint64_t unsignedInteger() const { return payload_; }
    double real() const;
    std::string_view string() const;

    // The elements of an array, or the members of an object.
    std::size_t size() const;
    // An array's element.
    JsonValue operator[](std::size_t index) const;
    // An object's member, by its place or by its key.
    std::string_view key(std::size_t index) const;
    JsonValue member(std::size_t index) const;
    std::optional<JsonValue> find(std::string_view key) const;

private:
    friend class JsonTree;
    JsonValue(const JsonTree* tree, std::uint8_t kind, std::uint64_t payload)
        : tree_(tree), kind_(kind), payload_(payload) {}
    const JsonTree* tree_;
    std::uint8_t kind_;
    std::uint64_t payload_;
};

class JsonTree {
public:
    // Parses and checks the line. Throws JsonProblem saying what is wrong.
    static JsonTree parse(std::string_view line, int depthLimit);

    JsonValue root() const { return {this, rootKind_, rootPayload_}; }
    // Frees the arrays and objects and keeps the strings: a string value
    // taken before stays valid, every other one does not.
    void releaseContainers() {
        kinds_.release();
        payloads_.release();
    }

private:
    friend class JsonValue;
    friend class JsonLineParser;
    JsonValue at(std::size_t index) const { return {this, kinds_[index], payloads_[index]}; }
    std::string_view text(std::uint8_t kind, std::uint64_t payload) const;

    PodBuffer<std::uint8_t> kinds_;
    PodBuffer<std::uint64_t> payloads_;
    PodBuffer<char> characters_;
    std::vector<std::string> longStrings_;
    std::uint8_t rootKind_ = 0;
    std::uint64_t rootPayload_ = 0;
};

}  // namespace zelarmt_tool

#endif
