// The command line: help, usage errors, output that cannot be written, and
// the progress bar, which shows on a terminal only.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

#include <ostream>
#include <sstream>
#include <regex>
#include <thread>

#include "support/tool.hpp"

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

// Help starts with its usage line and fits 80 columns.
TEST_P(Help, IsPrintedAndSucceeds) {
    const ToolRun run = runTool(GetParam().arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("Usage: zelarmt ")) << run.out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    for (const std::string& mention : GetParam().mentions) EXPECT_TRUE(contains(run.out, mention)) << mention;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Help,
    ::testing::Values(HelpCase{"tool", {"--help"}, {"sample", "dump", "check", "from-json", "Exit status"}},
                      HelpCase{"sample", {"sample", "--help"}, {"FILE", "--poly-count", "--deform-count", "--repeat", "--force"}},
                      HelpCase{"dump", {"dump", "--help"}, {"FILE", "--json"}},
                      HelpCase{"check", {"check", "--help"}, {"FILE...", "--quiet", "worst"}},
                      HelpCase{"from_json", {"from-json", "--help"}, {"IN", "OUT", "--force"}},
                      HelpCase{"help", {"help"}, {"sample", "dump", "check", "from-json", "Exit status"}},
                      HelpCase{"help_dump", {"help", "dump"}, {"FILE", "--json"}},
                      HelpCase{"help_sample", {"help", "sample"}, {"--poly-count", "--repeat"}}),
    [](const auto& info) { return std::string(info.param.name); });

// 'zelarmt help COMMAND' is the command's own help.
TEST(HelpCommand, ShowsWhatCommandHelpShows) {
    for (const char* command : {"sample", "dump", "check", "from-json"}) {
        const ToolRun help = runTool({"help", command});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out, runTool({command, "--help"}).out) << command;
    }
}

// The version line is the tool's name and the project's three-part version;
// the copyright and the licence follow, as the LICENSE file gives them.
TEST(Version, IsTheToolsNameTheVersionTheCopyrightAndTheLicence) {
    const ToolRun run = runTool({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::regex_search(run.out, std::regex("^zelarmt [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                                      "Copyright \\(c\\) [0-9]{4} [^\n]+\n"
                                                      "License: MIT License [^\n]*\n")))
        << run.out;
}

// Text that cannot be written is a failure, whatever the command.
TEST(UnwritableOutput, HelpAndVersionToAFullDeviceFail) {
    if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, {"--help"}, {"help"}, {"help", "dump"}, {"check", "--help"}}) {
        const ToolRun run = runToolInto("/dev/full", arguments);
        EXPECT_EQ(run.status, 2) << arguments.front();
        EXPECT_EQ(run.err, "zelarmt: standard output: No space left on device\n");
    }
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;  // all of standard error; empty where only the prefix is checked
};

// Test names show the case by its name.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsWithStatus2AndSaysWhy) {
    const ToolRun run = runTool(GetParam().arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("zelarmt: ")) << run.err;
    if (!GetParam().message.empty()) {
        EXPECT_EQ(run.err, "zelarmt: " + GetParam().message + "\n");
    }
}

const std::string commands = "sample, dump, check, from-json, recover and help";

// The argument parser's refusals are told in the tool's words, as are the tool's own.
INSTANTIATE_TEST_SUITE_P(
    Commands, UsageError,
    ::testing::Values(
        UsageCase{"no_command", {}, "a command is required: " + commands + " (run 'zelarmt --help')"},
        UsageCase{"unknown_command", {"show", "x"}, "unknown command 'show'; the commands are " + commands},
        UsageCase{"unknown_tool_option", {"-V"}, "unknown option -V (run 'zelarmt --help')"},
        UsageCase{"help_for_no_command", {"help", "show"}, "help: unknown command 'show'; the commands are " + commands},
        UsageCase{"dump_without_file", {"dump"}, "dump: FILE is required (run 'zelarmt help dump')"},
        UsageCase{"dump_two_files", {"dump", "a", "b"}, "dump: unexpected argument 'b' (run 'zelarmt help dump')"},
        UsageCase{"from_json_without_output", {"from-json", "in.jsonl"}, "from-json: OUT is required (run 'zelarmt help from-json')"},
        UsageCase{"unknown_option", {"dump", "--jsn", "x"}, "dump: unknown option --jsn (run 'zelarmt help dump')"},
        UsageCase{"unknown_option_with_a_value", {"dump", "--jsn=1", "x"}, "dump: unknown option --jsn (run 'zelarmt help dump')"},
        UsageCase{"flag_with_a_value", {"check", "--quiet=1", "x"}, "check: --quiet takes no value (run 'zelarmt help check')"},
        UsageCase{"option_without_its_value", {"sample", "x", "--repeat"},
                  "sample: --repeat needs a value (N) (run 'zelarmt help sample')"},
        UsageCase{"negative_count", {"sample", "--poly-count", "-1", "x"},
                  "--poly-count: '-1' is not a whole number from 0 to 67108864"},
        UsageCase{"count_not_a_number", {"sample", "--deform-count", "two", "x"},
                  "--deform-count: 'two' is not a whole number from 0 to 4096"},
        UsageCase{"repeat_not_a_number", {"sample", "--repeat", "abc", "x"},
                  "--repeat: 'abc' is not a whole number from 1 to 100000000"},
        UsageCase{"repeat_with_a_tail", {"sample", "--repeat", "12x", "x"},
                  "--repeat: '12x' is not a whole number from 1 to 100000000"},
        UsageCase{"no_repeat", {"sample", "--repeat", "0", "x"}, "--repeat: '0' is not a whole number from 1 to 100000000"}),
    [](const auto& info) { return std::string(info.param.name); });

struct OutputCase {
    const char* name;
    std::vector<std::string> arguments;  // OUT stands for the output path
    const char* message;                 // what standard error starts with, after "zelarmt: OUT: "
};

// Test names show the case by its name.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class OutputRefused : public ::testing::TestWithParam<OutputCase> {};

// An output path that names a folder, or a file whose folder takes no new
// file, is refused with the system's reason before any input is read (a bad
// line or an endless input is not reached), and nothing is left behind.
TEST_P(OutputRefused, NamesTheReason) {
    ScratchFolder folder;
    const std::string input = folder.file("in.jsonl");
    writeText(input, R"({"object":0,"type":"cmath_radian","value":{"angle":1}})");
    const std::string bad = folder.file("bad.jsonl");
    writeText(bad, "not JSON\n");
    const std::string output = folder.file("out");
    ASSERT_EQ(mkdir(output.c_str(), 0700), 0);
    for (const std::vector<std::string>& command : {std::vector<std::string>{"sample"}, {"from-json", input},
                                                    {"from-json", bad}, {"from-json", "/dev/zero"}}) {
        std::vector<std::string> arguments = command;
        std::string path;
        for (const std::string& argument : GetParam().arguments) {
            path = argument == "OUT" ? output : argument;
            arguments.push_back(path);
        }
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 2) << command.front();
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("zelarmt: " + path + ": " + GetParam().message)) << run.err;
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"bad.jsonl", "in.jsonl", "out"}));
    EXPECT_TRUE(std::filesystem::is_empty(output));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OutputRefused,
    ::testing::Values(OutputCase{"a_folder", {"OUT"}, "Is a directory"},
                      OutputCase{"a_file_in_proc", {"/proc/version"},
                                 "no new file to replace it can be made in /proc: "}),
    [](const auto& info) { return std::string(info.param.name); });

// A reader that goes away (`dump ... | head`) is output that cannot be
// written: exit status 2 and the reason, not the signal's 141. The dump is
// larger than a pipe holds, so that it is still writing when the reader goes.
TEST(UnwritableOutput, AReaderThatGoesAwayIsStatus2) {
    ScratchFolder folder;
    ASSERT_EQ(runTool({"sample", "--repeat", "300", folder.file("s.zar")}).status, 0);
    const std::string command = "bash -c '\"$0\" dump \"$1\" 2>\"$2\" | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}' '" +
                                std::string(ZELARMT_TOOL_PATH) + "' '" + folder.file("s.zar") + "' '" +
                                folder.file("err") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(readText(folder.file("err")), "zelarmt: standard output: Broken pipe\n");
}

// An archive is not written to a terminal unless asked to be.
TEST(TerminalOutput, IsRefusedUnlessForced) {
    ScratchFolder folder;
    const std::string input = folder.file("in.jsonl");
    writeText(input, R"({"object":0,"type":"cmath_radian","value":{"angle":1}})");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"sample", "-"}, {"from-json", input, "-"}}) {
        const ToolRun refused = runToolOnTerminal(command, {}, Terminal::onStandardOutput);
        EXPECT_EQ(refused.status, 2) << command.front();
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "zelarmt: standard output is a terminal, and an archive is not text: redirect it, "
                               "or give --force\n");
        std::vector<std::string> forced = command;
        forced.insert(forced.begin() + 1, "--force");
        const ToolRun written = runToolOnTerminal(forced, {}, Terminal::onStandardOutput);
        EXPECT_EQ(written.status, 0) << written.err;
        EXPECT_FALSE(written.out.empty());
    }
    // Not a terminal: written as asked.
    EXPECT_EQ(runTool({"sample", "-"}).status, 0);
}

// Output into a folder that does not exist fails, names the file, and
// leaves nothing behind.
TEST(UnwritableOutput, NamesTheFile) {
    ScratchFolder folder;
    const std::string output = folder.file("no-such-folder/out.zar");
    const ToolRun sample = runTool({"sample", output});
    EXPECT_EQ(sample.status, 2);
    EXPECT_EQ(sample.err, "zelarmt: " + output + ": No such file or directory (carcaResultIo)\n");

    const std::string input = folder.file("in.jsonl");
    writeText(input, R"({"object":0,"type":"cmath_radian","value":{"angle":1}})");
    const ToolRun build = runTool({"from-json", input, output});
    EXPECT_EQ(build.status, 2);
    EXPECT_EQ(build.err, "zelarmt: " + output + ": No such file or directory (carcaResultIo)\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"in.jsonl"});
}

// A dump whose standard output cannot take it (here a full device) fails.
TEST(UnwritableOutput, AFullStandardOutputIsAnError) {
    if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchFolder folder;
    const std::string archive = folder.file("sample.zar");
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

// "-" is standard input where a file is read and standard output where one
// is written; no file named "-" is ever made.
TEST(StandardStreams, StandForFilesEverywhere) {
    ScratchFolder folder;
    const std::string archive = folder.file("sample.zar");
    ASSERT_EQ(runTool({"sample", archive}).status, 0);
    const Bytes bytes = readFile(archive);
    const std::string text(bytes.begin(), bytes.end());

    const ToolRun sample = runTool({"sample", "-"});
    EXPECT_EQ(sample.status, 0) << sample.err;
    EXPECT_TRUE(sample.out == text);

    const ToolRun check = runToolWithInput(archive, {"check", "-"});
    EXPECT_EQ(check.status, 0);
    const std::string count = std::to_string(ZELARMT_TYPE_COUNT);  // the sample: one object per type
    EXPECT_EQ(check.out, "standard input: sound: " + count + " objects, " + count + " records\n");

    const ToolRun dump = runToolWithInput(archive, {"dump", "--json", "-"});
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.out, runTool({"dump", "--json", archive}).out);
    const std::string json = folder.file("sample.jsonl");
    writeText(json, dump.out);

    const ToolRun fromStandardInput = runToolWithInput(json, {"from-json", "-", folder.file("rebuilt.zar")});
    EXPECT_EQ(fromStandardInput.status, 0) << fromStandardInput.err;
    EXPECT_TRUE(readFile(folder.file("rebuilt.zar")) == bytes);

    const ToolRun toStandardOutput = runTool({"from-json", json, "-"});
    EXPECT_EQ(toStandardOutput.status, 0) << toStandardOutput.err;
    EXPECT_TRUE(toStandardOutput.out == text);

    const ToolRun broken = runToolWithInput(json, {"check", "-"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_TRUE(broken.err.starts_with("zelarmt: standard input: object 0, byte 0: the bytes do not start with the "
                                       "archive magic number (carcaResultNotAnArchive)"))
        << broken.err;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"rebuilt.zar", "sample.jsonl", "sample.zar"}));
}

// '-' is standard input or output, and "--" ends the options of every
// command, so that a file whose name starts with '-' can be named. Each row
// runs in a folder holding s.zar (the sample), -x.zar (a copy) and s.jsonl
// (its dump); no row leaves a file named "-".
struct DashCase {
    const char* name;
    const char* commandLine;  // after "zelarmt "
    int status;
    const char* out;   // what standard output starts with
    const char* err;   // what standard error holds
    const char* made;  // a file the row writes (out: its standard output), or null
};

void PrintTo(const DashCase& c, std::ostream* os) { *os << c.name; }

class Dashes : public ::testing::TestWithParam<DashCase> {};

TEST_P(Dashes, AreStandardStreamsAndTheEndOfTheOptions) {
    ScratchFolder folder;
    ASSERT_EQ(runTool({"sample", folder.file("s.zar")}).status, 0);
    ASSERT_EQ(runTool({"sample", folder.file("-x.zar")}).status, 0);
    writeText(folder.file("s.jsonl"), "");
    ASSERT_EQ(runToolInto(folder.file("s.jsonl"), {"dump", "--json", folder.file("s.zar")}).status, 0);
    const std::string command = "cd '" + folder.path() + "' && '" + ZELARMT_TOOL_PATH + "' " +
                                GetParam().commandLine + " >out 2>err";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
    EXPECT_TRUE(readText(folder.file("out")).starts_with(GetParam().out)) << readText(folder.file("out"));
    EXPECT_EQ(readText(folder.file("err")), GetParam().err);
    if (GetParam().made != nullptr) {
        EXPECT_TRUE(readFile(folder.file(GetParam().made)) == readFile(folder.file("s.zar"))) << GetParam().made;
    }
    EXPECT_FALSE(fileExists(folder.file("-")));
}

INSTANTIATE_TEST_SUITE_P(
    Operands, Dashes,
    ::testing::Values(
        DashCase{"check_after_the_mark", "check -- -x.zar", 0, "-x.zar: sound: ", "", nullptr},
        DashCase{"options_before_the_mark", "check --quiet -- s.zar -x.zar", 0, "", "", nullptr},
        DashCase{"an_option_after_the_mark_is_a_file", "check -- --quiet", 2, "",
                 "zelarmt: --quiet: No such file or directory\n", nullptr},
        DashCase{"standard_input_after_the_mark", "check -- - < s.zar", 0, "standard input: sound: ", "", nullptr},
        DashCase{"dump_after_the_mark", "dump --json -- -x.zar", 0, "{\"object\":0,", "", nullptr},
        DashCase{"sample_to_a_dashed_name", "sample -- -y.zar", 0, "", "", "-y.zar"},
        DashCase{"sample_to_standard_output", "sample -", 0, "", "", "out"},
        DashCase{"from_json_both_streams", "from-json -- - - < s.jsonl", 0, "", "", "out"},
        DashCase{"from_json_to_a_dashed_name", "from-json s.jsonl -- -y.zar", 0, "", "", "-y.zar"},
        DashCase{"help_after_the_mark", "help -- dump", 0, "Usage: zelarmt dump", "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

bool isCharacterDevice(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

// An output that is not a regular file is written into, never replaced by a
// new file: a FIFO stays a FIFO and carries the archive; a device stays a
// device, and a full one is an error with the system's reason.
TEST(InPlaceOutput, AFifoCarriesTheArchive) {
    ScratchFolder folder;
    const std::string archive = folder.file("sample.zar");
    ASSERT_EQ(runTool({"sample", archive}).status, 0);
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A link to the FIFO is followed, and stays a link.
    const std::string link = folder.file("link");
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    const std::string json = folder.file("sample.jsonl");
    writeText(json, runTool({"dump", "--json", archive}).out);
    for (const std::string& target : {fifo, link}) {
        for (const bool fromJson : {false, true}) {
            SCOPED_TRACE(target + (fromJson ? " from-json" : " sample"));
            Bytes received;
            std::thread reader([&] { received = readFile(fifo); });
            const ToolRun run = fromJson ? runTool({"from-json", json, target}) : runTool({"sample", target});
            reader.join();
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(received == readFile(archive));
            struct stat status {};
            ASSERT_EQ(stat(fifo.c_str(), &status), 0);
            EXPECT_TRUE(S_ISFIFO(status.st_mode));
            ASSERT_EQ(lstat(link.c_str(), &status), 0);
            EXPECT_TRUE(S_ISLNK(status.st_mode));
        }
    }
}

TEST(InPlaceOutput, ADeviceStaysADevice) {
    if (!isCharacterDevice("/dev/null") || !isCharacterDevice("/dev/full")) GTEST_SKIP() << "no /dev/null or /dev/full";
    const ToolRun intoNull = runTool({"sample", "/dev/null"});
    EXPECT_EQ(intoNull.status, 0) << intoNull.err;
    EXPECT_TRUE(isCharacterDevice("/dev/null"));
    for (const bool fromJson : {false, true}) {
        ScratchFolder folder;
        const std::string json = folder.file("in.jsonl");
        writeText(json, R"({"object":0,"type":"cmath_radian","value":{"angle":1}})");
        const ToolRun intoFull = fromJson ? runTool({"from-json", json, "/dev/full"}) : runTool({"sample", "/dev/full"});
        EXPECT_EQ(intoFull.status, 2);
        EXPECT_EQ(intoFull.err, "zelarmt: /dev/full: No space left on device\n");
        EXPECT_TRUE(isCharacterDevice("/dev/full"));
    }
}

// The summary counts objects and records apart: an object may hold several
// records, or none.
TEST(CheckSummary, CountsObjectsAndRecordsApart) {
    ScratchFolder folder;
    const std::string archive = folder.file("built.zar");
    const Bytes vect = recordOf(cmath_vect{1, 2});
    const Bytes radian = recordOf(cmath_radian{3});
    writeFile(archive, archiveOf({vect + radian + vect, {}}));
    EXPECT_EQ(runTool({"check", archive}).out, archive + ": sound: 2 objects, 3 records\n");
    writeFile(archive, archiveOf({{}, {}, radian}));
    EXPECT_EQ(runTool({"check", archive}).out, archive + ": sound: 3 objects, 1 records\n");
}

// check takes several files: each sound one is reported on standard output,
// each problem on standard error, and the exit status is the worst.
TEST(CheckFiles, ReportsEachAndExitsWithTheWorst) {
    ScratchFolder folder;
    const std::string sound = folder.file("sound.zar");
    const std::string empty = folder.file("empty.zar");
    const std::string missing = folder.file("missing.zar");
    writeFile(sound, archiveOf({recordOf(cmath_radian{3})}));
    writeFile(empty, {});
    const std::string soundLine = sound + ": sound: 1 objects, 1 records\n";
    const std::string emptyLine = "zelarmt: " + empty + ": empty file, not an archive (carcaResultTruncated)\n";
    const std::string missingLine = "zelarmt: " + missing + ": No such file or directory\n";

    const ToolRun both = runTool({"check", sound, sound});
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.out, soundLine + soundLine);

    const ToolRun oneEmpty = runTool({"check", empty, sound});
    EXPECT_EQ(oneEmpty.status, 1);
    EXPECT_EQ(oneEmpty.out, soundLine);
    EXPECT_EQ(oneEmpty.err, emptyLine);

    const ToolRun all = runTool({"check", "--quiet", missing, empty, sound});
    EXPECT_EQ(all.status, 2);
    EXPECT_EQ(all.out, "");
    EXPECT_EQ(all.err, missingLine + emptyLine);

    // An empty standard input is told the same way.
    const ToolRun emptyInput = runToolWithInput(empty, {"dump", "-"});
    EXPECT_EQ(emptyInput.status, 1);
    EXPECT_EQ(emptyInput.err, "zelarmt: standard input: empty file, not an archive (carcaResultTruncated)\n");
}

// The bar appears on a terminal once the work has run for the delay
// (ZELARMT_PROGRESS_DELAY, 0 here, so that the test need not be slow), and
// never when standard error is not a terminal; standard output is the same
// either way.
TEST(ProgressBar, ShowsOnATerminalOnly) {
    ScratchFolder folder;
    const std::string archive = folder.file("sample.zar");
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
