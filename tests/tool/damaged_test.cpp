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
#include <thread>

#include "tool_support.hpp"

namespace tool_test {
namespace {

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
    int recoverStatus;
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
         {"bytes FRAME(14) to END lost, after the last object", summaryNoneLost + ", SPAN(14,END) bytes not kept"}, 1,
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
    const std::string fifo = folder.path("fifo");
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
    const std::string samplePath = folder.path("sample.zar");
    ASSERT_EQ(runTool({"sample", samplePath}).status, 0);
    const Bytes sample = readFile(samplePath);
    const auto places = objectPlaces(sample);
    const Bytes damaged = GetParam().damage(sample, places);
    const std::string path = folder.path("damaged.zar");
    writeFile(path, damaged);
    const std::string found = diagnosis(damaged);
    ASSERT_NE(found.find(std::string("(") + GetParam().serviceName + ")"), std::string::npos) << found;

    // A file: nothing is shown before the problem, which the diagnosis places.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"check", path}, {"dump", path}, {"dump", "--json", path}}) {
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 1) << arguments[0];
        EXPECT_EQ(run.out, "") << arguments[0];
        EXPECT_EQ(run.err, "zelarmt: " + path + ": " + found + "\n") << arguments[0];
    }
    // A stream tells the same problem at the same place, once it reaches it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"check", "-"}, {"dump", "-"}, {"dump", "--json", "-"}}) {
        const ToolRun run = runToolWithInput(path, arguments);
        EXPECT_EQ(run.status, 1) << arguments[0];
        EXPECT_EQ(run.err, "zelarmt: standard input: " + found + "\n") << arguments[0];
    }
    const ToolRun fifo = runThroughFifo(folder, damaged, {"check", "FIFO"});
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(fifo.err, "zelarmt: " + folder.path("fifo") + ": " + found + "\n");

    const std::string out = folder.path("recovered.zar");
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

TEST(SoundArchive, RecoversToTheSameBytesAndSaysNothing) {
    ScratchFolder folder;
    const std::string sample = folder.path("sample.zar");
    ASSERT_EQ(runTool({"sample", "--repeat", "3", sample}).status, 0);
    const ToolRun recover = runTool({"recover", sample, folder.path("copy.zar")});
    EXPECT_EQ(recover.status, 0);
    EXPECT_EQ(recover.out + recover.err, "");
    EXPECT_TRUE(readFile(folder.path("copy.zar")) == readFile(sample));
    const ToolRun stream = runToolWithInput(sample, {"check", "-"});
    EXPECT_EQ(stream.status, 0);
    EXPECT_EQ(stream.out, "standard input: sound: 42 objects, 42 records\n");
    const ToolRun fifo = runThroughFifo(folder, readFile(sample), {"dump", "--json", "FIFO"});
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(fifo.out, runTool({"dump", "--json", sample}).out);
}

// Standard input is read whole into a temporary file first, and OUT "-" is
// standard output: no file named "-" is made. An archive that ends in an
// empty object, whose frame header ends at the file's end, is kept whole.
TEST(RecoverStandardStreams, ASoundArchiveEndingInAnEmptyObjectComesBackAsItWas) {
    ScratchFolder folder;
    const std::string path = folder.path("ends-empty.zar");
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
    const std::string out = folder.path("out.zar");
    const ToolRun recover = runToolWithInput(path, {"recover", "-", out});
    EXPECT_EQ(recover.status, 1);
    EXPECT_EQ(recover.err,
              "zelarmt: standard input: object 0 lost: bytes 24 to 39\n"
              "zelarmt: standard input: 2 objects recovered into " + out + ", 1 object lost, 15 bytes not kept\n");
    EXPECT_TRUE(readFile(out) == archiveOf({Bytes(40, 7), Bytes{}}));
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
        EXPECT_EQ(run.out, "");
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
    const std::string sample = folder.path("sample.zar");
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
