/*
 * Turns result codes into Failure values, makes text fit for messages, converts hex and integers,
 * and buffers standard output. The UTF-8 check, printable and quotedText share utf8Length, so they
 * agree on what a valid character is. Output gathers text in text_ and hands it to stdio in flush,
 * which records the first error in error_ without throwing; flushOrThrow and finish turn that
 * error into a Failure.
 */
#include "support.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <algorithm>

namespace zelarmt_tool {

std::string resultWords(c_Int32 result) { return zelarmt::Error::describe(result); }

bool isResourceFailure(c_Int32 result) {
    return result == carcaResultOutOfMemory || result == csysResultOutOfMemory || result == cnlxfResultOutOfMemory ||
           result == carcaResultIo || result == carcaResultFileChanged;
}

Failure resourceFailure(const std::string& name, c_Int32 result) { return archiveFailure(name, result); }

namespace {
// The length of the valid UTF-8 character at text[i], or 0.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t low = 0;
    std::uint32_t code = 0;
    // c0 and c1 could only begin overlong forms, and f5 and up only codes past 0x10ffff, so they
    // return 0, as a stray continuation byte does.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, low = 0x80, code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, low = 0x800, code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, low = 0x10000, code = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (at(i + k) & 0x3fu);
    }
    // `low` is the smallest code that needs this length: e0 80 80 decodes to 0, below 0x800, and
    // is refused, as are surrogates. e2 82 ac gives 0x20ac and length 3.
    if (code < low || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}
}  // namespace

std::size_t invalidUtf8At(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text, i);
        if (length == 0) return i;
        i += length;
    }
    return std::string_view::npos;
}

std::string printable(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (std::size_t i = 0; i < message.size();) {
        const std::size_t length = utf8Length(message, i);
        const auto lead = static_cast<unsigned char>(message[i]);
        // The length is tested first, so the second byte exists when it is read. c2 85 is such a
        // control and comes out as \xc2\x85.
        const bool c1 = length == 2 && lead == 0xc2 && static_cast<unsigned char>(message[i + 1]) < 0xa0;
        if (length == 0 || lead < 0x20 || lead == 0x7f || c1) {
            // A C1 control is escaped whole, as its two bytes.
            for (std::size_t k = 0; k < (c1 ? 2u : 1u); ++k) {
                out += "\\x";
                appendHex(out, static_cast<unsigned char>(message[i + k]), 2);
            }
            i += c1 ? 2 : 1;
            continue;
        }
        out.append(message.substr(i, length));
        i += length;
    }
    return out;
}

std::string quotedText(std::string_view text, std::size_t limit) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size() && i < limit) {
        const std::size_t length = std::max<std::size_t>(utf8Length(text, i), 1);
        // The limit counts bytes of the source, not the added backslashes, and a character that
        // would cross it is left out whole: with limit 4, three ASCII letters and a two-byte
        // character keep the letters, then "...".
        if (i + length > limit) break;
        if (text[i] == '"' || text[i] == '\\') out += '\\';
        out.append(text.substr(i, length));
        i += length;
    }
    if (i < text.size()) out += "...";
    return out + '"';
}

void tell(const std::string& message) {
    // Pushes out what stdio holds for standard output first, so that the message follows it when
    // both streams go to one place.
    std::fflush(stdout);
    const std::string line = "zelarmt: " + printable(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void require(c_Int32 result, const char* what) {
    if (result < 0) throw Failure(exitUsage, std::string(what) + " failed: " + resultWords(result));
}

Failure systemFailure(const std::string& path, int error) {
    // An error of 0 becomes EIO, so that the message does not describe success.
    return Failure(exitUsage, path + ": " + std::strerror(error != 0 ? error : EIO));
}

Failure archiveFailure(const std::string& path, c_Int32 result) {
    zelarmt::Error::Context context;
    context.path = path;
    // errno is read only for an I/O result, so the caller must get here before another call
    // changes it.
    context.systemError = result == carcaResultIo ? (errno != 0 ? errno : EIO) : 0;
    return Failure(exitUsage, zelarmt::Error::message(result, context));
}

// `digits` is a minimum width: 5 with 2 digits gives "05", while 0x1234 with 2 keeps all four.
// Sixteen characters hold any 64-bit value.
void appendHex(std::string& out, std::uint64_t value, int digits) {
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
    // The whole text must be digits: a "0x" prefix stops the conversion at the x, and a value past
    // 64 bits sets `error`.
    if (digits.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

std::string toHex(std::span<const c_UInt8> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const c_UInt8 byte : bytes) appendHex(text, byte, 2);
    return text;
}

// Odd length returns false with `bytes` untouched; a bad pair returns false with the pairs before
// it already stored.
bool fromHex(std::string_view text, std::vector<c_UInt8>& bytes) {
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto byte = parseHex(text.substr(i, 2));
        if (!byte) return false;
        bytes.push_back(static_cast<c_UInt8>(*byte));
    }
    return true;
}

void appendInteger(std::string& out, std::int64_t value) {
    // The longest value, the minimum of 64 bits, takes 20 characters with its sign.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void appendUnsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

Output::Output() { text_.reserve(flushSize + 65536); }

Output::~Output() {
    // A command that failed still shows what it had decoded.
    if (!text_.empty() && error_ == 0) flush();
}

void Output::flush() {
    // After an error nothing more is written, but the text is still cleared, so the buffer does
    // not grow with output that has nowhere to go.
    if (error_ == 0 && !text_.empty() && std::fwrite(text_.data(), 1, text_.size(), stdout) != text_.size()) {
        error_ = errno != 0 ? errno : EIO;
    }
    text_.clear();
}

void Output::flushOrThrow() {
    flush();
    // Output that cannot be written (a reader that went away) ends the
    // command at once, rather than after the rest of the input is read.
    if (error_ != 0) throw systemFailure("standard output", error_);
}

void Output::finish() {
    flush();
    // fwrite may only have filled stdio's buffer, so a full disk can first show up in this fflush.
    // ferror also catches a failure of earlier writes to the stream.
    if (error_ == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) error_ = errno != 0 ? errno : EIO;
    if (error_ != 0) throw systemFailure("standard output", error_);
}

}  // namespace zelarmt_tool

namespace zelarmt_tool {

void Output::appendHex(std::span<const c_UInt8> bytes) {
    constexpr std::size_t piece = 1 << 16;
    // Works in pieces so that a large block is not held whole as text: 150000 bytes go as 65536,
    // 65536 and 18928, with a chance to flush after each.
    for (std::size_t done = 0; done < bytes.size(); done += piece) {
        const std::size_t count = std::min(piece, bytes.size() - done);
        for (std::size_t i = 0; i < count; ++i) zelarmt_tool::appendHex(text_, bytes[done + i], 2);
        maybeFlush();
    }
}

void Output::write(const std::string& text) {
    Output output;
    output.text() = text;
    // Called explicitly because the destructor would flush without reporting a failure.
    output.finish();
}

}  // namespace zelarmt_tool
