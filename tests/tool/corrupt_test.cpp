// Archives that are not sound, and JSON lines that are not right: each gives
// its message and exit status, and nothing crashes or is left half written.
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <limits>

#include "support/tool.hpp"

namespace tool_test {
namespace {

// What a result means in words, then its name, as every message gives a result.
const std::string readPastEnd = "a read would pass the end of the archive object (carcaResultReadPastEnd)";
// The two cases that expect this text sit on either side of the rule. A cmath_vect record is 28
// bytes (12 of preamble, 16 of payload): given the length 20 it is shorter than what is read of
// it, and given 0xffffffff it runs past the object's end.
const std::string badLength =
    "a record length shorter than the bytes read of it, or past its object's end (resultBadRecordLength)";
// Expected where a count is a valid number but the bytes after it cannot hold that many elements.
// A count that is out of range by itself has a different result, even when too few bytes follow it
// as well.
const std::string countPastEnd = "a count of more elements than the archive object holds (resultCountPastEnd)";
// The counts -1 and -5 in the cases below end in this result: the message speaks of a memory size,
// not of a count, although the count is the field that is wrong.
const std::string negativeSize = "a memory size below zero (csysResultNegativeSize)";

// Measured from a record with no payload, so that the tests follow the library's layout instead of
// repeating a number. It comes to 12, the length the unknown tag's message gives for such a
// record.
std::size_t preambleSize() { return rawRecord(1, cmath_vect_tag, {}).size(); }
// The count is of doubles, not of bytes: zeros(1500) gives 12000 bytes.
Bytes zeros(std::size_t count) { return bareDoubles(std::vector<double>(count, 0)); }

// One archive with a problem in its records; the file itself is sound. An
// object whose first record cannot be a record at all (too few bytes, a tag of
// no type, a length that does not fit) holds bare fields and is sound
// (roundtrip_test.cpp); what follows a record that was read is a problem.
struct RecordCase {
    // Also used as the test's name, so it may hold letters, digits and underscores and must be
    // unique in the table.
    const char* name;
    // A function, so that the test body builds the bytes when its case runs; the table itself
    // holds just the recipe. Each element of the result becomes one object of the archive.
    std::function<std::vector<Bytes>()> objects;
    std::uint32_t object;      // where the problem is: the object
    // Counted from the first byte of the object's data. The test adds the object's own offset in
    // the file: byte 20 of an object that starts at 36 is reported as byte 56.
    std::uint64_t byteInObject;  // and the byte within it
    // The message after the place. It begins with the type's name and "record refused" when the
    // tag was recognised, and goes without them for an unknown tag or for leftover bytes.
    std::function<std::string()> what;
};

// Test names show the case by its name.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

// Every place in the table is where the bad record or the leftover bytes start, not the field that
// is wrong. A bad record behind a sound cmath_radian is thus expected at byte 20 (12 of preamble
// and one double of 8), and bytes left after a cmath_vect at byte 28.
std::vector<RecordCase> recordCases() {
    // The cases that use these two records capture them by value. The lambdas run in the test
    // body, long after this function has returned, so a capture by reference would dangle.
    const Bytes vect = recordOf(cmath_vect{1, 2});
    const Bytes radian = recordOf(cmath_radian{0.5});
    // Wraps a finished message in a function, as the field wants one. The string is copied into
    // the closure, because the parameter is gone by the time the message is asked for.
    const auto text = [](std::string s) { return [s] { return s; }; };
    return {
        {"unknown_tag_after_a_record", [=] { return std::vector<Bytes>{radian + rawRecord(1, 128, {})}; }, 0, 20,
         text("unknown tag 128 (record version 1, length 12)")},
        {"version_0", [] { return std::vector<Bytes>{rawRecord(0, cmath_vect_tag, bareDoubles({1, 2}))}; }, 0, 0,
         text("cmath_vect record refused: a record's version is 0 (resultVersionZero)")},
        // The library's code tells why a length is refused; the tool does not work it out again.
        {"length_short_of_the_payload", [=] { return std::vector<Bytes>{radian + withLength(vect, 20)}; }, 0, 20,
         text("cmath_vect record refused: " + badLength)},
        {"length_past_the_object_in_the_second_record",
         [=] { return std::vector<Bytes>{radian + withLength(vect, 0xffffffff)}; }, 0, 20,
         text("cmath_vect record refused: " + badLength)},
        {"bytes_left_after_the_last_record", [=] { return std::vector<Bytes>{vect + Bytes{1, 2, 3, 4, 5}}; }, 0,
         vect.size(), text("5 bytes after the last record do not form a record: " + readPastEnd)},
        {"payload_ends_early", [] { return std::vector<Bytes>{rawRecord(1, cmath_vect_tag, bareDoubles({1}))}; }, 0, 0,
         text("cmath_vect record refused: " + readPastEnd)},
        {"bare_doubles_where_framed_ones_belong",
         [] { return std::vector<Bytes>{rawRecord(1, cmath_matrix3_tag, bareDoubles({1, 2, 3, 4, 5, 6, 7, 8, 9}))}; },
         0, 0,
         text("cmath_matrix3 record refused: a framed double lacks its marker (carcaResultBadFramedDouble)")},
        {"format_byte_1", [] { return std::vector<Bytes>{rawRecord(1, cmath_xformPerspective_tag, byte(1) + zeros(15))}; },
         0, 0,
         text("cmath_xformPerspective record refused: a non-linear transform's format byte is not 0 "
              "(resultUnsupportedFormat)")},
        {"polynomial_count_far_past_the_object",
         [] {
             // The payload is right up to the count: format byte 0, six doubles (as many as a
             // linear part's vector and matrix have), two integers, then the count. Nothing
             // follows it, so even a count of 1 would lack its elements; the largest 32-bit value
             // also checks that the size worked out from it does not wrap.
             return std::vector<Bytes>{rawRecord(1, cmath_xformPoly_tag, byte(0) + zeros(6) + int32s({1, 2, 2147483647}))};
         },
         0, 0, text("cmath_xformPoly record refused: " + countPastEnd)},
        {"deformable_count_far_past_the_object",
         [] {
             // Seven doubles come before the count here, one more than in a polynomial record: the
             // linear part's six and the parameter. 2147483647 is above the limit of 2^31 - 4 =
             // 2147483644, so the count is refused for its value and the 160 bytes after it do not
             // matter.
             return std::vector<Bytes>{
                 rawRecord(1, cmath_xformDeform_tag, byte(0) + zeros(7) + int32s({2147483647}) + zeros(20))};
         },
         0, 0, text("cmath_xformDeform record refused: a deformable transform's count past 2^31 - 4 (resultCountTooLarge)")},
        // 100 control vectors fit their lists in 10 kB but not their matrix.
        {"deformable_matrix_past_the_object",
         [] {
             // The count of 100 is in range and 12000 bytes of zeros follow it, so reading gets
             // beyond the count and the lists before it is refused. The neighbouring cases with a
             // huge or a negative count stop at the count itself.
             return std::vector<Bytes>{rawRecord(1, cmath_xformDeform_tag, byte(0) + zeros(7) + int32s({100}) + zeros(1500))};
         },
         0, 0, text("cmath_xformDeform record refused: " + countPastEnd)},
        {"polynomial_count_below_0",
         [] { return std::vector<Bytes>{rawRecord(1, cmath_xformPoly_tag, byte(0) + zeros(6) + int32s({1, 2, -1}) + zeros(8))}; },
         0, 0,
         text("cmath_xformPoly record refused: " + negativeSize)},
        {"deformable_count_below_0",
         [] { return std::vector<Bytes>{rawRecord(1, cmath_xformDeform_tag, byte(0) + zeros(7) + int32s({-5}) + zeros(8))}; },
         0, 0,
         text("cmath_xformDeform record refused: " + negativeSize)},
    };
}

class BrokenRecord : public ::testing::TestWithParam<RecordCase> {};

// Runs check and both forms of dump on the same broken archive and wants one and the same message
// from all three. The file's own structure and checksums are right, so the refusal has to come
// from decoding the records.
TEST_P(BrokenRecord, IsReportedWhereItIs) {
    ScratchFolder folder;
    const std::string archive = folder.file("broken.zar");
    const Bytes bytes = archiveOf(GetParam().objects());
    writeFile(archive, bytes);
    // The object's place is looked up in the bytes just built, so a change in the size of the file
    // header or of the fields before an object needs no change in the table. at() throws if a case
    // names an object the archive does not have.
    const std::uint64_t offset = objectPlaces(bytes).at(GetParam().object).offset + GetParam().byteInObject;
    const std::string problem = archive + ": object " + std::to_string(GetParam().object) + ", byte " +
                                std::to_string(offset) + ": " + GetParam().what();

    // check prints nothing on standard output when it fails; the problem goes to standard error
    // alone.
    const ToolRun check = runTool({"check", archive});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err, "zelarmt: " + problem + "\n");
    // The empty string stands for the plain text form. It must not be passed on, since the tool
    // would get an empty argument, so the option is inserted only when there is one.
    for (const char* form : {"", "--json"}) {
        std::vector<std::string> arguments{"dump", archive};
        if (*form != '\0') arguments.insert(arguments.begin() + 1, form);
        // The dump's standard output is not compared here, because records decoded ahead of the
        // problem are printed before it; the test below pins that down.
        const ToolRun dump = runTool(arguments);
        EXPECT_EQ(dump.status, 1) << form;
        EXPECT_EQ(dump.err, "zelarmt: " + problem + "\n") << form;
    }
}

INSTANTIATE_TEST_SUITE_P(Problems, BrokenRecord, ::testing::ValuesIn(recordCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// What was decoded before the problem is still shown.
TEST(BrokenRecordDump, ShowsTheRecordsBeforeTheProblem) {
    ScratchFolder folder;
    // The stray byte 9 stands behind a complete cmath_radian, which makes object 1 21 bytes long
    // with a record of 20. Its data starts at 76: object 0 starts at 36 and has 28 bytes, and 12
    // bytes lie between the two objects' data.
    const std::string archive =
        writeArchive(folder, "broken.zar", {recordOf(cmath_vect{1, 2}), recordOf(cmath_radian{0.5}) + Bytes{9}});
    const ToolRun dump = runTool({"dump", archive});
    EXPECT_EQ(dump.status, 1);
    // The line for object 1 and its sound record are both expected although the object turns out
    // to be broken, so the dump must not hold an object back until the whole of it is decoded.
    EXPECT_EQ(dump.out,
              "#0 @36 object 28 bytes\n"
              "#0 @36 cmath_vect tag=129 version=1 length=28 x=1 y=2\n"
              "#1 @76 object 21 bytes\n"
              "#1 @76 cmath_radian tag=133 version=1 length=20 angle=0.5\n");
}

// ---- the file itself -------------------------------------------------------------

std::string diagnosis(const Bytes& bytes) {
    // Both places are filled in by the library's call. The text built from them is what the tool
    // is compared with, so the tool's report has to match the library's own diagnosis word for
    // word.
    std::uint32_t object = 0;
    std::uint64_t offset = 0;
    // data() of an empty vector may be null. An empty file is therefore passed as the address of
    // this byte with the size 0, and the byte is not part of the input.
    const std::uint8_t none = 0;
    const c_Int32 result = carca_archive_diagnose(bytes.empty() ? &none : bytes.data(), bytes.size(), &object, &offset);
    // Results from 0 up are successes. "sound" has no result name in parentheses, so a case that
    // the library accepts by mistake fails the search for its name in the test below.
    if (result >= 0) return "sound";
    return "object " + std::to_string(object) + ", byte " + std::to_string(offset) + ": " +
           zelarmt_resultText(result) + " (" + zelarmt_resultName(result) + ")";
}

// Holds its name and bytes itself, unlike the tables of fixed cases, because both are made at run
// time from an archive the tool has written.
struct FileCase {
    std::string name;
    Bytes bytes;
    std::string result;  // the archive service's name for what is wrong
};

// The sample archive cut at every object boundary, where each object's bytes
// start, inside each record's preamble and inside its payload; with a byte
// changed in its header, in an object, and with bytes after its end.
std::vector<FileCase> fileCases(const Bytes& sample) {
    std::vector<FileCase> cases;
    // A place gives the offset and size of an object's data; the fields that precede the data are
    // not counted. The function needs at least six objects, since objects 3 and 5 are indexed
    // without a check.
    const auto places = objectPlaces(sample);
    // Keeps the first size bytes of the sample. Every cut is expected to be reported as truncated,
    // so the size must be below the sample's: the whole sample would be sound.
    const auto cut = [&](const std::string& name, std::uint64_t size) {
        cases.push_back({name, Bytes(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(size)), "carcaResultTruncated"});
    };
    for (std::size_t i = 0; i < places.size(); ++i) {
        const std::string object = "object" + std::to_string(i);
        cut(object + "_before_its_bytes", places[i].offset);
        // Byte 5 is inside the 12 bytes of the preamble, whatever the record's type.
        cut(object + "_in_its_preamble", places[i].offset + 5);
        // Three bytes before the end is inside the payload as long as the object has more than 15
        // bytes: a cmath_vect object of 28 bytes is cut after 25.
        cut(object + "_in_its_payload", places[i].offset + places[i].size - 3);
        // The last object is left out because a cut at its end gives back the whole sample, which
        // is not broken.
        if (i + 1 < places.size()) cut(object + "_at_its_end", places[i].offset + places[i].size);
    }
    // Ten bytes end before the first object's data, inside the file header.
    cut("header_only_in_part", 10);
    Bytes magic = sample;
    // Flipping all bits of a byte is sure to change it, so the case does not depend on the value
    // the byte has.
    magic[0] ^= 0xff;
    cases.push_back({"wrong_magic_number", magic, "carcaResultNotAnArchive"});
    Bytes flipped = sample;
    // Byte 20 lies behind the 12 bytes of the preamble, in the payload. One flipped bit leaves all
    // sizes as they were, so nothing but the checksum can give the change away.
    flipped[places[3].offset + 20] ^= 0x01;
    cases.push_back({"changed_byte_in_object3", flipped, "carcaResultChecksumMismatch"});
    Bytes checksum = sample;
    // This byte stands just before object 5's data, among the fields that describe it. The data is
    // untouched here; what is stored about it is what no longer agrees.
    checksum[places[5].offset - 1] ^= 0x80;
    cases.push_back({"changed_byte_before_object5", checksum, "carcaResultChecksumMismatch"});
    Bytes trailing = sample + Bytes{0, 0, 0};
    cases.push_back({"bytes_after_the_last_object", trailing, "carcaResultTrailingBytes"});
    return cases;
}

// The cases are walked in one test instead of being parameters, since they are cut from a sample
// that the tool must first write. The trace puts the case's name into each failure.
TEST(BrokenFile, EveryCutAndChangedByteIsReported) {
    ScratchFolder folder;
    const std::string samplePath = folder.file("sample.zar");
    ASSERT_EQ(runTool({"sample", samplePath}).status, 0);
    const std::string archive = folder.file("broken.zar");
    for (const FileCase& broken : fileCases(readFile(samplePath))) {
        SCOPED_TRACE(broken.name);
        writeFile(archive, broken.bytes);
        const std::string expected = diagnosis(broken.bytes);
        // Ties the diagnosis to the result the case was made for. Without it, the tool and the
        // library could agree on a wrong reason and the comparisons below would still pass.
        ASSERT_NE(expected.find("(" + broken.result + ")"), std::string::npos) << expected;
        const ToolRun check = runTool({"check", archive});
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.out, "");
        EXPECT_EQ(check.err, "zelarmt: " + archive + ": " + expected + "\n");
        // What the dump shows is what it shows of the same bytes as a stream.
        const ToolRun dump = runTool({"dump", "--json", archive});
        EXPECT_EQ(dump.status, 1);
        // The dash makes the tool read standard input, which is fed from the same file. A stream
        // cannot be sized or read twice like a file, so equal output shows that both ways of
        // reading stop at the same point.
        EXPECT_EQ(dump.out, runToolWithInput(archive, {"dump", "--json", "-"}).out);
        // Even a failed JSON dump ends in a complete line, which carries the error. from-json
        // looks for that line and refuses the input, so a dump that was cut short is not taken for
        // a whole one.
        EXPECT_TRUE(dump.out.ends_with("\"}\n") && dump.out.find("{\"error\":\"") != std::string::npos) << dump.out;
        EXPECT_EQ(dump.err, "zelarmt: " + archive + ": " + expected + "\n");
    }
}

TEST(BrokenFile, ObjectIndexOfAChangedByteIsTheObjectsOwn) {
    ScratchFolder folder;
    const std::string samplePath = folder.file("sample.zar");
    ASSERT_EQ(runTool({"sample", samplePath}).status, 0);
    Bytes bytes = readFile(samplePath);
    // Changes the first byte of object 7's data. The sizes ahead of the objects stay as they are,
    // so the reader still gets to object 7 and must name it, not the object before or after it.
    bytes[objectPlaces(bytes)[7].offset] ^= 0x10;
    writeFile(samplePath, bytes);
    const ToolRun check = runTool({"check", samplePath});
    EXPECT_EQ(check.status, 1);
    // The byte number is left out of the comparison; this test is about the object's index and the
    // wording.
    EXPECT_NE(check.err.find(": object 7, byte "), std::string::npos) << check.err;
    EXPECT_NE(check.err.find("the archive header or an object's bytes do not match their checksum "
                             "(carcaResultChecksumMismatch)"),
              std::string::npos);
}

// Besides FILE, the argument OUT is replaced too: it becomes the path of an archive to write in
// the same scratch folder.
struct UnreadableCase {
    const char* name;
    std::vector<std::string> arguments;  // FILE stands for the path
    const char* message;                 // after "zelarmt: PATH: "
    bool directory;
};

// Test names show the case by its name.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableFile : public ::testing::TestWithParam<UnreadableCase> {};

// A path that cannot be read gives the exit status 2, unlike the broken contents above, which give
// 1. The message is the system's own text for the error.
TEST_P(UnreadableFile, IsAnInputOutputError) {
    ScratchFolder folder;
    // Nothing creates missing.zar; the name is merely a path inside the empty scratch folder. The
    // other path is made a directory, which can be found but not read as a file.
    const std::string path = GetParam().directory ? folder.file("folder") : folder.file("missing.zar");
    if (GetParam().directory) std::filesystem::create_directory(path);
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) {
        arguments.push_back(argument == "FILE" ? path : argument == "OUT" ? folder.file("out.zar") : argument);
    }
    const ToolRun run = runTool(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "zelarmt: " + path + ": " + GetParam().message + "\n");
    // Matters for the from-json cases, which name an output: an input that cannot be read must not
    // leave an archive behind. The check and dump cases pass it trivially.
    EXPECT_FALSE(fileExists(folder.file("out.zar")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFile,
    ::testing::Values(UnreadableCase{"check_missing", {"check", "FILE"}, "No such file or directory", false},
                      UnreadableCase{"dump_missing", {"dump", "FILE"}, "No such file or directory", false},
                      UnreadableCase{"from_json_missing", {"from-json", "FILE", "OUT"}, "No such file or directory", false},
                      UnreadableCase{"check_directory", {"check", "FILE"}, "Is a directory", true},
                      UnreadableCase{"dump_directory", {"dump", "--json", "FILE"}, "Is a directory", true},
                      UnreadableCase{"from_json_directory", {"from-json", "FILE", "OUT"}, "Is a directory", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- JSON lines that are not right -----------------------------------------------

const std::string vectLine = R"({"object":0,"type":"cmath_vect","value":{"x":1,"y":2}})";

// The three arguments are JSON text, put into the line as they are, so that each can disagree with
// the rest. Everything else is fixed for a count of 2; with "2", twoVectors and fiveRows the parts
// agree, and a case that changes one of them has that one to blame.
std::string deformLine(const std::string& count, const std::string& vectorList1, const std::string& matrixRows) {
    return R"({"object":0,"type":"cmath_xformDeform","value":{"linear":{"vector":{"x":0,"y":0},"matrix":{"element":[[1,0],[0,1]]}},)"
           R"("parameter":0.5,"count":)" + count + R"(,"vectorList1":)" + vectorList1 +
           R"(,"vectorList2":[{"x":1,"y":1},{"x":2,"y":2}],"vectorList3":[{"x":1,"y":1},{"x":2,"y":2}],)"
           R"("vectorList4":[{"x":1,"y":1},{"x":2,"y":2}],"flagList":[true,false],"numberList1":[1,2],)"
           R"("numberList2":[3,4],"inlineNumbers":[1,2,3,4,5,6,7,8,9,10,11,12],"matrixRows":)" + matrixRows +
           R"(,"flag":false}})";
}

const std::string twoVectors = R"([{"x":1,"y":1},{"x":2,"y":2}])";
// A count of 2 goes with five matrix rows of two numbers, as the messages for too few rows and for
// a short row say.
const std::string fiveRows = "[[1,2],[3,4],[5,6],[7,8],[9,10]]";

struct JsonCase {
    const char* name;
    // The whole input, which may have several lines. Some cases are not valid UTF-8 or hold a NUL
    // byte, so it is a std::string and not a C string.
    std::string text;
    std::string problem;  // after "zelarmt: IN:"
};

// Test names show the case by its name.
void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

// Bytes in the messages are counted from 1 within their line. In the first case the text has 12
// bytes and the error is at byte 13, where the line ends. The case past the limit has a second
// line of 64 MiB and one byte, the shortest that must be refused.
std::vector<JsonCase> jsonCases() {
    // The value is put in without being parsed, so a case may pass text that is no JSON at all,
    // such as the 100000 open brackets of the nesting case.
    const auto vectWith = [](const std::string& value) {
        return R"({"object":0,"type":"cmath_vect","value":)" + value + "}";
    };
    return {
        {"not_json", "{\"object\":0,", "1: not JSON: syntax error at byte 13 of the line (the line ends)"},
        {"invalid_utf8", "{\"object\":0,\"type\":\"\xff\"}", "1: not UTF-8: byte 21 of the line (0xff)"},
        {"overlong_utf8", "{\"object\":0,\"type\":\"\xc0\xaf\"}", "1: not UTF-8: byte 21 of the line (0xc0)"},
        {"surrogate_in_utf8", vectLine + "\n{\"object\":0,\"type\":\"a\xed\xa0\x80\"}",
         "2: not UTF-8: byte 22 of the line (0xed)"},
        {"utf8_cut_at_the_line_end", "{\"object\":0}\xe2\x82", "1: not UTF-8: byte 13 of the line (0xe2)"},
        // Once, a NUL ended the line where it stood, and the rest went unread.
        {"nul_byte", std::string("{\"object\":0,\"type\":\"cmath_vect\"\0,\"value\":{\"x\":1,\"y\":2}}", 54),
         "1: a NUL byte at byte 32 of the line"},
        {"duplicated_key", R"({"object":0,"type":"cmath_vect","type":"cmath_radian","value":{"angle":1}})",
         "1: the key \"type\" is given twice"},
        {"duplicated_member", vectWith(R"({"x":1,"y":2,"x":3})"), "1: the key \"x\" is given twice"},
        {"duplicated_key_then_not_json", R"({"object":0,"object":1 x)", "1: the key \"object\" is given twice"},
        {"duplicated_key_in_an_array_element",
         R"({"object":0,"type":"cmath_matrix1","value":{"element":[[{"a":1,"a":2}]]}})",
         "1: the key \"a\" is given twice"},
        // Keys and strings echoed in a message never carry a control character to the terminal.
        {"escape_sequence_in_a_key", R"({"object":0,"\u001b[2J\u009b":1})",
         "1: \"\\x1b[2J\\xc2\\x9b\" is not a key of a record line"},
        {"quote_and_backslash_in_a_type", R"({"object":0,"type":"a\"b\\","value":{}})",
         "1: type: \"a\\\"b\\\\\" is not the name of a value type"},
        {"long_key_cut", R"({"object":0,")" + std::string(100, 'k') + R"(":1})",
         "1: \"" + std::string(40, 'k') + "...\" is not a key of a record line"},
        {"line_past_the_limit", vectLine + "\n" + std::string((std::size_t{64} << 20) + 1, ' '),
         "2: the line is longer than 64 MiB, the longest line from-json reads"},
        {"not_json_in_the_middle", "{\"object\":0 x}", "1: not JSON: syntax error at byte 13 of the line (0x78)"},
        {"not_an_object", "[1,2]", "1: expected a JSON object, not an array"},
        {"no_object_index", R"({"type":"cmath_vect","value":{"x":1,"y":2}})", "1: object: missing"},
        {"negative_object_index", R"({"object":-1,"type":"cmath_vect"})",
         "1: object: expected an object index (an integer from 0), not an integer"},
        {"no_type", R"({"object":0,"value":{}})", "1: type: missing"},
        {"unknown_type", R"({"object":0,"type":"cmath_vec","value":{}})",
         "1: type: \"cmath_vec\" is not the name of a value type"},
        {"no_value", R"({"object":0,"type":"cmath_vect"})", "1: value: missing"},
        {"missing_member", vectWith(R"({"x":1})"), "1: value.y: missing"},
        {"member_not_a_number", vectWith(R"({"x":1,"y":"abc"})"),
         "1: value.y: expected a number, \"inf\", \"-inf\", \"nan\", \"-nan\" or \"nan:0x\" and 16 hex digits of a NaN, "
         "not \"abc\""},
        {"member_null", vectWith(R"({"x":null,"y":1})"), "1: value.x: expected a number, not null"},
        {"unknown_member", vectWith(R"({"x":1,"y":2,"z":3})"), "1: value: \"z\" is not a member"},
        {"unknown_line_key", R"({"object":0,"type":"cmath_vect","verison":2,"value":{"x":1,"y":2}})",
         "1: \"verison\" is not a key of a record line"},
        {"number_too_large", vectWith(R"({"x":1e999,"y":2})"), "1: not JSON: a number out of the range of a double"},
        {"nan_bits_that_are_no_nan", vectWith(R"({"x":"nan:0x7ff0000000000000","y":2})"),
         "1: value.x: expected a number, \"inf\", \"-inf\", \"nan\", \"-nan\" or \"nan:0x\" and 16 hex digits of a NaN, "
         "not \"nan:0x7ff0000000000000\""},
        {"matrix_row_too_short", R"({"object":0,"type":"cmath_matrix","value":{"element":[[1,2],[3]]}})",
         "1: value.element[1]: expected 2 elements, not 1"},
        {"matrix_not_an_array", R"({"object":0,"type":"cmath_matrix1","value":{"element":2}})",
         "1: value.element: expected an array, not an integer"},
        {"integer_out_of_range", R"({"object":0,"type":"cmath_xformPoly","value":{"linear":{"vector":{"x":0,"y":0},)"
                                 R"("matrix":{"element":[[1,0],[0,1]]}},"integer1":2147483648}})",
         "1: value.integer1: the integer is out of the range of 32 bits"},
        {"integer_with_a_fraction", R"({"object":0,"type":"cmath_xformPoly","value":{"linear":{"vector":{"x":0,"y":0},)"
                                    R"("matrix":{"element":[[1,0],[0,1]]}},"integer1":1.5}})",
         "1: value.integer1: expected an integer, not a number with a fraction or exponent"},
        {"flag_as_a_string", R"({"object":0,"type":"cmath_xformPolar","value":{"linear":{"vector":{"x":0,"y":0},)"
                             R"("matrix":{"element":[[1,0],[0,1]]}},"number1":1,"number2":2,"number3":3,"number4":4,)"
                             R"("number5":5,"number6":6,"flag1":"yes"}})",
         "1: value.flag1: expected true, false or an integer, not a string"},
        {"tag_of_another_type", R"({"object":0,"type":"cmath_vect","tag":130,"value":{"x":1,"y":2}})",
         "1: tag: cmath_vect has the tag 129, not 130"},
        {"version_0", R"({"object":0,"type":"cmath_vect","version":0,"value":{"x":1,"y":2}})",
         "1: version: 0 is not a version a record can be read back with"},
        {"offset_not_a_number", R"({"object":0,"offset":"here","type":"cmath_vect","value":{"x":1,"y":2}})",
         "1: offset: expected an integer, not a string"},
        {"extra_of_odd_length", R"({"object":0,"type":"cmath_vect","value":{"x":1,"y":2},"extra":"abc"})",
         "1: extra: expected a string of hex digits, two for each byte"},
        {"extra_not_hex", R"({"object":0,"type":"cmath_vect","value":{"x":1,"y":2},"extra":"zz"})",
         "1: extra: expected a string of hex digits, two for each byte"},
        {"record_in_an_empty_object", "{\"object\":0,\"empty\":true}\n" + vectLine,
         "2: object 0: a record line after the line that gave the object whole"},
        {"empty_object_after_its_record", vectLine + "\n{\"object\":0,\"empty\":true}",
         "2: object 0: an empty object's line follows a line of the same object; it gives an object whole"},
        {"bare_fields_after_a_record", vectLine + "\n{\"object\":0,\"bytes\":\"00\"}",
         "2: object 0: a line of bare fields follows a line of the same object; it gives an object whole"},
        {"a_failed_dumps_last_line", vectLine + "\n{\"error\":\"object 1, byte 64: cut\"}",
         "2: the dump that wrote these lines failed: \"object 1, byte 64: cut\""},
        {"a_byte_order_mark_after_the_first_line", vectLine + "\n\xef\xbb\xbf" + vectLine,
         "2: a byte order mark (EF BB BF) is taken at the start of the input only"},
        {"empty_false", R"({"object":0,"empty":false})", "1: empty: expected true, not a boolean"},
        {"empty_with_a_value", R"({"object":0,"empty":true,"value":{}})",
         "1: \"value\" is not a key of an empty object's line"},
        {"nested_too_deep", vectWith(std::string(100000, '[')), "1: nested deeper than 32 levels"},
        {"deformable_count_not_its_lists'", deformLine("3", twoVectors, fiveRows),
         "1: value.count: 3 does not match the lists, which have 2 elements"},
        {"deformable_list_too_short", deformLine("2", R"([{"x":1,"y":1}])", fiveRows),
         "1: value.vectorList1: expected 2 elements, not 1"},
        {"deformable_matrix_rows", deformLine("2", twoVectors, "[[1,2],[3,4],[5,6],[7,8]]"),
         "1: value.matrixRows: expected 5 rows, not 4"},
        {"deformable_matrix_columns", deformLine("2", twoVectors, "[[1,2],[3,4],[5,6],[7,8],[9]]"),
         "1: value.matrixRows[4]: expected an array of 2 numbers"},
        {"bad_line_after_good_ones", vectLine + "\n\n" + vectLine + "\n" + vectWith(R"({"x":1,"y":true})"),
         "4: value.y: expected a number, not a boolean"},
    };
}

class MalformedJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(MalformedJson, IsRefusedWithItsLineAndNothingIsWritten) {
    ScratchFolder folder;
    const std::string input = folder.file("in.jsonl");
    writeText(input, GetParam().text);
    const std::string output = folder.file("out.zar");
    const ToolRun build = runTool({"from-json", input, output});
    EXPECT_EQ(build.status, 1);
    EXPECT_EQ(build.out, "");
    EXPECT_EQ(build.err, "zelarmt: " + input + ":" + GetParam().problem + "\n");
    // The folder is listed, not just searched for out.zar, so a temporary file left next to the
    // output would fail the test as well.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"in.jsonl"});
}

INSTANTIATE_TEST_SUITE_P(Lines, MalformedJson, ::testing::ValuesIn(jsonCases()),
                         [](const auto& info) {
                             // googletest takes only letters, digits and underscores in a
                             // parameter's name, and one case name ends in an apostrophe. Names
                             // must still differ from each other after the replacement.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '\'') c = '_';
                             }
                             return name;
                         });

// An archive that is already there stays as it was when the JSON is refused.
TEST(MalformedJsonOutput, AnExistingArchiveIsLeftAsItWas) {
    ScratchFolder folder;
    const std::string output = folder.file("out.zar");
    ASSERT_EQ(runTool({"sample", output}).status, 0);
    // Kept to compare the contents afterwards; that the file still exists would not show whether
    // it had been overwritten.
    const Bytes before = readFile(output);
    const std::string input = folder.file("in.jsonl");
    // The first line is a good record and the second breaks off, so the refusal comes after
    // something could already have been written.
    writeText(input, vectLine + "\n{\"object\":1");
    EXPECT_EQ(runTool({"from-json", input, output}).status, 1);
    // Compared inside EXPECT_TRUE so that a failure does not print both archives byte by byte.
    EXPECT_TRUE(readFile(output) == before);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.jsonl", "out.zar"}));
}

// ---- every byte at the front of each record, changed -------------------------------

// Each of the sample's records with one byte of its preamble or of the start of
// its payload changed, in an archive that is otherwise sound: the tool never
// crashes, check and dump agree on what is wrong, and whatever is still sound
// (a changed double, a version other than 1, extra bytes, an object that now
// reads as bare fields) comes back byte for byte from its JSON.
class ChangedByte : public ::testing::TestWithParam<int> {};

// The parameter is the index of an object in the sample. Every changed record goes through check
// and dump; if they accept it, the JSON is built into an archive again and compared with the
// changed one.
TEST_P(ChangedByte, IsEitherSoundAndRoundTripsOrReported) {
    ScratchFolder folder;
    const std::string samplePath = folder.file("sample.zar");
    ASSERT_EQ(runTool({"sample", "--poly-count", "2", "--deform-count", "1", samplePath}).status, 0);
    const Bytes sample = readFile(samplePath);
    // at() throws if the sample has fewer objects than there are parameters, so a type missing
    // from the sample shows up as a failure.
    const ObjectPlace place = objectPlaces(sample).at(static_cast<std::size_t>(GetParam()));
    const Bytes record(sample.begin() + static_cast<std::ptrdiff_t>(place.offset),
                       sample.begin() + static_cast<std::ptrdiff_t>(place.offset + place.size));
    const std::string archive = folder.file("changed.zar");
    const std::string json = folder.file("changed.jsonl");
    const std::string rebuilt = folder.file("rebuilt.zar");
    // Covers the 12 bytes of the preamble and the first 16 of the payload, 28 in all, or the whole
    // record if it is shorter: 20 for a cmath_radian.
    for (std::size_t i = 0; i < std::min<std::size_t>(record.size(), preambleSize() + 16); ++i) {
        for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xff}}) {
            // A byte that already has the value would leave the record as it was, and the round
            // trip would test no change.
            if (record[i] == value) continue;
            SCOPED_TRACE("byte " + std::to_string(i) + " set to " + std::to_string(value));
            Bytes changed = record;
            changed[i] = value;
            // The archive is built anew around the changed record, so its checksum fits the
            // changed bytes. Patching the sample file instead would end in a checksum mismatch
            // before any record was decoded.
            writeFile(archive, archiveOf({changed}));
            const ToolRun check = runTool({"check", "--quiet", archive});
            // Any other status means that the tool crashed or failed in another way. The loop
            // cannot go on from there, as the steps below depend on which of the two it was.
            ASSERT_TRUE(check.status == 0 || check.status == 1) << check.status << check.err;
            const ToolRun dump = runTool({"dump", "--json", archive});
            ASSERT_EQ(dump.status, check.status) << dump.err;
            if (check.status == 1) {
                EXPECT_EQ(dump.err, check.err);
                // A refused record ends here: its dump finishes with an error line, which
                // from-json does not accept, so there is nothing to rebuild.
                continue;
            }
            writeText(json, dump.out);
            const ToolRun build = runTool({"from-json", json, rebuilt});
            ASSERT_EQ(build.status, 0) << build.err;
            // Compared with the changed archive, not with the sample: what the changed byte turned
            // the record into has to survive the way through JSON.
            EXPECT_TRUE(readFile(rebuilt) == readFile(archive)) << dump.out;
        }
    }
}

// The end of the range is not included, so the indices run from 0 to ZELARMT_TYPE_COUNT - 1, and
// each object is a test of its own.
INSTANTIATE_TEST_SUITE_P(SampleRecords, ChangedByte, ::testing::Range(0, ZELARMT_TYPE_COUNT));

}  // namespace
}  // namespace tool_test
