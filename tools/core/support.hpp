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
// with the archive magic number (carcaResultNotAnArchive)", or "result -5"
// for a code that no list names (zelarmt::Error::describe).
std::string resultWords(c_Int32 result);
// A failure of the machine rather than of the input: memory, the system's
// reading or writing, or a file that changed while it was read. A command
// ends with exitUsage on one of these, never calling the input unsound.
bool isResourceFailure(c_Int32 result);
// Failure(exitUsage) for such a failure while reading `name`.
Failure resourceFailure(const std::string& name, c_Int32 result);

// The message as it may reach a terminal: every control character (C0, DEL
// and C1) and every byte that is not part of valid UTF-8 written as \xNN,
// so that no input can send escape sequences through a message.
std::string printable(std::string_view message);
// Where the text stops being valid UTF-8 (an overlong form, a surrogate, a
// code past U+10FFFF, a cut or stray byte): the byte's index, or npos.
std::size_t invalidUtf8At(std::string_view text);
// Text taken from the input for a message, in double quotes: a backslash and
// a double quote escaped with a backslash, cut after `limit` bytes (at a
// character's start) with "..." after it.
std::string quotedText(std::string_view text, std::size_t limit = 40);
// Writes "zelarmt: " and the message, made printable, to standard error,
// after flushing standard output.
void tell(const std::string& message);
// Throws Failure(exitUsage) naming the step when a call failed.
void require(c_Int32 result, const char* what);
// Failure(exitUsage) for a file the system could not open, read or write:
// "PATH: " and the system's reason for `error` (an errno value).
Failure systemFailure(const std::string& path, int error);
// The same for a failed call of the archive service, in the words of
// zelarmt::Error: for carcaResultIo the system's reason, which the service
// leaves in errno, then the code's name; else the result's words.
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
        if (text_.size() >= flushSize) flushOrThrow();
    }
    void finish();
    // Writes `text` to standard output at once; throws as finish() does.
    static void write(const std::string& text);
    // Appends the lower-case hex of the bytes, flushing as the buffer fills,
    // so that no more than the buffer is ever held of it.
    void appendHex(std::span<const c_UInt8> bytes);

private:
    static constexpr std::size_t flushSize = 1 << 20;
    void flush();
    void flushOrThrow();
    std::string text_;
    int error_ = 0;  // errno of the first failed write
};

}  // namespace zelarmt_tool

#endif
