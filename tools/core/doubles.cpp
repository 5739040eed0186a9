/*
 * Writes doubles as text and reads back the words used for infinities and NaN. appendDouble
 * chooses those words from the raw bits and leaves ordinary values to std::to_chars;
 * parseDoubleWord takes only the words, so the text of an ordinary number gives nothing.
 */
#include "doubles.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "support.hpp"

namespace zelarmt_tool {

namespace {

constexpr std::uint64_t quietNanBits = 0x7ff8000000000000;
constexpr std::uint64_t negativeQuietNanBits = 0xfff8000000000000;
constexpr std::uint64_t exponentBits = 0x7ff0000000000000;
constexpr std::uint64_t fractionBits = 0x000fffffffffffff;
constexpr std::string_view nanPrefix = "nan:0x";

// The fraction test keeps infinity out: 0x7ff0000000000000 has the full exponent but a zero
// fraction, so nan:0x followed by those digits is refused.
bool isNanBits(std::uint64_t bits) { return (bits & exponentBits) == exponentBits && (bits & fractionBits) != 0; }

}  // namespace

void appendDouble(std::string& out, double value, DoubleStyle style) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const bool json = style == DoubleStyle::json;
    if (std::isnan(value) || std::isinf(value)) {
        if (json) out += '"';
        if (std::isinf(value)) {
            out += value < 0 ? "-inf" : "inf";
        } else if (bits == quietNanBits) {
            out += "nan";
        } else if (bits == negativeQuietNanBits) {
            out += "-nan";
        } else {
            out += nanPrefix;
            appendHex(out, bits, 16);
        }
        if (json) out += '"';
        return;
    }
    // -0.0 compares equal to 0, so only the sign bit tells them apart.
    if (value == 0 && std::signbit(value)) {
        out += json ? "-0.0" : "-0";
        return;
    }
    // The longest shortest form takes 24 characters, as in -2.2250738585072014e-308, so the
    // conversion cannot run out of room.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

std::optional<double> parseDoubleWord(std::string_view text) {
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
    if (text == "nan") return std::bit_cast<double>(quietNanBits);
    if (text == "-nan") return std::bit_cast<double>(negativeQuietNanBits);
    if (!text.starts_with(nanPrefix) || text.size() != nanPrefix.size() + 16) return std::nullopt;
    const auto bits = parseHex(text.substr(nanPrefix.size()));
    if (!bits || !isNanBits(*bits)) return std::nullopt;
    return std::bit_cast<double>(*bits);
}

}  // namespace zelarmt_tool
