// Helpers for the tests of the zelarmt tool: running it and collecting what
// it printed, a scratch folder, files as bytes, and archives made through the
// library and the archive service's public calls, so that a test can build
// the exact records (sound or not) it needs.
#ifndef ZELARMT_TESTS_SUPPORT_TOOL_HPP
#define ZELARMT_TESTS_SUPPORT_TOOL_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.hpp"
#include "support/scratch_folder.hpp"
#include "zelarmt.hpp"

namespace tool_test {

using test_support::Bytes;
using test_support::ScratchFolder;

struct ToolRun {
    int status = -1;  // the exit status; 128 + the signal when one ended it
    std::string out;
    std::string err;
};

// Runs the tool with these arguments, standard input from /dev/null, and
// `environment` ("NAME=value") added to the test's own. When
// ZELARMT_TOOL_WRAPPER is set, its words go before the tool ("valgrind
// --error-exitcode=99 --leak-check=full" runs every case under valgrind).
ToolRun runTool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
// The same with standard input read from the file at `inputPath`.
ToolRun runToolWithInput(const std::string& inputPath, const std::vector<std::string>& arguments);
// The same with standard output going into the file at `outputPath`.
ToolRun runToolInto(const std::string& outputPath, const std::vector<std::string>& arguments);
// The same with standard error (or standard output) on a pseudo-terminal:
// `err` (or `out`) is what the terminal received.
enum class Terminal { onStandardError, onStandardOutput };
ToolRun runToolOnTerminal(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                          Terminal where = Terminal::onStandardError);

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);
std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);

// ---- archives ------------------------------------------------------------------

// The bytes an object save holds.
Bytes bytesOf(const carca_archiveObjectSave& object);
// The bytes of one record of `value`, as the type's nested save writes it.
template <class T>
Bytes recordOf(const T& value) {
    zelarmt::ObjectSave object;
    zelarmt::save(object, value);
    return bytesOf(object.get());
}

// A record as the library writes one, but with any version, tag and payload
// bytes, its length bytes set to `length` (by default the true length).
Bytes rawRecord(c_Int32 version, c_Int32 tag, const Bytes& payload, std::int64_t length = -1);
// The record with bytes 4 to 7 set to `length`.
Bytes withLength(Bytes record, std::uint32_t length);
// The payload bytes that the archive service writes for these values.
Bytes bareDoubles(const std::vector<double>& values);
Bytes int32s(const std::vector<c_Int32>& values);
Bytes byte(c_UInt8 value);
Bytes operator+(Bytes a, const Bytes& b);

// An archive file holding these archive objects, in the documented format
// (support/archive_format.hpp), as the archive service writes it.
Bytes archiveOf(const std::vector<Bytes>& objects);

// Writes archiveOf(objects) into the folder as `name`; gives its path.
std::string writeArchive(const ScratchFolder& folder, const std::string& name, const std::vector<Bytes>& objects);

// Where each archive object's bytes start in the file, and how many there are.
struct ObjectPlace {
    std::uint64_t offset;
    std::uint64_t size;
};
std::vector<ObjectPlace> objectPlaces(const Bytes& archive);

std::uint64_t bitsOf(double value);
double fromBits(std::uint64_t bits);

}  // namespace tool_test

#endif
