/*
 * Starts the tool as a child process, gathers its exit status and output into a ToolRun, and
 * builds or inspects the files and archive bytes that tests feed it. The four run functions share
 * one path: they open descriptors, hand them to spawnTool, wait with waitFor and collect the text
 * with readAll; the terminal variant has to read while the tool is still running. The archive half
 * drives the C archive calls through a small owning wrapper and copies the result out as Bytes.
 * Failed system and archive calls mostly surface as std::runtime_error, so a broken setup ends the
 * test instead of looking like tool output.
 */
#include "support/tool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/archive_format.hpp"

extern char** environ;

namespace tool_test {

namespace {

// Rewinds first because the child wrote through a duplicate of this descriptor, which shares its
// file offset: after the run the offset stands at the end of the output. A read error other than
// EINTR ends the text like end of file does.
std::string readAll(int fd) {
    std::string text;
    char buffer[65536];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Starts the tool with the given descriptors for its standard output and
// error.
pid_t spawnTool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, int outFd,
                int errFd, const std::string& inputPath = "/dev/null") {
    // ZELARMT_TOOL_WRAPPER runs the tool under another program, valgrind
    // say: its words go before the tool's path.
    std::vector<std::string> argvStrings;
    if (const char* wrapper = std::getenv("ZELARMT_TOOL_WRAPPER")) {
        // Splits on whitespace only; quotes have no meaning, so a wrapper argument cannot contain
        // a space.
        std::istringstream words(wrapper);
        for (std::string word; words >> word;) argvStrings.push_back(word);
    }
    argvStrings.emplace_back(ZELARMT_TOOL_PATH);
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into argvStrings, so the vector must be complete by now: a later
    // push_back could move the strings and leave them dangling. The same holds for envStrings and
    // envp below.
    for (std::string& argument : argvStrings) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** entry = environ; *entry != nullptr; ++entry) envStrings.emplace_back(*entry);
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order added. The copies made by dup2 lack the
    // close-on-exec flag, so 1 and 2 stay open in the tool while the O_CLOEXEC originals vanish at
    // exec.
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    pid_t pid = -1;
    // The `p` form searches PATH, which lets a wrapper be given by bare name. The error comes back
    // as the return value, not in errno.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error(std::string("cannot start the tool: ") + std::strerror(spawned));
    return pid;
}

// Folds both ways of ending into one number, as shells do: exit code 3 gives 3, death by SIGKILL
// (9) gives 137.
int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Closes its descriptor on scope exit, also when an exception is thrown. A value of -1 means
// nothing to close. Don't copy one: both copies would close the same number.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

// Output goes to memory files rather than pipes, so the tool cannot block on a full pipe and it is
// enough to read both after it has ended.
ToolRun runTool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    Fd out{memfd_create("tool-out", MFD_CLOEXEC)};
    Fd err{memfd_create("tool-err", MFD_CLOEXEC)};
    if (out.fd < 0 || err.fd < 0) throw std::runtime_error("memfd_create failed");
    ToolRun run;
    run.status = waitFor(spawnTool(arguments, environment, out.fd, err.fd));
    run.out = readAll(out.fd);
    run.err = readAll(err.fd);
    return run;
}

ToolRun runToolWithInput(const std::string& inputPath, const std::vector<std::string>& arguments) {
    Fd out{memfd_create("tool-out", MFD_CLOEXEC)};
    Fd err{memfd_create("tool-err", MFD_CLOEXEC)};
    if (out.fd < 0 || err.fd < 0) throw std::runtime_error("memfd_create failed");
    ToolRun run;
    run.status = waitFor(spawnTool(arguments, {}, out.fd, err.fd, inputPath));
    run.out = readAll(out.fd);
    run.err = readAll(err.fd);
    return run;
}

// Opens without O_CREAT or O_TRUNC, so the path must already exist, and old bytes past what the
// tool writes remain. `out` stays empty in the result.
ToolRun runToolInto(const std::string& outputPath, const std::vector<std::string>& arguments) {
    Fd out{open(outputPath.c_str(), O_WRONLY | O_CLOEXEC)};
    Fd err{memfd_create("tool-err", MFD_CLOEXEC)};
    if (out.fd < 0 || err.fd < 0) throw std::runtime_error("cannot open " + outputPath);
    ToolRun run;
    run.status = waitFor(spawnTool(arguments, {}, out.fd, err.fd));
    run.err = readAll(err.fd);
    return run;
}

ToolRun runToolOnTerminal(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                          Terminal where) {
    // O_NOCTTY, here and below, keeps the pseudo-terminal from becoming the test process's
    // controlling terminal.
    Fd master{posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)};
    if (master.fd < 0 || grantpt(master.fd) != 0 || unlockpt(master.fd) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const char* name = ptsname(master.fd);
    if (name == nullptr) throw std::runtime_error("no pseudo-terminal name");
    Fd terminal{open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)};
    Fd other{memfd_create("tool-other", MFD_CLOEXEC)};
    if (terminal.fd < 0 || other.fd < 0) throw std::runtime_error("cannot open the pseudo-terminal");
    const bool onError = where == Terminal::onStandardError;
    const pid_t pid = spawnTool(arguments, environment, onError ? other.fd : terminal.fd, onError ? terminal.fd : other.fd);
    // The tool now has its own copy. While this one stayed open, the master would never report
    // that the last user of the terminal had gone, and the loop below would only end by its
    // timeout. Setting -1 prevents a second close by the destructor.
    close(terminal.fd);
    terminal.fd = -1;
    ToolRun run;
    // Read until the tool has closed its end, so that it never blocks on a
    // full terminal.
    char buffer[4096];
    for (;;) {
        pollfd poller{master.fd, POLLIN, 0};
        // The 30 seconds limit one silent stretch, not the whole run: each chunk received starts
        // the wait anew.
        if (poll(&poller, 1, 30000) <= 0) break;
        const ssize_t got = read(master.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // On Linux, reading the master fails with EIO once the terminal side is closed, so an
        // error here is the normal end.
        if (got <= 0) break;
        (onError ? run.err : run.out).append(buffer, static_cast<std::size_t>(got));
    }
    run.status = waitFor(pid);
    (onError ? run.out : run.err) = readAll(other.fd);
    return run;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readText(const std::string& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeText(const std::string& path, const std::string& text) { writeFile(path, Bytes(text.begin(), text.end())); }

// Follows symbolic links, so a link whose target is missing counts as absent.
bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// ---- archives ------------------------------------------------------------------

namespace {

// Owns one C save object from construct to destruct. Copying is deleted because two destructs
// would act on the same buffer. `object` is public so that the C calls can take its address.
class ObjectSave {
public:
    ObjectSave() { EXPECT_GE(carca_archiveObjectSave_construct(&object), 0); }
    ObjectSave(const ObjectSave&) = delete;
    ObjectSave& operator=(const ObjectSave&) = delete;
    ~ObjectSave() { carca_archiveObjectSave_destruct(&object); }
    Bytes bytes() const {
        if (object.vector.size <= 0) return {};
        return Bytes(object.vector.begin, object.vector.begin + object.vector.size);
    }
    // ASSERT_GE returns from this function on failure, so the test is marked failed and the bytes
    // stay unchanged, but the caller carries on. The size is raised only after the space is
    // reserved and filled.
    void append(const Bytes& bytes) {
        const c_Int32 size = object.vector.size;
        ASSERT_GE(cstd_vector8_reserve(&object.vector, static_cast<std::int64_t>(size) + bytes.size()), 0);
        if (!bytes.empty()) std::memcpy(object.vector.begin + size, bytes.data(), bytes.size());
        object.vector.size = size + static_cast<c_Int32>(bytes.size());
    }
    carca_archiveObjectSave object{};
};

// Negative results are errors; zero and positive ones pass.
void checked(c_Int32 result, const char* what) {
    if (result < 0) throw std::runtime_error(std::string(what) + " failed with " + std::to_string(result));
}

}  // namespace

Bytes bytesOf(const carca_archiveObjectSave& object) {
    if (object.vector.size <= 0) return {};
    return Bytes(object.vector.begin, object.vector.begin + object.vector.size);
}

// A negative `length` selects the record's real size, preamble included; any other value is
// written as given, even if it disagrees with the payload.
Bytes rawRecord(c_Int32 version, c_Int32 tag, const Bytes& payload, std::int64_t length) {
    ObjectSave object;
    checked(carca_archiveObjectSave_writePreamble(&object.object, version, tag), "writePreamble");
    object.append(payload);
    Bytes record = object.bytes();
    return withLength(record, length < 0 ? static_cast<std::uint32_t>(record.size()) : static_cast<std::uint32_t>(length));
}

// Writes the length little-endian: 300 (0x12C) becomes 2C 01 00 00. A record shorter than 8 bytes
// makes at() throw std::out_of_range.
Bytes withLength(Bytes record, std::uint32_t length) {
    for (int i = 0; i < 4; ++i) record.at(4 + i) = static_cast<std::uint8_t>(length >> (8 * i));
    return record;
}

// Pushes the values without a preamble, so the result is payload for rawRecord, not a record. An
// empty list gives no bytes.
Bytes bareDoubles(const std::vector<double>& values) {
    ObjectSave object;
    for (double value : values) checked(carca_archiveObjectSave_pushBack_double(&object.object, &value), "pushBack_double");
    return object.bytes();
}

Bytes int32s(const std::vector<c_Int32>& values) {
    ObjectSave object;
    for (c_Int32 value : values) checked(carca_archiveObjectSave_pushBack_c_Int32(&object.object, &value), "pushBack_c_Int32");
    return object.bytes();
}

Bytes byte(c_UInt8 value) {
    ObjectSave object;
    checked(carca_archiveObjectSave_pushBack_c_UInt8(&object.object, &value), "pushBack_c_UInt8");
    return object.bytes();
}

// `a` is a copy, so x + x works too: the inserted range never lies in the vector being grown.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes archiveOf(const std::vector<Bytes>& objects) { return archive_format::file(objects); }

std::string writeArchive(const ScratchFolder& folder, const std::string& name, const std::vector<Bytes>& objects) {
    const std::string path = folder.file(name);
    writeFile(path, archiveOf(objects));
    return path;
}

std::vector<ObjectPlace> objectPlaces(const Bytes& archive) {
    carca_archiveLoad* load = nullptr;
    checked(carca_archiveLoad_openBuffer(archive.data(), archive.size(), &load), "openBuffer");
    std::vector<ObjectPlace> places;
    std::uint32_t count = 0;
    checked(carca_archiveLoad_remainingObjects(load, &count), "remainingObjects");
    for (std::uint32_t i = 0; i < count; ++i) {
        ObjectPlace place{};
        // Must come before the pop, which moves the load on to the following object.
        checked(carca_archiveLoad_nextObjectOffset(load, &place.offset), "nextObjectOffset");
        carca_archiveObjectLoad object;
        checked(carca_archiveObjectLoad_construct(&object), "construct");
        checked(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), "popFront");
        place.size = object.size;
        carca_archiveObjectLoad_destruct(&object);
        places.push_back(place);
    }
    carca_archiveLoad_destroy(load);
    return places;
}

// Lets tests compare doubles exactly where == cannot: 0.0 and -0.0 differ here (0 against
// 0x8000000000000000), and a NaN equals itself when its bits match.
std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double fromBits(std::uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace tool_test
