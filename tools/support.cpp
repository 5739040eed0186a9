/*
 * Turns result codes and errno values into Failure exceptions, converts numbers and bytes to and
 * from text, and buffers standard output. Output remembers its first write error instead of
 * throwing at once; finish() is the point where that error becomes a Failure, so a command must
 * call it to learn whether its text was written.
 */
#include "support.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace zelarmt_tool {

std::string resultWords(c_Int32 result) {
    const char* name = zelarmt_resultName(result);
    const char* text = zelarmt_resultText(result);
    // Both texts are needed for the usual form; if either is absent the library's own description
    // stands in.
    if (name == nullptr || text == nullptr) return zelarmt::Error::describe(result);
    return std::string(text) + " (" + name + ")";
}

// Only negative results are failures; zero and positive ones pass.
void require(c_Int32 result, const char* what) {
    if (result < 0) throw Failure(exitUsage, std::string(what) + " failed: " + resultWords(result));
}

Failure systemFailure(const std::string& path, int error) {
    // An errno of 0 would read as success in an error message, so it becomes EIO.
    return Failure(exitUsage, path + ": " + std::strerror(error != 0 ? error : EIO));
}

Failure archiveFailure(const std::string& path, c_Int32 result) {
    // errno must still be that of the failed call, so call this before anything else can change
    // it.
    if (result == carcaResultIo) return systemFailure(path, errno);
    return Failure(exitUsage, path + ": " + resultWords(result));
}

void appendHex(std::string& out, std::uint64_t value, int digits) {
    // 16 digits hold any 64-bit value. to_chars adds no zeros, so they are put in first: 0x123 in
    // 16 digits gets 13 of them. A value longer than `digits` is written in full.
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
    const auto written = static_cast<int>(end - buffer);
    if (written < digits) out.append(static_cast<std::size_t>(digits - written), '0');
    out.append(buffer, end);
}

std::optional<std::uint64_t> parseHex(std::string_view digits) {
    std::uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
    // The whole text must be used up: from_chars stops quietly at the first character that is no
    // digit. A sign, a 0x prefix or a value over 64 bits gives nothing.
    if (digits.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

std::string toHex(std::span<const c_UInt8> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const c_UInt8 byte : bytes) appendHex(text, byte, 2);
    return text;
}

bool fromHex(std::string_view text, std::vector<c_UInt8>& bytes) {
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto byte = parseHex(text.substr(i, 2));
        // On a bad pair `bytes` keeps the pairs decoded before it; on an odd length it is left
        // untouched.
        if (!byte) return false;
        bytes.push_back(static_cast<c_UInt8>(*byte));
    }
    return true;
}

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void appendUnsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// The room beyond flushSize lets text pass the limit before the next maybeFlush without a
// reallocation.
Output::Output() { text_.reserve(flushSize + 65536); }

Output::~Output() {
    // A command that failed still shows what it had decoded.
    if (!text_.empty() && error_ == 0) flush();
}

void Output::flush() {
    if (error_ == 0 && !text_.empty() && std::fwrite(text_.data(), 1, text_.size(), stdout) != text_.size()) {
        error_ = errno != 0 ? errno : EIO;
    }
    // Cleared even after an error, so that a long command does not pile up text that can no longer
    // be written.
    text_.clear();
}

void Output::finish() {
    flush();
    // fwrite may leave text in stdio's own buffer, so a full disk can show only at fflush.
    if (error_ == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) error_ = errno != 0 ? errno : EIO;
    if (error_ != 0) throw systemFailure("standard output", error_);
}

}  // namespace zelarmt_tool

namespace zelarmt_tool {

void Output::write(const std::string& text) {
    Output output;
    output.text() = text;
    output.finish();
}

}  // namespace zelarmt_tool
