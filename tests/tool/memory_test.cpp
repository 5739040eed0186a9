// The tool's peak resident memory on an archive of a few hundred megabytes
// stays bounded: sample, check and dump handle one object at a time and
// from-json one line at a time, so their memory must not grow with the
// archive or the JSON.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_support.hpp"

extern char** environ;

namespace tool_test {
namespace {

constexpr long boundKilobytes = 64 * 1024;

struct Measured {
    int status = -1;
    long peakKilobytes = 0;
};

// Runs the tool (or, with `program`, another program) with its standard
// output and error thrown away and standard input from `input`, and reports
// its exit status and its peak resident memory (its children's included).
Measured runMeasured(std::vector<std::string> arguments, const char* input = "/dev/null",
                     const char* program = ZELARMT_TOOL_PATH) {
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Measured measured;
    if (spawned != 0) return measured;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return measured;
    measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.peakKilobytes = usage.ru_maxrss;
    return measured;
}

TEST(Memory, PeakStaysBoundedOnALargeArchive) {
    if (std::getenv("ZELARMT_TOOL_WRAPPER") != nullptr) GTEST_SKIP() << "measured without a wrapper only";
    ScratchFolder folder;
    const std::string archive = folder.path("large.zar");
    // About 240 MB: 2,100,000 objects.
    const Measured sample = runMeasured({"sample", "--repeat", "150000", archive});
    ASSERT_EQ(sample.status, 0);
    ASSERT_GT(std::filesystem::file_size(archive), 200u * 1024 * 1024);
    EXPECT_LT(sample.peakKilobytes, boundKilobytes) << "sample";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"check", archive}, std::vector<std::string>{"dump", archive},
          std::vector<std::string>{"dump", "--json", archive}}) {
        const Measured run = runMeasured(command);
        EXPECT_EQ(run.status, 0) << command.front();
        EXPECT_LT(run.peakKilobytes, boundKilobytes) << command.front() << " " << command.at(1);
    }
}

TEST(Memory, FromJsonPeakStaysBoundedOnLargeJson) {
    if (std::getenv("ZELARMT_TOOL_WRAPPER") != nullptr) GTEST_SKIP() << "measured without a wrapper only";
    ScratchFolder folder;
    const std::string archive = folder.path("large.zar");
    ASSERT_EQ(runMeasured({"sample", "--repeat", "50000", archive}).status, 0);
    // About 160 MB of JSON.
    const std::string json = folder.path("large.jsonl");
    writeText(json, "");
    ASSERT_EQ(runToolInto(json, {"dump", "--json", archive}).status, 0);
    ASSERT_GT(std::filesystem::file_size(json), 100u * 1024 * 1024);
    const Measured build = runMeasured({"from-json", json, folder.path("rebuilt.zar")});
    EXPECT_EQ(build.status, 0);
    EXPECT_LT(build.peakKilobytes, boundKilobytes);
}

// A damaged archive is diagnosed and recovered through the archive service's
// bounded window: one changed byte near the end of a 100 MB archive is not a
// reason to hold the file.
TEST(Memory, PeakStaysBoundedOnADamagedArchive) {
    if (std::getenv("ZELARMT_TOOL_WRAPPER") != nullptr) GTEST_SKIP() << "measured without a wrapper only";
    ScratchFolder folder;
    const std::string archive = folder.path("damaged.zar");
    ASSERT_EQ(runMeasured({"sample", "--repeat", "64000", archive}).status, 0);
    const auto size = std::filesystem::file_size(archive);
    ASSERT_GT(size, 100u * 1000 * 1000);
    // Changed in place: the test's own memory is counted in what the tool it spawns peaks at.
    const int fd = ::open(archive.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    unsigned char byte = 0;
    const auto at = static_cast<off_t>(size - 10);
    ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
    byte ^= 0x01;
    ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
    ::close(fd);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"check", archive}, std::vector<std::string>{"dump", archive},
          std::vector<std::string>{"dump", "--json", archive},
          std::vector<std::string>{"recover", archive, folder.path("recovered.zar")}}) {
        const Measured run = runMeasured(command);
        EXPECT_EQ(run.status, 1) << command.front();
        EXPECT_LT(run.peakKilobytes, boundKilobytes) << command.front() << " " << command.at(1);
    }
}

// Endless input and a stream of zeros stop at the header.
TEST(Memory, EndlessInputStopsAtTheHeader) {
    if (std::getenv("ZELARMT_TOOL_WRAPPER") != nullptr) GTEST_SKIP() << "measured without a wrapper only";
    const Measured zero = runMeasured({"dump", "/dev/zero"});
    EXPECT_EQ(zero.status, 1);
    EXPECT_LT(zero.peakKilobytes, boundKilobytes);
    const std::string pipeline = std::string("head -c 300M /dev/zero | '") + ZELARMT_TOOL_PATH + "' check -";
    const Measured piped = runMeasured({"-c", pipeline}, "/dev/null", "/bin/sh");
    EXPECT_EQ(piped.status, 1);
    EXPECT_LT(piped.peakKilobytes, boundKilobytes);
}

// Two large objects one after the other: the first one's block is released
// before the second is read, on a file and on a stream.
TEST(Memory, OneLargeObjectIsHeldAtATime) {
    if (std::getenv("ZELARMT_TOOL_WRAPPER") != nullptr) GTEST_SKIP() << "measured without a wrapper only";
    ScratchFolder folder;
    const std::string archive = folder.path("large.zar");
    constexpr std::size_t objectSize = std::size_t{128} << 20;
    // Objects of bare fields, so that no value is loaded beside them, made in
    // a child process: the test's own memory is counted in what the tool it
    // spawns peaks at.
    const pid_t maker = ::fork();
    ASSERT_GE(maker, 0);
    if (maker == 0) {
        const Bytes object(objectSize, 0x5a);
        writeFile(archive, archiveOf({object, object}));
        ::_exit(0);
    }
    int made = -1;
    ASSERT_EQ(::waitpid(maker, &made, 0), maker);
    ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0);
    constexpr long objectKilobytes = objectSize / 1024;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"check", archive}, std::vector<std::string>{"check", "-"}}) {
        const Measured run = runMeasured(command, archive.c_str());
        EXPECT_EQ(run.status, 0) << command.at(1);
        EXPECT_LT(run.peakKilobytes, objectKilobytes + boundKilobytes) << command.at(1);
    }
}

}  // namespace
}  // namespace tool_test
