// An archive written in place (into a FIFO, a device or standard output):
// every byte reaches the descriptor through writes that may stop short or be
// interrupted, and a failed write or a failed close is the command's failure,
// with the system's reason. The system calls are replaced to make them fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <unistd.h>

#include "core/files.hpp"

namespace {

using zelarmt_tool::ArchiveOutput;
using zelarmt_tool::Failure;
using zelarmt_tool::OutputCalls;

// What the replaced calls do, and what they saw.
struct Script {
    int writeError = 0;         // errno of a failing write; 0: writes succeed
    int interruptions = 0;      // writes that fail with EINTR first
    std::size_t mostPerWrite = 0;  // bytes a write takes at most; 0: all
    int closeError = 0;         // errno of a failing close; 0: close succeeds
    std::size_t written = 0;
    int closes = 0;
};
Script script;

ssize_t scriptedWrite(int, const void*, std::size_t size) {
    if (script.interruptions > 0) {
        --script.interruptions;
        errno = EINTR;
        return -1;
    }
    if (script.writeError != 0) {
        errno = script.writeError;
        return -1;
    }
    const std::size_t taken = script.mostPerWrite != 0 && size > script.mostPerWrite ? script.mostPerWrite : size;
    script.written += taken;
    return static_cast<ssize_t>(taken);
}

int scriptedClose(int fd) {
    ++script.closes;
    ::close(fd);
    if (script.closeError != 0) {
        errno = script.closeError;
        return -1;
    }
    return 0;
}

constexpr OutputCalls scripted{scriptedWrite, scriptedClose};

struct InPlaceCase {
    const char* name;
    Script script;
    const char* failure;  // the message; null when the commit succeeds
};

void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }

class InPlaceWrite : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlaceWrite, DeliversEveryByteOrFailsWithTheReason) {
    script = GetParam().script;
    ArchiveOutput output("/dev/null", false, scripted);
    const cmath_radian angle{0.5};
    ASSERT_GE(zelarmt::nothrow::save(output.archive(), angle), 0);
    if (GetParam().failure == nullptr) {
        EXPECT_NO_THROW(output.commit());
        // The file header, the object's length and checksum, and its record.
        zelarmt::ArchiveSave same;
        zelarmt::save(same, angle);
        EXPECT_EQ(script.written, same.toBuffer().size());
    } else {
        try {
            output.commit();
            ADD_FAILURE() << "the commit succeeded";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status(), zelarmt_tool::exitUsage);
            EXPECT_STREQ(failure.what(), GetParam().failure);
        }
    }
    // The descriptor is closed on every path, once.
    EXPECT_EQ(script.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InPlaceWrite,
    ::testing::Values(InPlaceCase{"whole", {}, nullptr},
                      InPlaceCase{"a_byte_at_a_time", {0, 0, 1, 0, 0, 0}, nullptr},
                      InPlaceCase{"interrupted", {0, 3, 0, 0, 0, 0}, nullptr},
                      InPlaceCase{"write_fails", {EIO, 0, 0, 0, 0, 0}, "/dev/null: Input/output error"},
                      InPlaceCase{"close_fails", {0, 0, 0, EIO, 0, 0}, "/dev/null: Input/output error"},
                      InPlaceCase{"close_fails_after_a_full_disk", {ENOSPC, 0, 0, EIO, 0, 0},
                                  "/dev/null: No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
