// The oracle's samples (support/samples.hpp) over the recording double: values
// made with the double's blocks, payloads in the double's encoding, the
// primitive calls of a payload as log lines, and the frame's own calls around
// a payload, written out once here for every per-type expectation.
#ifndef ZELARMT_TESTS_SUPPORT_UNIT_SAMPLES_HPP
#define ZELARMT_TESTS_SUPPORT_UNIT_SAMPLES_HPP

#include <string>
#include <vector>

#include "double/recording_services.hpp"
#include "support/samples.hpp"

namespace unit {

using recording::Bytes;
using samples::Form;
using samples::Item;
using samples::Oracle;
using samples::Payload;
using Lines = std::vector<std::string>;

inline Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- payloads in the double's encoding --------------------------------------------

inline Bytes encoded(const Item& item) {
    switch (item.form) {
        case Form::bare: return recording::encode::bare(item.number());
        case Form::framed: return recording::encode::framed(item.number());
        case Form::int32: return recording::encode::int32(item.integer());
        case Form::boolean: return recording::encode::boolean(item.integer());
        case Form::byte: return recording::encode::uint8(static_cast<c_UInt8>(item.bits));
    }
    return {};
}
inline Bytes bytesOf(const Payload& payload) {
    Bytes out;
    for (const Item& item : payload) {
        const Bytes bytes = encoded(item);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}
inline std::uint32_t recordLength(const Payload& payload) {
    return static_cast<std::uint32_t>(recording::encode::preambleSize + bytesOf(payload).size());
}
inline Bytes recordOf(c_Int32 tag, const Payload& payload) {
    return recording::encode::join(
        {recording::encode::preamble(1, static_cast<std::uint32_t>(tag), recordLength(payload)), bytesOf(payload)});
}

// The log lines of a payload written ("pushBack") or read ("popFront") on `object`.
inline Lines payloadLines(const Payload& payload, const std::string& direction, const std::string& object) {
    Lines lines;
    for (const Item& item : payload) {
        std::string function;
        std::string value;
        switch (item.form) {
            case Form::bare: function = "_double"; value = recording::text(item.number()); break;
            case Form::framed: function = "Framed_double"; value = recording::text(item.number()); break;
            case Form::int32: function = "_c_Int32"; value = std::to_string(item.integer()); break;
            case Form::boolean: function = "_c_Bool"; value = std::to_string(item.integer()); break;
            case Form::byte: function = "_c_UInt8"; value = std::to_string(item.bits); break;
        }
        lines.push_back(direction + function + " " + object + " " + value);
    }
    return lines;
}

// ---- the frame's calls around a payload ----------------------------------------------

// Nested save on `object` that held `start` bytes: the start size, the
// preamble, the payload, the address and the end size for the length.
inline Lines nestedSaveCalls(const std::string& object, c_Int32 tag, std::uint32_t start, std::uint32_t length,
                             const Lines& payload) {
    return Lines{"getSize " + object + " " + std::to_string(start),
                 "writePreamble " + object + " 1 " + std::to_string(tag)} +
           payload + Lines{"getBegin " + object, "getSize " + object + " " + std::to_string(start + length)};
}
// Top-level save into `archive`: its own object save, listed, appended, destroyed by the cleanup run.
inline Lines topSaveCalls(c_Int32 tag, std::uint32_t length, const Lines& payload) {
    return Lines{"objectSave.construct save#1"} + nestedSaveCalls("save#1", tag, 0, length, payload) +
           Lines{"appendObject archive save#1", "cleanupExecute 1 -1 0 {0 50 save#1 objectSave.destruct}",
                 "objectSave.destruct save#1"};
}
inline Lines nestedLoadCalls(const std::string& object, c_Int32 tag, std::uint32_t length, const Lines& payload) {
    return Lines{"readPreamble " + object + " 1 " + std::to_string(tag) + " " + std::to_string(length)} + payload;
}
// Top-level load from `archive`: its own object load, the next object popped into it, the cleanup run.
// A reader with a cleanup list of its own runs it inside `payload`.
inline Lines topLoadCalls(c_Int32 tag, std::uint32_t length, const Lines& payload) {
    return Lines{"objectLoad.construct load#1", "popFrontObject archive load#1"} +
           nestedLoadCalls("load#1", tag, length, payload) +
           Lines{"cleanupExecute 1 -1 0 {0 50 load#1 objectLoad.destruct}", "objectLoad.destruct load#1"};
}

// ---- values over the double ---------------------------------------------------------

// A value of T made with the double's blocks for its lists (count entries).
template <class T>
T make(c_Int32 count) {
    if constexpr (std::is_same_v<T, cmath_xformPoly>) {
        return recording::makePoly(count);
    } else if constexpr (std::is_same_v<T, cmath_xformDeform>) {
        return recording::makeDeform(count);
    } else {
        (void)count;
        return T{};
    }
}
template <class T>
void release(T& value) {
    if constexpr (std::is_same_v<T, cmath_xformPoly>) {
        recording::freePoly(value);
    } else if constexpr (std::is_same_v<T, cmath_xformDeform>) {
        recording::freeDeform(value);
    } else {
        (void)value;
    }
}
template <class T>
constexpr c_Int32 sampleCount() {
    if constexpr (samples::hasLists<T>) return Oracle<T>::sampleCount;
    return 0;
}
template <class T>
constexpr c_Int32 targetCount() {
    if constexpr (samples::hasLists<T>) return Oracle<T>::targetCount;
    return 0;
}

// The sample, with lists of `count` where the type has lists.
template <class T>
T sample(c_Int32 count = sampleCount<T>(), std::uint64_t mark = 0xA1) {
    T value = make<T>(count);
    if constexpr (samples::isNonlinear<T>) {
        Oracle<T>::sample(value, mark);
    } else {
        (void)mark;
        Oracle<T>::sample(value);
    }
    return value;
}
template <class T>
Payload payload(c_Int32 count = sampleCount<T>()) {
    if constexpr (samples::hasLists<T>) return Oracle<T>::payload(count);
    (void)count;
    return Oracle<T>::payload();
}

// A value in another state, to load into: the non-linear transforms' own
// targets; for the others every double -1000 - i, unlike any sample.
template <class T>
T target() {
    T value = make<T>(targetCount<T>());
    if constexpr (samples::isNonlinear<T>) {
        Oracle<T>::target(value);
    } else {
        double next = -1000;
        Oracle<T>::members(value, [&](const char*, double* data, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) data[i] = next--;
        });
    }
    return value;
}

}  // namespace unit

#endif
