// Damaged archives, as a file, on standard input and through a FIFO: what
// check and dump say of each (the archive service's diagnosis of the bytes,
// told where it lies), and what recover keeps of it and says was lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <initializer_list>
#include <thread>
#include <tuple>

#include "support/tool.hpp"

namespace tool_test {
namespace {

// ObjectPlace gives where an object's bytes start; its frame starts this many bytes before that.
constexpr std::uint64_t frameHeaderSize = 12;  // the length, then the checksum

// "object I, byte O: words (name)" as the archive service diagnoses the bytes.
std::string diagnosis(const Bytes& bytes) {
    std::uint32_t object = 0;
    std::uint64_t offset = 0;
    const c_Int32 result = carca_archive_diagnose(bytes.data(), bytes.size(), &object, &offset);
    if (result >= 0) return "sound";
    return "object " + std::to_string(object) + ", byte " + std::to_string(offset) + ": " +
           zelarmt_resultText(result) + " (" + zelarmt_resultName(result) + ")";
}

// The bytes of each archive object in a file the archive service opens.
std::vector<Bytes> objectsOf(const Bytes& file) {
    std::vector<Bytes> objects;
    for (const ObjectPlace& place : objectPlaces(file)) {
        objects.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(place.offset),
                             file.begin() + static_cast<std::ptrdiff_t>(place.offset + place.size));
    }
    return objects;
}

struct DamagedCase {
    const char* name;
    // The damaged bytes, made from the sound sample.
    std::function<Bytes(const Bytes& sample, const std::vector<ObjectPlace>& places)> damage;
    const char* serviceName;  // the result the diagnosis must name
    // What recover says: the lines after "zelarmt: DAMAGED: ", with FRAME(i)
    // for the start of object i's frame and END for the file's size.
    std::vector<std::string> recoverLines;
    // 1 where OUT is written but something was lost, be it only the header's object count; 2 where
    // nothing could be kept and OUT is not written. A sound archive gives 0, as SoundArchive below
    // expects.
    int recoverStatus;
    // OUT must hold just these, numbered anew from 0. The list is empty with status 2, where the
    // test ends before it would look into OUT.
    std::vector<std::size_t> kept;  // the sample's objects OUT holds, in order
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::size_t> allBut(std::vector<std::size_t> lost, std::size_t count) {
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::find(lost.begin(), lost.end(), i) == lost.end()) kept.push_back(i);
    }
    return kept;
}

// at() throws on an index past the last object, so filledIn works out FRAME(14) without calling
// this.
std::uint64_t frameOf(const std::vector<ObjectPlace>& places, std::size_t index) {
    return places.at(index).offset - frameHeaderSize;
}

// The sealed header of an archive of no object, as the archive service writes
// it (and a bound save leaves it until its commit).
Bytes headerOfNoObject() {
    carca_archiveSave* save = nullptr;
    c_UInt8* bytes = nullptr;
    std::uint64_t size = 0;
    Bytes header;
    if (carca_archiveSave_create(&save) == 0 && carca_archiveSave_toBuffer(save, &bytes, &size) == 0)
        header.assign(bytes, bytes + size);
    csys_memory_free_internal(&bytes);
    carca_archiveSave_destroy(save);
    return header;
}

std::vector<DamagedCase> damagedCases() {
    const std::size_t n = ZELARMT_TYPE_COUNT;
    const std::string objectLost = "object 3 lost: bytes FRAME(3) to FRAME(4)";
    const std::string summaryOneLost =
        std::to_string(n - 1) + " objects recovered into OUT, 1 object lost, SPAN(3,4) bytes not kept";
    const std::string summaryNoneLost = std::to_string(n) + " objects recovered into OUT";
    return {
        {"a_byte_of_an_objects_bytes",
         [](Bytes b, const auto& places) { b[places[3].offset + 5] ^= 0x01; return b; },
         "carcaResultChecksumMismatch", {objectLost, summaryOneLost}, 1, allBut({3}, n)},
        {"a_byte_of_an_objects_length",
         [](Bytes b, const auto& places) { b[frameOf(places, 3)] ^= 0x01; return b; },
         "carcaResultChecksumMismatch", {objectLost, summaryOneLost}, 1, allBut({3}, n)},
        {"a_high_byte_of_an_objects_length",
         [](Bytes b, const auto& places) { b[frameOf(places, 3) + 3] ^= 0x40; return b; },
         "carcaResultTruncated", {objectLost, summaryOneLost}, 1, allBut({3}, n)},
        {"a_byte_of_an_objects_checksum",
         [](Bytes b, const auto& places) { b[frameOf(places, 3) + 4] ^= 0x80; return b; },
         "carcaResultChecksumMismatch", {objectLost, summaryOneLost}, 1, allBut({3}, n)},
        {"the_headers_object_count",
         [](Bytes b, const auto&) { b[12] ^= 0x01; return b; },
         "carcaResultChecksumMismatch", {"the archive header is damaged: the object count it held is lost", summaryNoneLost}, 1, allBut({}, n)},
        {"cut_short_in_an_object",
         [](const Bytes& b, const auto& places) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(places[5].offset + 3)); },
         "carcaResultTruncated",
         {"objects 5 to " + std::to_string(n - 1) + " lost: bytes FRAME(5) to END",
          "5 objects recovered into OUT, " + std::to_string(n - 5) + " objects lost, SPAN(5,END) bytes not kept"},
         1, {0, 1, 2, 3, 4}},
        {"bytes_after_the_last_object", [](const Bytes& b, const auto&) { return b + Bytes{1, 2, 3}; },
         "carcaResultTrailingBytes",
         {"bytes FRAME(" + std::to_string(n) + ") to END lost, after the last object",
          summaryNoneLost + ", SPAN(" + std::to_string(n) + ",END) bytes not kept"}, 1,
         allBut({}, n)},
        // Every object is kept, but OUT, with its own count, is not the
        // archive DAMAGED was.
        {"a_sealed_count_of_0",
         [](const Bytes& b, const auto&) {
             Bytes file = headerOfNoObject();
             file.insert(file.end(), b.begin() + 24, b.end());
             return file;
         },
         "carcaResultTrailingBytes",
         {"the archive header counts 0 objects, but its frames hold " + std::to_string(n), summaryNoneLost}, 1,
         allBut({}, n)},
        {"zeros", [](const Bytes&, const auto&) { return Bytes(4096, 0); }, "carcaResultNotAnArchive",
         {"the archive header is damaged: the object count it held is lost",
          "bytes 0 to 4096 lost, holding no whole object", "no sound object was found; OUT is not written"},
         2, {}},
    };
}

// The line with FRAME(i), END and OUT put in.
std::string filledIn(std::string line, const Bytes& damaged, const std::vector<ObjectPlace>& places,
                     const std::string& out) {
    const auto frameAt = [&](const std::string& index) {
        if (index == "END") return static_cast<std::uint64_t>(damaged.size());
        const std::size_t i = std::stoul(index);
        return i < places.size() ? frameOf(places, i) : places.back().offset + places.back().size;
    };
    for (std::size_t at; (at = line.find("SPAN(")) != std::string::npos;) {
        const std::size_t comma = line.find(',', at);
        const std::size_t close = line.find(')', at);
        const std::uint64_t span =
            frameAt(line.substr(comma + 1, close - comma - 1)) - frameAt(line.substr(at + 5, comma - at - 5));
        line.replace(at, close + 1 - at, std::to_string(span));
    }
    for (std::size_t at; (at = line.find("FRAME(")) != std::string::npos;) {
        const std::size_t close = line.find(')', at);
        const std::size_t index = std::stoul(line.substr(at + 6, close - at - 6));
        const std::uint64_t frame = index < places.size() ? frameOf(places, index)
                                                          : places.back().offset + places.back().size;
        line.replace(at, close + 1 - at, std::to_string(frame));
    }
    for (std::size_t at; (at = line.find("END")) != std::string::npos;) line.replace(at, 3, std::to_string(damaged.size()));
    for (std::size_t at; (at = line.find("OUT")) != std::string::npos;) line.replace(at, 3, out);
    return line;
}

// Runs the tool with standard input read from a FIFO that another thread fills.
ToolRun runThroughFifo(const ScratchFolder& folder, const Bytes& bytes, std::vector<std::string> arguments) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string fifo = folder.file("fifo");
    ::unlink(fifo.c_str());
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) break;
            done += static_cast<std::size_t>(wrote);
        }
        ::close(fd);
    });
    for (std::string& argument : arguments) {
        if (argument == "FIFO") argument = fifo;
    }
    ToolRun run = runTool(arguments);
    writer.join();
    return run;
}

class DamagedArchive : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedArchive, CheckDumpAndRecover) {
    ScratchFolder folder;
    const std::string samplePath = folder.file("sample.zar");
    ASSERT_EQ(runTool({"sample", samplePath}).status, 0);
    const Bytes sample = readFile(samplePath);
    const auto places = objectPlaces(sample);
    const Bytes damaged = GetParam().damage(sample, places);
    const std::string path = folder.file("damaged.zar");
    writeFile(path, damaged);
    const std::string found = diagnosis(damaged);
    ASSERT_NE(found.find(std::string("(") + GetParam().serviceName + ")"), std::string::npos) << found;

    // A file and a stream of the same bytes show the same lines: every
    // object before the damage, then for JSON a line that says the dump
    // failed. The problem a file is refused with is the diagnosis's; a stream
    // tells the same problem at the same place, once it reaches it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"check"}, {"dump"}, {"dump", "--json"}}) {
        std::vector<std::string> file = arguments;
        file.push_back(path);
        std::vector<std::string> stream = arguments;
        stream.push_back("-");
        const ToolRun fromFile = runTool(file);
        const ToolRun fromStream = runToolWithInput(path, stream);
        EXPECT_EQ(fromFile.status, 1) << arguments.back();
        EXPECT_EQ(fromStream.status, 1) << arguments.back();
        EXPECT_EQ(fromFile.err, "zelarmt: " + path + ": " + found + "\n") << arguments.back();
        EXPECT_EQ(fromStream.err, "zelarmt: standard input: " + found + "\n") << arguments.back();
        EXPECT_EQ(fromFile.out, fromStream.out) << arguments.back();
        if (arguments.size() == 2) {
            EXPECT_TRUE(fromFile.out.ends_with("{\"error\":\"" + found + "\"}\n")) << fromFile.out;
        } else if (arguments[0] == "check") {
            EXPECT_EQ(fromFile.out, "");
        }
    }
    const ToolRun fifo = runThroughFifo(folder, damaged, {"check", "FIFO"});
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(fifo.err, "zelarmt: " + folder.file("fifo") + ": " + found + "\n");

    const std::string out = folder.file("recovered.zar");
    const ToolRun recover = runTool({"recover", path, out});
    EXPECT_EQ(recover.status, GetParam().recoverStatus) << recover.err;
    EXPECT_EQ(recover.out, "");
    std::string expected;
    for (const std::string& line : GetParam().recoverLines) {
        expected += "zelarmt: " + path + ": " + filledIn(line, damaged, places, out) + "\n";
    }
    EXPECT_EQ(recover.err, expected);
    if (GetParam().recoverStatus == 2) {
        EXPECT_FALSE(fileExists(out));
        return;
    }
    const std::vector<Bytes> original = objectsOf(sample);
    std::vector<Bytes> kept;
    for (const std::size_t index : GetParam().kept) kept.push_back(original.at(index));
    EXPECT_TRUE(readFile(out) == archiveOf(kept));
    EXPECT_EQ(runTool({"check", "--quiet", out}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedArchive, ::testing::ValuesIn(damagedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// An object larger than the window through which the archive service reads
// a file (1 MiB) is checked in pieces; a byte changed in its second
// mebibyte is found by check like any other. The object holds bare bytes.
TEST(DamagedArchiveLarge, AChangedByteInAnObjectPastTheReadWindowIsReported) {
    ScratchFolder folder;
    Bytes damaged = archiveOf({Bytes{1, 2, 3}, Bytes((2 << 20) + 5, 0)});
    constexpr std::uint64_t largeFrame = 24 + 12 + 3;
    damaged[largeFrame + frameHeaderSize + (3 << 19)] ^= 0x10;
    const std::string path = folder.file("damaged.zar");
    writeFile(path, damaged);
    const ToolRun run = runTool({"check", path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "zelarmt: " + path + ": object 1, byte " + std::to_string(largeFrame) + ": " +
                           zelarmt_resultText(carcaResultChecksumMismatch) + " (carcaResultChecksumMismatch)\n");
}

TEST(SoundArchive, RecoversToTheSameBytesAndSaysNothing) {
    ScratchFolder folder;
    const std::string sample = folder.file("sample.zar");
    ASSERT_EQ(runTool({"sample", "--repeat", "3", sample}).status, 0);
    const ToolRun recover = runTool({"recover", sample, folder.file("copy.zar")});
    EXPECT_EQ(recover.status, 0);
    EXPECT_EQ(recover.out + recover.err, "");
    EXPECT_TRUE(readFile(folder.file("copy.zar")) == readFile(sample));
    const ToolRun stream = runToolWithInput(sample, {"check", "-"});
    EXPECT_EQ(stream.status, 0);
    const std::string count = std::to_string(3 * ZELARMT_TYPE_COUNT);  // three rounds of one object per type
    EXPECT_EQ(stream.out, "standard input: sound: " + count + " objects, " + count + " records\n");
    const ToolRun fifo = runThroughFifo(folder, readFile(sample), {"dump", "--json", "FIFO"});
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(fifo.out, runTool({"dump", "--json", sample}).out);
}

// ---- one verdict however the archive is read ------------------------------------
// check reads a regular file once, a stream the same way, and walks the
// records on one thread or many: the verdict, the message and the exit status
// are the same every way. The one difference is by design: a regular file
// whose frames are damaged is reported as its diagnosis (where the opening of
// the whole file would refuse it), even after a refused record, while a
// stream is reported at its first problem in file order.

struct ReadingCase {
    const char* name;
    // The archive, made from the objects of a sample of one object per type
    // or of `largeRounds` of them (more than two megabytes: several runs for
    // the threads).
    bool large;
    std::function<Bytes(std::vector<Bytes> objects)> make;
    long fileObject;    // the object the message of a regular file names; -1: sound
    long streamObject;  // the same, read as a stream
    std::uint32_t bareObjects = 0;
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

// The rounds of the large sample (`sample --repeat`), and its objects.
constexpr long largeRounds = 1500;
constexpr long largeObjects = largeRounds * ZELARMT_TYPE_COUNT;

// Appends bytes that form no record after an object's last record.
std::vector<Bytes> refusedAt(std::vector<Bytes> objects, std::initializer_list<std::size_t> indices) {
    for (const std::size_t index : indices) objects.at(index) = objects.at(index) + Bytes{1, 2, 3};
    return objects;
}

// The archive with one byte of object `index`'s bytes changed.
Bytes damagedFrame(Bytes archive, std::size_t index) {
    archive.at(objectPlaces(archive).at(index).offset + 1) ^= 0x10;
    return archive;
}

constexpr std::size_t largeAt = 5000;
std::vector<Bytes> withLargeBareObject(std::vector<Bytes> objects) {
    objects.insert(objects.begin() + largeAt, Bytes(std::size_t{3} << 19, 0));
    return objects;
}

std::vector<ReadingCase> readingCases() {
    return {
        {"sound", false, [](auto objects) { return archiveOf(objects); }, -1, -1},
        {"sound_and_large", true, [](auto objects) { return archiveOf(objects); }, -1, -1},
        {"a_large_object_of_bare_fields_among_records", true,
         [](auto objects) { return archiveOf(withLargeBareObject(objects)); }, -1, -1, 1},
        {"refused_records_early_and_late", true,
         [](auto objects) { return archiveOf(refusedAt(objects, {100, 20000})); }, 100, 100},
        {"a_refused_record_in_the_last_run", true,
         [](auto objects) { return archiveOf(refusedAt(objects, {20000})); }, 20000, 20000},
        {"a_refused_record_after_a_large_object", true,
         [](auto objects) { return archiveOf(refusedAt(withLargeBareObject(objects), {largeAt + 1, 20000})); },
         largeAt + 1, largeAt + 1},
        {"a_refused_record_then_a_damaged_frame", true,
         [](auto objects) { return damagedFrame(archiveOf(refusedAt(objects, {300})), 15000); }, 15000, 300},
        {"a_damaged_frame", false, [](auto objects) { return damagedFrame(archiveOf(objects), 3); }, 3, 3},
        {"a_damaged_frame_then_a_refused_record", true,
         [](auto objects) { return damagedFrame(archiveOf(refusedAt(objects, {15000})), 300); }, 300, 300},
        // Object 2319 is the last that the first run (256 KiB of frames) holds:
        // on eight threads the refused record at the next run's start is found
        // first, and the damaged frame before it must still win.
        {"a_damaged_frame_ending_a_run_then_a_refused_record_starting_the_next", true,
         [](auto objects) { return damagedFrame(archiveOf(refusedAt(objects, {2320})), 2319); }, 2319, 2319},
        {"a_damaged_frame_in_the_last_run", true, [](auto objects) { return damagedFrame(archiveOf(objects), 20990); },
         20990, 20990},
        {"bytes_after_the_last_object", true, [](auto objects) { return archiveOf(objects) + Bytes{1, 2, 3}; },
         largeObjects, largeObjects},
        {"cut_short", true,
         [](auto objects) {
             Bytes archive = archiveOf(objects);
             archive.resize(objectPlaces(archive).at(18000).offset + 3);
             return archive;
         },
         18000, 18000},
    };
}

class ReadEveryWay : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ReadEveryWay, CheckGivesOneVerdictFromAFileARedirectAndAPipeOnOneThreadOrEight) {
    const ReadingCase& row = GetParam();
    ScratchFolder folder;
    const std::string samplePath = folder.file("sample.zar");
    ASSERT_EQ(runTool({"sample", "--repeat", row.large ? std::to_string(largeRounds) : "1", samplePath}).status, 0);
    const std::vector<Bytes> objects = objectsOf(readFile(samplePath));
    const Bytes archive = row.make(objects);
    const std::string path = folder.file("archive.zar");
    writeFile(path, archive);

    // What a run said, its input's name made NAME.
    auto said = [](ToolRun run, const std::string& name) {
        for (std::string* text : {&run.out, &run.err}) {
            for (std::size_t at; (at = text->find(name + ":")) != std::string::npos;) text->replace(at, name.size(), "NAME");
        }
        return std::to_string(run.status) + "|" + run.out + "|" + run.err;
    };
    auto expected = [&](long object) {
        if (object < 0) {
            const std::size_t count = objectPlaces(archive).size();
            std::string line = "NAME: sound: " + std::to_string(count) + " objects, " +
                               std::to_string(count - row.bareObjects) + " records";
            if (row.bareObjects > 0) line += ", 1 object of bare fields";
            return "0|" + line + "\n|";
        }
        return std::string("1||");
    };
    std::vector<std::string> oneThread;
    for (const char* jobs : {"1", "8"}) {
        const std::string file = said(runTool({"check", "-j", jobs, path}), path);
        const std::string redirected = said(runToolWithInput(path, {"check", "-j", jobs, "-"}), "standard input");
        const std::string piped = said(runThroughFifo(folder, archive, {"check", "-j", jobs, "FIFO"}), folder.file("fifo"));
        for (const auto& [how, text, object] : {std::tuple{"file", file, row.fileObject},
                                                 std::tuple{"redirected", redirected, row.streamObject},
                                                 std::tuple{"piped", piped, row.streamObject}}) {
            EXPECT_EQ(text.substr(0, expected(object).size()), expected(object)) << how << " -j " << jobs;
            if (object >= 0) {
                EXPECT_NE(text.find("zelarmt: NAME: object " + std::to_string(object) + ", byte "), std::string::npos)
                    << how << " -j " << jobs << ": " << text;
            }
        }
        EXPECT_EQ(redirected, piped) << "-j " << jobs;
        if (row.fileObject == row.streamObject) {
            EXPECT_EQ(file, redirected) << "-j " << jobs;
        }
        // One thread and eight say the same.
        const std::vector<std::string> saidNow{file, redirected, piped};
        if (oneThread.empty()) {
            oneThread = saidNow;
        } else {
            EXPECT_EQ(saidNow, oneThread);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Check, ReadEveryWay, ::testing::ValuesIn(readingCases()),
                         [](const auto& info) { return std::string(info.param.name); });


// Standard input is read whole into a temporary file first, and OUT "-" is
// standard output: no file named "-" is made. An archive that ends in an
// empty object, whose frame header ends at the file's end, is kept whole.
TEST(RecoverStandardStreams, ASoundArchiveEndingInAnEmptyObjectComesBackAsItWas) {
    ScratchFolder folder;
    const std::string path = folder.file("ends-empty.zar");
    const Bytes sound = archiveOf({Bytes{1, 2, 3}, Bytes(40, 7), Bytes{}});
    writeFile(path, sound);
    const ToolRun through = runToolWithInput(path, {"recover", "-", "-"});
    EXPECT_EQ(through.status, 0) << through.err;
    EXPECT_EQ(through.err, "");
    EXPECT_TRUE(Bytes(through.out.begin(), through.out.end()) == sound);
    EXPECT_FALSE(fileExists("-"));

    Bytes damaged = sound;
    damaged[24 + 12 + 1] ^= 0x01;  // in the first object's bytes
    writeFile(path, damaged);
    const std::string out = folder.file("out.zar");
    const ToolRun recover = runToolWithInput(path, {"recover", "-", out});
    EXPECT_EQ(recover.status, 1);
    EXPECT_EQ(recover.err,
              "zelarmt: standard input: object 0 lost: bytes 24 to 39\n"
              "zelarmt: standard input: 2 objects recovered into " + out + ", 1 object lost, 15 bytes not kept\n");
    EXPECT_TRUE(readFile(out) == archiveOf({Bytes(40, 7), Bytes{}}));
}

// Object 1 holds another archive's frames of objects 1 and 2 (without its
// header), and its own length is damaged: those frames hold for indices the
// scan could give them, but the header's count with the frames to the file's
// end refutes them. They are not kept, and the report says so.
TEST(RecoverSetAside, AFrameTheStructureRefutesIsToldAndNotKept) {
    ScratchFolder folder;
    const Bytes foreign = archiveOf({Bytes(10, 8), Bytes(20, 9), Bytes(15, 10)});
    const Bytes inner(foreign.begin() + 24 + 12 + 10, foreign.end());  // its frames 1 and 2
    std::vector<Bytes> objects = {Bytes(40, 1), inner, Bytes(60, 3), Bytes(70, 4), Bytes(55, 5), Bytes(80, 6)};
    Bytes damaged = archiveOf(objects);
    const std::size_t frame1 = 24 + 12 + 40;
    damaged[frame1] ^= 0x01;
    const std::string path = folder.file("nested.zar");
    writeFile(path, damaged);
    const std::string out = folder.file("out.zar");
    const ToolRun recover = runTool({"recover", path, out});
    EXPECT_EQ(recover.status, 1);
    const std::size_t frame2 = frame1 + 12 + inner.size();
    EXPECT_EQ(recover.err,
              "zelarmt: " + path + ": object 1 lost: bytes " + std::to_string(frame1) + " to " +
                  std::to_string(frame2) + "\n" + "zelarmt: " + path + ": the frame at byte " +
                  std::to_string(frame1 + 12) +
                  " holds as object 1, but the header's count and the frames from it to the file's end do not "
                  "confirm it: set aside, not kept\n" +
                  "zelarmt: " + path + ": 5 objects recovered into " + out + ", 1 object lost, " +
                  std::to_string(frame2 - frame1) + " bytes not kept\n");
    objects.erase(objects.begin() + 1);
    EXPECT_TRUE(readFile(out) == archiveOf(objects));
}

// Endless and non-archive inputs stop at the header.
TEST(EndlessInput, DevZeroIsNoArchiveAfterItsHeader) {
    const std::string notAnArchive =
        "zelarmt: /dev/zero: object 0, byte 0: the bytes do not start with the archive magic number "
        "(carcaResultNotAnArchive)\n";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"check", "/dev/zero"}, {"dump", "/dev/zero"}, {"dump", "--json", "/dev/zero"}}) {
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 1) << arguments[0];
        EXPECT_EQ(run.out, arguments.size() == 3 ? "{\"error\":\"object 0, byte 0: the bytes do not start with the "
                                                   "archive magic number (carcaResultNotAnArchive)\"}\n"
                                                 : "");
        EXPECT_EQ(run.err, notAnArchive);
    }
    const ToolRun recover = runTool({"recover", "/dev/zero", "out.zar"});
    EXPECT_EQ(recover.status, 2);
    EXPECT_EQ(recover.err,
              "zelarmt: /dev/zero: the path names a folder, FIFO, device or socket, not a regular file "
              "(carcaResultNotRegularFile)\n");
}

TEST(RecoverOutput, IsNeverTheDamagedFileItself) {
    ScratchFolder folder;
    const std::string sample = folder.file("sample.zar");
    ASSERT_EQ(runTool({"sample", sample}).status, 0);
    const Bytes before = readFile(sample);
    const ToolRun recover = runTool({"recover", sample, sample});
    EXPECT_EQ(recover.status, 2);
    EXPECT_EQ(recover.err, "zelarmt: " + sample + ": is " + sample +
                               " itself; write what is recovered to another file\n");
    EXPECT_TRUE(readFile(sample) == before);
}

}  // namespace
}  // namespace tool_test
