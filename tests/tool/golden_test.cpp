// `zelarmt sample` then `zelarmt dump`, against texts kept beside the tests.
// The texts were checked by hand against the record forms in
// docs/records.md: each record's length is the 12-byte preamble plus its
// payload (8 bytes a bare double, 9 a framed double, 4 an integer or a
// boolean, 1 the format byte), each object's bytes start 12 bytes after the
// end of the one before, the first at 36, after the 24-byte file header.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <sstream>

#include "support/tool.hpp"

namespace tool_test {
namespace {

const std::string golden = ZELARMT_TOOL_GOLDEN_DIR;

struct GoldenCase {
    const char* name;
    std::vector<std::string> dumpOptions;
    const char* goldenFile;
};

// Test names show the case by its name.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class SampleDump : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(SampleDump, MatchesTheCheckedText) {
    ScratchFolder folder;
    const std::string archive = folder.file("sample.zar");
    const ToolRun sample = runTool({"sample", archive});
    ASSERT_EQ(sample.status, 0) << sample.err;
    EXPECT_EQ(sample.out, "");
    EXPECT_EQ(sample.err, "");

    std::vector<std::string> arguments{"dump"};
    arguments.insert(arguments.end(), GetParam().dumpOptions.begin(), GetParam().dumpOptions.end());
    arguments.push_back(archive);
    const ToolRun dump = runTool(arguments);
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.err, "");
    EXPECT_EQ(dump.out, readText(golden + "/" + GetParam().goldenFile));
}

// The lines of `text` that show a record of the sample, in order: a dump's
// record lines (not its "object N bytes" lines), or its JSON lines.
std::vector<std::string> recordLines(const std::string& text) {
    static const std::regex record(R"(^(#[0-9]+ @[0-9]+ cmath_[A-Za-z0-9]+ tag=|\{"object":[0-9]+,"offset":[0-9]+,"type":).*)");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, record)) lines.push_back(line);
    }
    return lines;
}

// docs/records.md shows, in a section per type, each type's lines of this
// same sample's dump and JSON: they are the tool's, every one and in order, so
// that a new type's section, or the offsets that shift after it, cannot be
// forgotten.
TEST_P(SampleDump, IsWhatDocsRecordsShowsOfEachType) {
    const std::string records = readText(std::string(ZELARMT_SOURCE_DIR) + "/docs/records.md");
    const std::size_t sections = records.find("\n### cmath_");
    ASSERT_NE(sections, std::string::npos) << "docs/records.md has no section per type";
    const std::vector<std::string> shown = recordLines(records.substr(sections));
    const std::vector<std::string> dumped = recordLines(readText(golden + "/" + GetParam().goldenFile));
    ASSERT_EQ(dumped.size(), static_cast<std::size_t>(ZELARMT_TYPE_COUNT)) << "one record per type";
    std::vector<std::string> shownOfForm;
    for (const std::string& line : shown) {
        if ((line[0] == '#') == (GetParam().dumpOptions.empty())) shownOfForm.push_back(line);
    }
    EXPECT_EQ(shownOfForm, dumped);
}

INSTANTIATE_TEST_SUITE_P(Forms, SampleDump,
                         ::testing::Values(GoldenCase{"text", {}, "sample.dump"},
                                           GoldenCase{"json", {"--json"}, "sample.jsonl"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each type's sample value is given (tools/commands/sample.cpp): a value of
// zeros would show no member out of its place, in the dump or in a round trip.
TEST(SampleValues, NoTypesSampleIsAllZeros) {
    ScratchFolder folder;
    const std::string archive = folder.file("sample.zar");
    ASSERT_EQ(runTool({"sample", archive}).status, 0);
    const ToolRun dump = runTool({"dump", "--json", archive});
    ASSERT_EQ(dump.status, 0);
    const std::vector<std::string> lines = recordLines(dump.out);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(ZELARMT_TYPE_COUNT));
    static const std::regex key(R"("[A-Za-z0-9]+":)");
    for (const std::string& line : lines) {
        // The value's numbers and words, without its members' names.
        const std::string value = std::regex_replace(line.substr(line.find("\"value\":")), key, "");
        EXPECT_NE(value.find_first_of("123456789tin"), std::string::npos) << line;
    }
}

TEST(SampleCheck, FindsTheSampleSound) {
    ScratchFolder folder;
    const std::string archive = folder.file("sample.zar");
    ASSERT_EQ(runTool({"sample", archive}).status, 0);
    const ToolRun check = runTool({"check", archive});
    EXPECT_EQ(check.status, 0);
    const std::string count = std::to_string(ZELARMT_TYPE_COUNT);  // one object per type
    EXPECT_EQ(check.out, archive + ": sound: " + count + " objects, " + count + " records\n");
    EXPECT_EQ(check.err, "");
    const ToolRun quiet = runTool({"check", "--quiet", archive});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
}

// Larger lists change only the lists: the polynomial's list and the
// deformable transform's lists and matrix grow, and the dump shows them whole.
TEST(SampleCheck, ListSizesFollowTheOptions) {
    ScratchFolder folder;
    const std::string archive = folder.file("sample.zar");
    ASSERT_EQ(runTool({"sample", "--poly-count", "5", "--deform-count", "1", "--repeat", "2", archive}).status, 0);
    const ToolRun check = runTool({"check", archive});
    const std::string count = std::to_string(2 * ZELARMT_TYPE_COUNT);  // each type twice
    EXPECT_EQ(check.out, archive + ": sound: " + count + " objects, " + count + " records\n");
    const ToolRun dump = runTool({"dump", archive});
    ASSERT_EQ(dump.status, 0);
    EXPECT_NE(dump.out.find("count=5 numberList=[0.5, 1.5, 2.5, 3.5, 4.5] integer3=33"), std::string::npos);
    EXPECT_NE(dump.out.find("count=1 vectorList1=[{x=10 y=-10}] vectorList2=[{x=20 y=-20}] "
                            "vectorList3=[{x=30 y=-30}] vectorList4=[{x=40 y=-40}] flagList=[true] "
                            "numberList1=[0.5] numberList2=[-0.5]"),
              std::string::npos);
    EXPECT_NE(dump.out.find("matrixRows=[[0], [1], [2], [3]] flag=true"), std::string::npos);
}

}  // namespace
}  // namespace tool_test
