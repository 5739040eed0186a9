// dump --json followed by from-json gives back the archive byte for byte,
// and the JSON form of a double keeps all of its 64 bits.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <regex>
#include <stdexcept>
#include <limits>

#include "support/tool.hpp"

namespace tool_test {
namespace {

// Dumps the archive as JSON, builds it again from the JSON and expects the
// same bytes. Returns the JSON.
std::string expectJsonRoundTrip(const ScratchFolder& folder, const std::string& archive) {
    const std::string json = folder.file("dump.jsonl");
    const std::string rebuilt = folder.file("rebuilt.zar");
    const ToolRun dump = runTool({"dump", "--json", archive});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    writeText(json, dump.out);
    const ToolRun build = runTool({"from-json", json, rebuilt});
    EXPECT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(build.out + build.err, "");
    EXPECT_TRUE(readFile(rebuilt) == readFile(archive)) << "the rebuilt archive differs";
    return dump.out;
}

struct SampleCase {
    const char* name;
    std::vector<std::string> options;
};

// Test names show the case by its name.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class SampleRoundTrip : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleRoundTrip, RebuildsTheSameBytes) {
    ScratchFolder folder;
    const std::string archive = folder.file("sample.zar");
    std::vector<std::string> arguments{"sample"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    arguments.push_back(archive);
    ASSERT_EQ(runTool(arguments).status, 0);
    expectJsonRoundTrip(folder, archive);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SampleRoundTrip,
    ::testing::Values(SampleCase{"default", {}}, SampleCase{"empty_lists", {"--poly-count", "0", "--deform-count", "0"}},
                      SampleCase{"thousands", {"--poly-count", "20000", "--deform-count", "1000"}},
                      SampleCase{"repeated", {"--poly-count", "3000", "--deform-count", "40", "--repeat", "25"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Archives that only a client writing its own objects makes: several records
// in one object, objects with no record, records of another version, records
// whose length covers bytes that their type does not read, and objects of
// bare fields written by the field operations. Each is sound and comes back
// byte for byte from its JSON.
struct BuiltCase {
    const char* name;
    std::function<std::vector<Bytes>()> objects;
    const char* expectedInJson;  // a piece of the JSON that shows the form
};

// An object of bare fields as a client writes one: a vector's and an angle's
// fields, then a 32-bit count, through the field operations.
Bytes bareFieldsObject() {
    zelarmt::ObjectSave object;
    zelarmt::pushBack(object, cmath_vect{1.5, -2});
    zelarmt::pushBack(object, cmath_radian{0.25});
    const c_Int32 count = 3;
    zelarmt::check(carca_archiveObjectSave_pushBack_c_Int32(&object.get(), &count));
    return bytesOf(object.get());
}

// Test names show the case by its name.
void PrintTo(const BuiltCase& c, std::ostream* os) { *os << c.name; }

std::vector<BuiltCase> builtCases() {
    const Bytes vect = recordOf(cmath_vect{1.5, -2});
    const Bytes radian = recordOf(cmath_radian{0.25});
    const Bytes matrix3 = recordOf(cmath_matrix3{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}});
    return {
        {"no_objects", [] { return std::vector<Bytes>{}; }, ""},
        {"several_records_in_one_object",
         [=] { return std::vector<Bytes>{vect + radian + matrix3, radian}; },
         "{\"object\":0,\"offset\":64,\"type\":\"cmath_radian\""},
        {"empty_objects_first_between_and_last",
         [=] { return std::vector<Bytes>{{}, vect, {}, {}, radian, {}}; },
         "{\"object\":2,\"offset\":88,\"empty\":true}\n{\"object\":3,\"offset\":100,\"empty\":true}"},
        {"version_2_and_version_minus_1",
         [] {
             return std::vector<Bytes>{rawRecord(2, cmath_vect_tag, bareDoubles({3, 4})),
                                       rawRecord(-1, cmath_radian_tag, bareDoubles({5}))};
         },
         "\"version\":-1,"},
        {"extra_bytes_after_the_payload",
         [=] {
             return std::vector<Bytes>{rawRecord(1, cmath_vect_tag, bareDoubles({1, 2}) + Bytes{0xde, 0xad, 0xbe, 0xef}) +
                                       radian};
         },
         "\"value\":{\"x\":1,\"y\":2},\"extra\":\"deadbeef\"}"},
        {"extra_bytes_and_another_version",
         [] { return std::vector<Bytes>{rawRecord(7, cmath_vect1_tag, bareDoubles({9}) + Bytes{0, 1, 2})}; },
         "\"version\":7,\"length\":23,\"value\":{\"x\":9},\"extra\":\"000102\"}"},
        // 1.5 as a bare double reads as a preamble of tag 0, version 0 and a length past the object.
        {"bare_fields_between_records", [=] { return std::vector<Bytes>{vect, bareFieldsObject(), radian}; },
         "{\"object\":1,\"offset\":76,\"bytes\":\"000000000000f83f00000000000000c0000000000000d03f03000000\"}"},
        {"bytes_too_few_for_a_preamble", [] { return std::vector<Bytes>{Bytes{1, 2, 3}}; },
         "{\"object\":0,\"offset\":36,\"bytes\":\"010203\"}"},
        {"a_preamble_of_a_tag_of_no_type", [] { return std::vector<Bytes>{rawRecord(1, 150, bareDoubles({1}))}; },
         "\"bytes\":\"96000000"},
        {"a_known_tag_with_a_length_past_the_object",
         [=] { return std::vector<Bytes>{withLength(vect, 1000)}; }, "\"bytes\":\"81000000e8030000"},
        {"a_known_tag_with_a_length_short_of_the_preamble",
         [=] { return std::vector<Bytes>{withLength(vect, 4)}; }, "\"bytes\":\"8100000004000000"},
    };
}

class BuiltRoundTrip : public ::testing::TestWithParam<BuiltCase> {};

TEST_P(BuiltRoundTrip, RebuildsTheSameBytes) {
    ScratchFolder folder;
    const std::string archive = writeArchive(folder, "built.zar", GetParam().objects());
    const ToolRun check = runTool({"check", archive});
    ASSERT_EQ(check.status, 0) << check.err;
    const std::string json = expectJsonRoundTrip(folder, archive);
    EXPECT_NE(json.find(GetParam().expectedInJson), std::string::npos) << json;
}

// An object of bare fields is sound, counted apart in check's summary, and
// shown by dump as its bytes.
TEST(BareFields, AreSoundCountedAndShownAsBytes) {
    ScratchFolder folder;
    const std::string archive =
        writeArchive(folder, "fields.zar", {recordOf(cmath_vect{1, 2}), bareFieldsObject(), Bytes{7}});
    const ToolRun check = runTool({"check", archive});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, archive + ": sound: 3 objects, 1 records, 2 objects of bare fields\n");
    const ToolRun dump = runTool({"dump", archive});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out,
              "#0 @36 object 28 bytes\n"
              "#0 @36 cmath_vect tag=129 version=1 length=28 x=1 y=2\n"
              "#1 @76 object 28 bytes\n"
              "#1 @76 bytes=000000000000f83f00000000000000c0000000000000d03f03000000\n"
              "#2 @116 object 1 bytes\n"
              "#2 @116 bytes=07\n");
}

INSTANTIATE_TEST_SUITE_P(Forms, BuiltRoundTrip, ::testing::ValuesIn(builtCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuiltDump, ShowsEveryRecordOfAnObjectAndEmptyObjects) {
    ScratchFolder folder;
    const std::string archive =
        writeArchive(folder, "built.zar",
                     {recordOf(cmath_vect{1, 2}) + recordOf(cmath_radian{3}), {},
                      rawRecord(2, cmath_vect1_tag, bareDoubles({4}) + Bytes{0xff})});
    const ToolRun dump = runTool({"dump", archive});
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.out,
              "#0 @36 object 48 bytes\n"
              "#0 @36 cmath_vect tag=129 version=1 length=28 x=1 y=2\n"
              "#0 @64 cmath_radian tag=133 version=1 length=20 angle=3\n"
              "#1 @96 object 0 bytes\n"
              "#2 @108 object 21 bytes\n"
              "#2 @108 cmath_vect1 tag=138 version=2 length=21 x=4 extra=ff\n");
    const ToolRun check = runTool({"check", archive});
    EXPECT_EQ(check.out, archive + ": sound: 3 objects, 3 records\n");
}

// ---- doubles ---------------------------------------------------------------------

struct DoubleCase {
    std::uint64_t bits;
    const char* json;  // as dump --json writes it
};

void PrintTo(const DoubleCase& c, std::ostream* os) { *os << c.json; }

// Each double goes into an archive as a vector's coordinate, out as JSON and
// back into an archive; the library then reads back the very same bits.
class DoubleForm : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleForm, KeepsEveryBit) {
    ScratchFolder folder;
    const std::string archive = writeArchive(folder, "double.zar", {recordOf(cmath_vect1{fromBits(GetParam().bits)})});
    const std::string json = expectJsonRoundTrip(folder, archive);
    EXPECT_EQ(json, "{\"object\":0,\"offset\":36,\"type\":\"cmath_vect1\",\"tag\":138,\"version\":1,\"length\":20,"
                    "\"value\":{\"x\":" + std::string(GetParam().json) + "}}\n");

    carca_archiveLoad* load = nullptr;
    ASSERT_GE(carca_archiveLoad_openFile(folder.file("rebuilt.zar").c_str(), &load), 0);
    cmath_vect1 value{0};
    EXPECT_GE(carca_archiveLoad_byValue_cmath_vect1(load, &value), 0);
    carca_archiveLoad_destroy(load);
    EXPECT_EQ(bitsOf(value.x), GetParam().bits);
}

INSTANTIATE_TEST_SUITE_P(
    Bits, DoubleForm,
    ::testing::Values(DoubleCase{0x0000000000000000, "0"}, DoubleCase{0x8000000000000000, "-0.0"},
                      DoubleCase{0x3ff0000000000000, "1"}, DoubleCase{0xbff8000000000000, "-1.5"},
                      DoubleCase{0x3fb999999999999a, "0.1"}, DoubleCase{0x3fd5555555555555, "0.3333333333333333"},
                      DoubleCase{0x7fefffffffffffff, "1.7976931348623157e+308"},
                      DoubleCase{0x0010000000000000, "2.2250738585072014e-308"},
                      DoubleCase{0x0000000000000001, "5e-324"}, DoubleCase{0x800fffffffffffff, "-2.225073858507201e-308"},
                      // Integers past 64 bits of integer and just inside them.
                      DoubleCase{0x43e0000000000000, "9223372036854775808"},
                      DoubleCase{0x43f0000000000000, "18446744073709551616"},
                      DoubleCase{0x444b1ae4d6e2ef50, "1e+21"}, DoubleCase{0x4340000000000001, "9007199254740994"},
                      DoubleCase{0x7ff0000000000000, "\"inf\""}, DoubleCase{0xfff0000000000000, "\"-inf\""},
                      DoubleCase{0x7ff8000000000000, "\"nan\""}, DoubleCase{0xfff8000000000000, "\"-nan\""},
                      DoubleCase{0x7ff8000000000123, "\"nan:0x7ff8000000000123\""},
                      DoubleCase{0x7ff0000000000001, "\"nan:0x7ff0000000000001\""},
                      DoubleCase{0x7ff4000000000000, "\"nan:0x7ff4000000000000\""},
                      DoubleCase{0xfff0000000000001, "\"nan:0xfff0000000000001\""},
                      DoubleCase{0xffffffffffffffff, "\"nan:0xffffffffffffffff\""}),
    [](const auto& info) {
        char name[32];
        std::snprintf(name, sizeof name, "bits_%016llx", static_cast<unsigned long long>(info.param.bits));
        return std::string(name);
    });

// JSON written by hand: a byte order mark, only the keys that matter, numbers
// in other spellings, a blank line, a boolean kept as its number, and the
// upper-case hex of a NaN.
TEST(HandWrittenJson, BuildsTheArchiveItDescribes) {
    ScratchFolder folder;
    const std::string json = folder.file("hand.jsonl");
    writeText(json,
              "\xef\xbb\xbf{\"object\":0,\"type\":\"cmath_vect\",\"value\":{\"y\":2.50e1,\"x\":-0.0}}\r\n"
              "\n"
              "{\"object\":0,\"type\":\"cmath_radian\",\"value\":{\"angle\":\"nan:0x7FF0000000000002\"}}\n"
              "{\"object\":1,\"type\":\"cmath_xformPolar\",\"version\":1,\"value\":{"
              "\"linear\":{\"vector\":{\"x\":1,\"y\":2},\"matrix\":{\"element\":[[3,4],[5,6]]}},"
              "\"number1\":1,\"number2\":2,\"number3\":3,\"number4\":4,\"number5\":5,\"number6\":6,"
              "\"flag1\":7,\"flag2\":false,\"number7\":7,\"number8\":8,\"number9\":9,\"number10\":10,"
              "\"number11\":11,\"number12\":12,\"flag3\":-1,\"flag4\":true}}");
    const std::string archive = folder.file("hand.zar");
    const ToolRun build = runTool({"from-json", json, archive});
    ASSERT_EQ(build.status, 0) << build.err;

    carca_archiveLoad* load = nullptr;
    ASSERT_GE(carca_archiveLoad_openFile(archive.c_str(), &load), 0);
    carca_archiveObjectLoad object;
    ASSERT_GE(carca_archiveObjectLoad_construct(&object), 0);
    ASSERT_GE(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), 0);
    cmath_vect vect{0, 0};
    cmath_radian radian{0};
    EXPECT_GE(carca_archiveObjectLoad_byValue_cmath_vect(&object, &vect), 0);
    EXPECT_GE(carca_archiveObjectLoad_byValue_cmath_radian(&object, &radian), 0);
    EXPECT_EQ(object.readPosition, object.size);
    carca_archiveObjectLoad_destruct(&object);
    EXPECT_EQ(bitsOf(vect.x), 0x8000000000000000u);
    EXPECT_EQ(vect.y, 25);
    EXPECT_EQ(bitsOf(radian.angle), 0x7ff0000000000002u);
    cmath_xformPolar polar{};
    EXPECT_GE(carca_archiveLoad_byValue_cmath_xformPolar(load, &polar), 0);
    carca_archiveLoad_destroy(load);
    EXPECT_EQ(polar.flag1, 7);
    EXPECT_EQ(polar.flag2, 0);
    EXPECT_EQ(polar.flag3, -1);
    EXPECT_EQ(polar.flag4, 1);
    EXPECT_EQ(polar.number5, 5);
    EXPECT_EQ(polar.linear.matrix.element[1][0], 5);

    const ToolRun dump = runTool({"dump", archive});
    EXPECT_NE(dump.out.find("#1 @96 cmath_xformPolar tag=197 version=1 length=173 "), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("flag1=7 flag2=false"), std::string::npos);
    EXPECT_NE(dump.out.find("flag3=-1 flag4=true"), std::string::npos);
}

}  // namespace
}  // namespace tool_test

namespace tool_test {
namespace {

// The pipelines of the tool's guide through jq, and others a jq user writes:
// each must give the archive its objects say, byte for byte. jq writes the
// dump's -0.0 as -0 and may reorder, filter or join dumps; every double comes
// back with all of its bits, and objects are grouped by consecutive object
// numbers whatever the numbers are.
struct JqCase {
    const char* name;
    const char* pipeline;  // run by bash -o pipefail in a folder holding s.zar, the sample; writes t.zar
    // The objects of t.zar, from the sample's.
    std::function<std::vector<Bytes>(const std::vector<Bytes>&)> expected;
};

void PrintTo(const JqCase& c, std::ostream* os) { *os << c.name; }

// Where the sample's planar vector, (1.5, -2), lies among its objects.
std::size_t sampleVectIndex(const std::vector<Bytes>& objects) {
    const auto found = std::find(objects.begin(), objects.end(), recordOf(cmath_vect{1.5, -2}));
    if (found == objects.end()) throw std::runtime_error("the sample holds no planar vector (1.5, -2)");
    return static_cast<std::size_t>(found - objects.begin());
}

std::vector<JqCase> jqCases() {
    const auto same = [](const std::vector<Bytes>& objects) { return objects; };
    return {
        {"identity", "zelarmt dump --json s.zar | jq -c . | zelarmt from-json - t.zar", same},
        {"filtered", "zelarmt dump --json s.zar | jq -c 'select(.type == \"cmath_vect\")' | zelarmt from-json - t.zar",
         [](const std::vector<Bytes>& objects) { return std::vector<Bytes>{objects.at(sampleVectIndex(objects))}; }},
        {"reversed", "zelarmt dump --json s.zar | jq -s -c 'reverse | .[]' | zelarmt from-json - t.zar",
         [](std::vector<Bytes> objects) {
             std::reverse(objects.begin(), objects.end());
             return objects;
         }},
        {"concatenated", "(zelarmt dump --json s.zar; zelarmt dump --json s.zar) | jq -c . | zelarmt from-json - t.zar",
         [](std::vector<Bytes> objects) {
             const std::vector<Bytes> once = objects;
             objects.insert(objects.end(), once.begin(), once.end());
             return objects;
         }},
        {"a_value_changed",
         "zelarmt dump --json s.zar | jq -c 'if .type == \"cmath_vect\" then .value.x = 1E2 else . end' | "
         "zelarmt from-json - t.zar",
         [](std::vector<Bytes> objects) {
             objects.at(sampleVectIndex(objects)) = recordOf(cmath_vect{100, -2});
             return objects;
         }},
        {"integers_of_any_size_and_minus_zero",
         "printf '%s\\n' '{\"object\":7,\"type\":\"cmath_vect\",\"value\":{\"x\":123456789012345678901234567890,"
         "\"y\":-0}}' '{\"object\":7,\"type\":\"cmath_vect\",\"value\":{\"x\":-18446744073709551617,\"y\":1e+300}}' | "
         "zelarmt from-json - t.zar",
         [](const std::vector<Bytes>&) {
             return std::vector<Bytes>{recordOf(cmath_vect{1.2345678901234568e29, -0.0}) +
                                       recordOf(cmath_vect{-18446744073709551616.0, 1e300})};
         }},
    };
}

class JqPipeline : public ::testing::TestWithParam<JqCase> {};

TEST_P(JqPipeline, GivesTheArchiveItsObjectsSay) {
    ScratchFolder folder;
    ASSERT_EQ(runTool({"sample", folder.file("s.zar")}).status, 0);
    const Bytes sample = readFile(folder.file("s.zar"));
    std::vector<Bytes> objects;
    for (const ObjectPlace& place : objectPlaces(sample)) {
        objects.emplace_back(sample.begin() + static_cast<std::ptrdiff_t>(place.offset),
                             sample.begin() + static_cast<std::ptrdiff_t>(place.offset + place.size));
    }
    std::string tools = ZELARMT_TOOL_PATH;
    tools.erase(tools.rfind('/'));
    const std::string command = "cd '" + folder.path() + "' && PATH='" + tools + "':\"$PATH\" bash -o pipefail -c '" +
                                std::regex_replace(GetParam().pipeline, std::regex("'"), "'\\''") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << GetParam().pipeline;
    EXPECT_TRUE(readFile(folder.file("t.zar")) == archiveOf(GetParam().expected(objects))) << GetParam().pipeline;
}

INSTANTIATE_TEST_SUITE_P(Pipelines, JqPipeline, ::testing::ValuesIn(jqCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tool_test

namespace tool_test {
namespace {

// The longest line from-json reads is 64 MiB without its line end, CRLF or
// LF: a line of exactly that ending in CRLF is read, one byte more is not.
TEST(LongestLine, EndingInCrlfIsRead) {
    ScratchFolder folder;
    constexpr std::size_t limit = std::size_t{64} << 20;
    const std::string record = R"({"object":0,"type":"cmath_vect","value":{"x":1.5,"y":-2}})";
    for (const std::size_t size : {limit, limit + 1}) {
        SCOPED_TRACE(size);
        std::string line = record;
        line.insert(line.size() - 1, size - record.size(), ' ');
        writeText(folder.file("long.jsonl"), line + "\r\n");
        line.clear();
        line.shrink_to_fit();
        const ToolRun build = runTool({"from-json", folder.file("long.jsonl"), folder.file("long.zar")});
        if (size == limit) {
            EXPECT_EQ(build.status, 0) << build.err;
            EXPECT_TRUE(readFile(folder.file("long.zar")) == archiveOf({recordOf(cmath_vect{1.5, -2})}));
        } else {
            EXPECT_EQ(build.status, 1);
            EXPECT_EQ(build.err, "zelarmt: " + folder.file("long.jsonl") +
                                     ":1: the line is longer than 64 MiB, the longest line from-json reads\n");
        }
    }
}

}  // namespace
}  // namespace tool_test
