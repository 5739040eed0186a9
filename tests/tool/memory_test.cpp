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

// Runs the tool with its standard output and error thrown away and reports
// its exit status and its peak resident memory.
Measured runMeasured(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ZELARMT_TOOL_PATH);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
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

}  // namespace
}  // namespace tool_test
