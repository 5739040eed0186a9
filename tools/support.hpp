// Pieces every command shares: the failure that ends a command with an exit
// status, the words of result codes and of the system's errors, hex and
// decimal text, and buffered writing to standard output.
#ifndef ZELARMT_TOOL_SUPPORT_HPP
#define ZELARMT_TOOL_SUPPORT_HPP

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "zelarmt.hpp"

namespace zelarmt_tool {

// Exit statuses of every command.
inline constexpr int exitSound = 0;    // the command did what was asked
inline constexpr int exitProblem = 1;  // the input (archive or JSON) is not sound
inline constexpr int exitUsage = 2;    // bad command line, or a file could not be read or written

// Ends a command: the message goes to standard error, prefixed with
// "zelarmt: ", and the status becomes the exit status.
class Failure : public std::runtime_error {
public:
    Failure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// What a result code means in words, then its name: "the bytes do not start
// with the archive magic number (carcaResultNotAnArchive)"; a code that no
// list names as zelarmt::Error::describe gives it.
std::string resultWords(c_Int32 result);
// Throws Failure(exitUsage) naming the step when a call failed.
void require(c_Int32 result, const char* what);
// Failure(exitUsage) for a file the system could not open, read or write:
// "PATH: " and the system's reason for `error` (an errno value).
Failure systemFailure(const std::string& path, int error);
// The same for a failed call of the archive service: for carcaResultIo the
// system's reason, which the service leaves in errno; else the result's words.
Failure archiveFailure(const std::string& path, c_Int32 result);

// Hex text of `value` in `digits` lower-case digits, leading zeros kept.
void appendHex(std::string& out, std::uint64_t value, int digits);
// The number written in exactly these hex digits (either case); nothing for
// any other text.
std::optional<std::uint64_t> parseHex(std::string_view digits);
// Lower-case hex text of the bytes, two digits each.
std::string toHex(std::span<const c_UInt8> bytes);
// Parses hex text of an even number of digits (either case). False when the
// text is not that.
bool fromHex(std::string_view text, std::vector<c_UInt8>& bytes);

// Appends the decimal text of an integer.
void appendInteger(std::string& out, std::int64_t value);
void appendUnsigned(std::string& out, std::uint64_t value);

// Text written to standard output through one large buffer. finish() flushes
// and throws Failure(exitUsage) when anything could not be written.
class Output {
public:
    Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();

    std::string& text() { return text_; }
    // Writes the buffer out once it has grown large.
    void maybeFlush() {
        if (text_.size() >= flushSize) flush();
    }
    void finish();
    // Writes `text` to standard output at once; throws as finish() does.
    static void write(const std::string& text);

private:
    static constexpr std::size_t flushSize = 1 << 20;
    void flush();
    std::string text_;
    int error_ = 0;  // errno of the first failed write
};

}  // namespace zelarmt_tool

#endif
