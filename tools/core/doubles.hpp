// The text form of a double, which keeps every one of its 64 bits.
//
//   finite, not -0.0   the shortest decimal that reads back to the same
//                      double (std::to_chars): 1.5, -2, 1e-300, 5e-324
//   -0.0               -0.0 in JSON (a JSON number that keeps its sign),
//                      -0 in the dump
//   infinities         inf, -inf
//   NaN                nan for the bits 0x7ff8000000000000, -nan for
//                      0xfff8000000000000, and nan:0x followed by all 16 hex
//                      digits of the bits for any other NaN (payload, sign,
//                      quiet or signalling): nan:0x7ff0000000000001
//
// JSON has no numbers for infinities and NaN, so there they are strings:
// "inf", "-inf", "nan", "-nan", "nan:0x7ff0000000000001".
#ifndef ZELARMT_TOOL_DOUBLES_HPP
#define ZELARMT_TOOL_DOUBLES_HPP

#include <optional>
#include <string>
#include <string_view>

namespace zelarmt_tool {

enum class DoubleStyle { dump, json };

// Appends the text of the value; in JSON style infinities and NaN are quoted.
void appendDouble(std::string& out, double value, DoubleStyle style);

// The double written as one of the words above (unquoted): inf, -inf, nan,
// -nan or nan:0x<16 hex digits> whose bits are a NaN. Nothing for any other
// text.
std::optional<double> parseDoubleWord(std::string_view text);

}  // namespace zelarmt_tool

#endif
