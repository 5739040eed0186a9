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
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tool.hpp"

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
    const std::string archive = folder.file("large.zar");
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
    const std::string archive = folder.file("large.zar");
    ASSERT_EQ(runMeasured({"sample", "--repeat", "50000", archive}).status, 0);
    // About 160 MB of JSON.
    const std::string json = folder.file("large.jsonl");
    writeText(json, "");
    ASSERT_EQ(runToolInto(json, {"dump", "--json", archive}).status, 0);
    ASSERT_GT(std::filesystem::file_size(json), 100u * 1024 * 1024);
    // Into a file, a device and standard output (a pipe's reader or a
    // device cannot take the archive before its header's count is known,
    // yet the archive is not held in memory either).
    for (const std::string& output : {folder.file("rebuilt.zar"), std::string("/dev/null"), std::string("-")}) {
        const Measured build = runMeasured({"from-json", json, output});
        EXPECT_EQ(build.status, 0) << output;
        EXPECT_LT(build.peakKilobytes, boundKilobytes) << output;
    }
}

// One line just under the line limit: from-json parses it into a compact
// tree (nine bytes a value), reads the value out of it, frees it, and writes
// the record. What it holds beyond a constant is then the line, or the
// value read from it and its record's bytes: for a list of zeros, two bytes
// of text a double, each of those is four times the line.
TEST(Memory, FromJsonPeakOnALongLineIsAFewTimesTheLine) {
    if (std::getenv("ZELARMT_TOOL_WRAPPER") != nullptr) GTEST_SKIP() << "measured without a wrapper only";
    ScratchFolder folder;
    const std::string sample = folder.file("sample.zar");
    const std::string json = folder.file("sample.jsonl");
    ASSERT_EQ(runTool({"sample", sample}).status, 0);
    writeText(json, "");
    ASSERT_EQ(runToolInto(json, {"dump", "--json", sample}).status, 0);
    std::string poly;
    {
        std::ifstream lines(json);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("\"cmath_xformPoly\"") != std::string::npos) poly = line;
        }
    }
    const std::string list = "\"count\":3,\"numberList\":[0.5,1.5,2.5]";
    const std::size_t listAt = poly.find(list);
    ASSERT_NE(listAt, std::string::npos);
    const std::string objectKey = "\"object\":";
    const std::size_t objectAt = poly.find(objectKey);
    ASSERT_EQ(objectAt, 1u);
    const std::string head = "{\"object\":0" + poly.substr(poly.find(',', objectAt), listAt - poly.find(',', objectAt));
    const std::string tail = poly.substr(listAt + list.size());
    // Lines well past every buffer of the tool, and small enough that the
    // suite stays within its memory budget (docs/TESTING.md).
    constexpr std::size_t lineSize = std::size_t{40} << 20;

    // A polynomial transform whose list fills the line with the given numbers.
    const auto writePoly = [&](const std::string& path, const std::vector<std::string>& numbers) {
        std::size_t count = 0;
        std::size_t size = head.size() + tail.size() + 40;
        for (std::size_t i = 0; size + numbers[i % numbers.size()].size() + 1 < lineSize; ++i) {
            size += numbers[i % numbers.size()].size() + 1;
            ++count;
        }
        std::ofstream out(path, std::ios::binary);
        out << head << "\"count\":" << count << ",\"numberList\":[";
        std::string piece;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) piece += ',';
            piece += numbers[i % numbers.size()];
            if (piece.size() > (1 << 20)) {
                out << piece;
                piece.clear();
            }
        }
        out << piece << ']' << tail << '\n';
    };
    const std::string zeros = folder.file("zeros.jsonl");
    writePoly(zeros, {"0"});
    std::vector<std::string> realistic;
    std::mt19937_64 random(15);
    std::uniform_real_distribution<double> uniform(-1000, 1000);
    for (int i = 0; i < 4096; ++i) realistic.push_back(std::to_string(uniform(random)) + "1234567");
    const std::string doubles = folder.file("doubles.jsonl");
    writePoly(doubles, realistic);
    const std::string bytes = folder.file("bytes.jsonl");
    {
        std::ofstream out(bytes, std::ios::binary);
        out << "{\"object\":0,\"offset\":36,\"bytes\":\"";
        const std::string piece(std::size_t{1} << 20, 'a');
        for (int i = 0; i < 38; ++i) out << piece;
        out << "\"}\n";
    }

    struct Case {
        const char* name;
        std::string path;
        long multiple;  // of the line, beyond it and a constant
    };
    for (const Case& line : {Case{"zeros", zeros, 8}, Case{"doubles", doubles, 4}, Case{"bytes", bytes, 4}}) {
        const auto size = static_cast<long>(std::filesystem::file_size(line.path));
        ASSERT_GT(size, 37L << 20) << line.name;
        ASSERT_LT(size, 41L << 20) << line.name;
        const Measured build = runMeasured({"from-json", line.path, folder.file("rebuilt.zar")});
        EXPECT_EQ(build.status, 0) << line.name;
        const long lineKilobytes = size / 1024;
        EXPECT_LT(build.peakKilobytes, (1 + line.multiple) * lineKilobytes + boundKilobytes) << line.name;
    }
}

// A damaged archive is diagnosed and recovered through the archive service's
// bounded window: one changed byte near the end of a 100 MB archive is not a
// reason to hold the file.
TEST(Memory, PeakStaysBoundedOnADamagedArchive) {
    if (std::getenv("ZELARMT_TOOL_WRAPPER") != nullptr) GTEST_SKIP() << "measured without a wrapper only";
    ScratchFolder folder;
    const std::string archive = folder.file("damaged.zar");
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
          std::vector<std::string>{"recover", archive, folder.file("recovered.zar")}}) {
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
    const std::string archive = folder.file("large.zar");
    // Two objects, each larger than the tool's whole bound, so that holding
    // both at once fails the test.
    constexpr std::size_t objectSize = std::size_t{96} << 20;
    // Objects of bare fields, so that no value is loaded beside them, made in
    // a child process (the test's own memory is counted in what the tool it
    // spawns peaks at) through the bound save, one object at a time.
    const pid_t maker = ::fork();
    ASSERT_GE(maker, 0);
    if (maker == 0) {
        const Bytes piece(std::size_t{1} << 20, 0x5a);
        carca_archiveSave* save = nullptr;
        bool made = carca_archiveSave_createFile(archive.c_str(), &save) >= 0;
        for (int copy = 0; made && copy < 2; ++copy) {
            carca_archiveObjectSave object;
            made = carca_archiveObjectSave_construct(&object) >= 0;
            for (std::size_t at = 0; made && at < objectSize; at += piece.size()) {
                made = carca_archiveObjectSave_pushBack_bytes(&object, piece.data(), piece.size()) >= 0;
            }
            made = made && carca_archiveSave_appendObject(save, &object) >= 0;
            carca_archiveObjectSave_destruct(&object);
        }
        made = made && carca_archiveSave_commitFile(save) >= 0;
        carca_archiveSave_destroy(save);
        ::_exit(made ? 0 : 1);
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
