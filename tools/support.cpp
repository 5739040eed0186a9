#include "support.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "zelnlxf.h"

namespace zelarmt_tool {

namespace {

struct KnownResult {
    c_Int32 code;
    const char* name;
    const char* meaning;
};

// The library's own codes, which no service names.
constexpr KnownResult libraryResults[] = {
    {resultVersionZero, "resultVersionZero", "the record's version is 0"},
    {resultWrongTag, "resultWrongTag", "the record is of another type"},
    {resultUnsupportedFormat, "resultUnsupportedFormat", "the format byte is not 0"},
    {resultBadRecordLength, "resultBadRecordLength", "the record length is shorter than the bytes read of it"},
    {resultCountTooLarge, "resultCountTooLarge", "the count is past 2^31 - 4"},
};

// What the services' codes mean, by the name the service gives them. A code
// of a service that this table does not know is shown by its name alone.
struct Meaning {
    const char* name;
    const char* meaning;
};
constexpr Meaning serviceMeanings[] = {
    {"readPastEnd", "a read would pass the end of the archive object"},
    {"badFramedDouble", "a framed double lacks its marker"},
    {"objectTooLarge", "an archive object would pass 2,147,483,647 bytes"},
    {"noMoreObjects", "the archive has no object left"},
    {"io", "the file could not be opened, read or written"},
    {"notAnArchive", "the bytes do not start with the archive magic number"},
    {"unsupportedVersion", "an archive format version that is not supported"},
    {"truncated", "the file ends before the archive does"},
    {"checksumMismatch", "the bytes do not match their checksum"},
    {"trailingBytes", "bytes follow the last object"},
    {"outOfMemory", "memory could not be had"},
    {"tooManyObjects", "more than 2^32 - 1 archive objects"},
    {"negativeSize", "a memory size below zero"},
    {"tooLarge", "a size this host cannot address"},
    {"negativeCount", "a count below zero"},
};

const char* serviceName(c_Int32 result) {
    if (const char* name = carca_resultName(result)) return name;
    if (const char* name = csys_resultName(result)) return name;
    if (const char* name = cnlxf_resultName(result)) return name;
    return nullptr;
}

}  // namespace

std::string resultName(c_Int32 result) {
    for (const KnownResult& known : libraryResults) {
        if (known.code == result) return known.name;
    }
    if (const char* name = serviceName(result)) return name;
    std::string text = "result ";
    appendInteger(text, result);
    return text;
}

std::string resultText(c_Int32 result) {
    for (const KnownResult& known : libraryResults) {
        if (known.code == result) return std::string(known.name) + " (" + known.meaning + ")";
    }
    const char* name = serviceName(result);
    if (name == nullptr) return resultName(result);
    for (const Meaning& meaning : serviceMeanings) {
        if (std::strcmp(meaning.name, name) == 0) return std::string(name) + " (" + meaning.meaning + ")";
    }
    return name;
}

std::vector<c_UInt8> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(exitUsage, path + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw Failure(exitUsage, path + ": " + std::strerror(errno));
    if (S_ISDIR(status.st_mode)) throw Failure(exitUsage, path + ": is a directory");
    std::vector<c_UInt8> bytes;
    if (S_ISREG(status.st_mode) && status.st_size > 0) bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::size_t size = 0;
    for (;;) {
        if (bytes.size() - size < 65536) bytes.resize(size + std::max<std::size_t>(65536, size / 2));
        const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Failure(exitUsage, path + ": " + std::strerror(errno));
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    bytes.resize(size);
    return bytes;
}

std::string toHex(std::span<const c_UInt8> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (c_UInt8 byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

bool fromHex(std::string_view text, std::vector<c_UInt8>& bytes) {
    if (text.size() % 2 != 0) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<c_UInt8>(high * 16 + low));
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

Output::Output() { text_.reserve(flushSize + 65536); }

Output::~Output() {
    // A command that failed still shows what it had decoded.
    if (!text_.empty() && !failed_) flush();
}

void Output::flush() {
    if (failed_) {
        text_.clear();
        return;
    }
    if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), stdout) != text_.size()) failed_ = true;
    text_.clear();
}

void Output::finish() {
    flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) failed_ = true;
    if (failed_) throw Failure(exitUsage, std::string("standard output: ") + std::strerror(errno ? errno : EIO));
}

}  // namespace zelarmt_tool
