// Small helpers for the tests of the platform services: byte strings with a
// hex dump on mismatch, object saves and loads over given bytes, and a
// scratch folder (support/scratch_folder.hpp).
#ifndef ZELARMT_TESTS_SUPPORT_PLATFORM_HPP
#define ZELARMT_TESTS_SUPPORT_PLATFORM_HPP

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bytes.hpp"
#include "support/scratch_folder.hpp"
#include "zelarca.h"
#include "zelsys.h"

namespace platform_test {

using test_support::Bytes;
using test_support::ScratchFolder;

inline std::string hex(const Bytes& bytes) {
    std::string text;
    char piece[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(piece, sizeof piece, "%02X", bytes[i]);
        if (i > 0) text += (i % 16 == 0) ? "\n" : " ";
        text += piece;
    }
    return text;
}

// Compares two byte strings, showing both as hex dumps when they differ.
inline ::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "bytes differ\n  actual (" << actual.size() << "):\n" << hex(actual)
                                         << "\n  expected (" << expected.size() << "):\n" << hex(expected);
}

inline Bytes bytesOf(const carca_archiveObjectSave& object) {
    if (object.vector.size <= 0) return {};
    return Bytes(object.vector.begin, object.vector.begin + object.vector.size);
}

inline std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline double doubleFromBits(std::uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An object load holding a copy of `bytes`, read position 0; released on
// destruction through the service's own destructor.
class LoadOver {
public:
    explicit LoadOver(const Bytes& bytes) {
        carca_archiveObjectLoad_construct(&object);
        object.size = bytes.size();
        if (!bytes.empty()) {
            object.bytes = static_cast<c_UInt8*>(std::malloc(bytes.size()));
            std::memcpy(object.bytes, bytes.data(), bytes.size());
        }
    }
    ~LoadOver() { carca_archiveObjectLoad_destruct(&object); }
    LoadOver(const LoadOver&) = delete;
    LoadOver& operator=(const LoadOver&) = delete;

    carca_archiveObjectLoad object;
};

inline bool writeWholeFile(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

inline Bytes readWholeFile(const std::string& path) {
    Bytes bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    std::uint8_t chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

}  // namespace platform_test

#endif
