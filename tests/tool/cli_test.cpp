// The command line: help, usage errors, output that cannot be written, and
// the progress bar, which shows on a terminal only.
#include <gtest/gtest.h>

#include <ostream>

#include "tool_support.hpp"

namespace tool_test {
namespace {

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

struct HelpCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> mentions;
};

// Test names show the case by its name.
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class Help : public ::testing::TestWithParam<HelpCase> {};

TEST_P(Help, IsPrintedAndSucceeds) {
    const ToolRun run = runTool(GetParam().arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const std::string& mention : GetParam().mentions) EXPECT_TRUE(contains(run.out, mention)) << mention;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Help,
    ::testing::Values(HelpCase{"tool", {"--help"}, {"sample", "dump", "check", "from-json", "Exit status"}},
                      HelpCase{"sample", {"sample", "--help"}, {"FILE", "--poly-count", "--deform-count", "--repeat"}},
                      HelpCase{"dump", {"dump", "--help"}, {"FILE", "--json"}},
                      HelpCase{"check", {"check", "--help"}, {"FILE", "--quiet", "Exit status"}},
                      HelpCase{"from_json", {"from-json", "--help"}, {"IN", "OUT"}},
                      HelpCase{"version", {"--version"}, {"1."}}),
    [](const auto& info) { return std::string(info.param.name); });

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
};

// Test names show the case by its name.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsWithStatus2AndSaysWhy) {
    const ToolRun run = runTool(GetParam().arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Commands, UsageError,
                         ::testing::Values(UsageCase{"no_command", {}}, UsageCase{"unknown_command", {"show", "x"}},
                                           UsageCase{"dump_without_file", {"dump"}},
                                           UsageCase{"check_two_files", {"check", "a", "b"}},
                                           UsageCase{"from_json_without_output", {"from-json", "in.jsonl"}},
                                           UsageCase{"unknown_option", {"dump", "--yaml", "x"}},
                                           UsageCase{"negative_count", {"sample", "--poly-count", "-1", "x"}},
                                           UsageCase{"count_not_a_number", {"sample", "--deform-count", "two", "x"}},
                                           UsageCase{"no_repeat", {"sample", "--repeat", "0", "x"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Output into a folder that does not exist fails, names the file, and
// leaves nothing behind.
TEST(UnwritableOutput, NamesTheFile) {
    ScratchFolder folder;
    const std::string output = folder.path("no-such-folder/out.zar");
    const ToolRun sample = runTool({"sample", output});
    EXPECT_EQ(sample.status, 2);
    EXPECT_EQ(sample.err, "zelarmt: " + output + ": No such file or directory\n");

    const std::string input = folder.path("in.jsonl");
    writeText(input, R"({"object":0,"type":"cmath_radian","value":{"angle":1}})");
    const ToolRun build = runTool({"from-json", input, output});
    EXPECT_EQ(build.status, 2);
    EXPECT_EQ(build.err, "zelarmt: " + output + ": No such file or directory\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"in.jsonl"});
}

// A dump whose standard output cannot take it (here a full device) fails.
TEST(UnwritableOutput, AFullStandardOutputIsAnError) {
    if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchFolder folder;
    const std::string archive = folder.path("sample.zar");
    ASSERT_EQ(runTool({"sample", archive}).status, 0);
    for (const char* form : {"--json", ""}) {
        std::vector<std::string> arguments{"dump", archive};
        if (*form != '\0') arguments.push_back(form);
        const ToolRun dump = runToolInto("/dev/full", arguments);
        EXPECT_EQ(dump.status, 2);
        EXPECT_EQ(dump.err, "zelarmt: standard output: No space left on device\n");
    }
    const ToolRun check = runToolInto("/dev/full", {"check", archive});
    EXPECT_EQ(check.status, 2);
}

// The bar appears on a terminal once the work has run for the delay
// (ZELARMT_PROGRESS_DELAY, 0 here, so that the test need not be slow), and
// never when standard error is not a terminal; standard output is the same
// either way.
TEST(ProgressBar, ShowsOnATerminalOnly) {
    ScratchFolder folder;
    const std::string archive = folder.path("sample.zar");
    ASSERT_EQ(runTool({"sample", "--repeat", "300", archive}).status, 0);
    const std::vector<std::string> now{"ZELARMT_PROGRESS_DELAY=0"};

    const ToolRun onTerminal = runToolOnTerminal({"dump", archive}, now);
    EXPECT_EQ(onTerminal.status, 0);
    EXPECT_TRUE(contains(onTerminal.err, "\rdump " + archive + " [")) << onTerminal.err;
    EXPECT_TRUE(contains(onTerminal.err, "%"));
    // The bar is cleared at the end.
    EXPECT_TRUE(onTerminal.err.ends_with("\r\033[K")) << onTerminal.err;

    const ToolRun redirected = runTool({"dump", archive}, now);
    EXPECT_EQ(redirected.status, 0);
    EXPECT_EQ(redirected.err, "");
    EXPECT_EQ(redirected.out, onTerminal.out);

    const ToolRun check = runToolOnTerminal({"check", "--quiet", archive}, now);
    EXPECT_EQ(check.status, 0);
    EXPECT_TRUE(contains(check.err, "\rcheck " + archive + " [")) << check.err;
}

}  // namespace
}  // namespace tool_test
