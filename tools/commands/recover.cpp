// zelarmt recover: what is sound in a damaged archive, written to a new one.
//
// The archive service's recovery scanner hands out every intact object of
// DAMAGED, in file order, each with what was lost before it; the objects go, one at a time and
// without a copy of their own, into a save bound to OUT, which puts the new
// archive there whole at the end or not at all. What was lost is
// told on standard error, each span with the indices of the objects it held
// and its bytes.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/command.hpp"
#include "core/files.hpp"
#include "core/progress.hpp"
#include "core/walk.hpp"

namespace zelarmt_tool {

namespace {

// Owns a recovery of the archive service.
struct RecoveryRelease {
    void operator()(carca_archiveRecovery* recovery) const noexcept { carca_archiveRecovery_destroy(recovery); }
};
using Recovery = std::unique_ptr<carca_archiveRecovery, RecoveryRelease>;

std::string bytesText(std::uint64_t start, std::uint64_t end) {
    return "bytes " + std::to_string(start) + " to " + std::to_string(end);
}

// Tells one lost span: `found` is the sound object after it, or the end
// (`atEnd`: after the last sound object).
// Returns whether anything was lost.
bool tellLoss(const std::string& name, const carca_recoveredObject& found, bool atEnd) {
    const bool bytesLost = found.lostEnd > found.lostStart;
    if (found.lostObjects == 0 && !bytesLost) return false;
    const std::string bytes = bytesText(found.lostStart, found.lostEnd);
    if (found.lostObjects > 0) {
        const std::uint32_t first = found.objectIndex - found.lostObjects;
        const std::uint32_t last = found.objectIndex - 1;
        const std::string objects = first == last ? "object " + std::to_string(first)
                                                  : "objects " + std::to_string(first) + " to " + std::to_string(last);
        tell(name + ": " + objects + " lost: " + (bytesLost ? bytes : "no bytes of " + std::string(first == last ? "it" : "them") + " are left"));
    } else {
        tell(name + ": " + bytes + " lost" + (atEnd ? ", after the last object" : ", holding no whole object"));
    }
    return true;
}

// Tells the reading of the span just told that the scan set aside, if any:
// a frame that holds for an index, where the header's count and the frames
// to the file's end say otherwise. Returns whether there was one.
bool tellSetAside(const std::string& name, const carca_archiveRecovery* recovery) {
    std::uint64_t offset = 0;
    std::uint32_t index = 0;
    if (carca_archiveRecovery_setAside(recovery, &offset, &index) != 1) return false;
    tell(name + ": the frame at byte " + std::to_string(offset) + " holds as object " + std::to_string(index) +
         ", but the header's count and the frames from it to the file's end do not confirm it: set aside, not kept");
    return true;
}

// Refuses an OUT that is DAMAGED itself: the damaged file is kept.
void refuseSameFile(const std::string& damaged, const std::string& out) {
    struct stat in {};
    struct stat to {};
    if (::stat(damaged.c_str(), &in) == 0 && ::stat(out.c_str(), &to) == 0 && in.st_dev == to.st_dev &&
        in.st_ino == to.st_ino) {
        throw Failure(exitUsage, out + ": is " + damaged + " itself; write what is recovered to another file");
    }
}

constexpr char standardStream[] = "-";

// A folder of its own for the copy of standard input, removed with what it
// holds.
class TemporaryFolder {
public:
    TemporaryFolder() : path_(makeTemporaryFolder("standard input: no folder for a copy of it")) {}
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        for (const std::string& file : files_) ::unlink(file.c_str());
        ::rmdir(path_.c_str());
    }
    // A path in the folder, removed with it.
    std::string file(const std::string& name) {
        files_.push_back(path_ + "/" + name);
        return files_.back();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// Copies everything from `from` to `to`; false with errno set when a read or
// a write failed (*readFailed tells which).
bool copyAll(int from, int to, bool* readFailed) {
    std::vector<char> buffer(std::size_t{1} << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            *readFailed = got < 0;
            return got == 0;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t wrote = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) {
                *readFailed = false;
                return false;
            }
            done += wrote;
        }
    }
}

// Standard input into a file of the temporary folder: recovery needs to read
// the archive where it likes.
std::string spoolStandardInput(TemporaryFolder& folder) {
    const std::string path = folder.file("damaged");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw systemFailure(path, errno);
    bool readFailed = false;
    const bool copied = copyAll(STDIN_FILENO, fd, &readFailed);
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!copied) throw systemFailure(readFailed ? "standard input" : path, error);
    if (!closed) throw systemFailure(path, errno);
    return path;
}

int recover(const std::string& damagedPath, const std::string& outPath, bool force) {
    const bool fromStandardInput = damagedPath == standardStream;
    const bool toStandardOutput = outPath == standardStream;
    const std::string damaged = fromStandardInput ? "standard input" : damagedPath;
    if (!fromStandardInput && !toStandardOutput) refuseSameFile(damagedPath, outPath);
    // OUT through the tool's one archive output: replaced whole or left as it
    // was, standard output and devices through a file of its own, a terminal
    // refused; all before anything is read.
    ArchiveOutput output(outPath, force);
    const std::string& out = output.name();
    std::unique_ptr<TemporaryFolder> folder;
    if (fromStandardInput) folder = std::make_unique<TemporaryFolder>();
    const std::string readPath = fromStandardInput ? spoolStandardInput(*folder) : damagedPath;

    carca_archiveRecovery* opened = nullptr;
    const c_Int32 result = carca_archiveRecovery_openFile(readPath.c_str(), &opened);
    if (result < 0) throw archiveFailure(damaged, result);
    const Recovery recovery(opened);
    std::uint32_t headerCount = 0;
    const bool headerSound = carca_archiveRecovery_header(recovery.get(), &headerCount) == 1;
    // Without the header's count, objects lost at the end cannot be counted.
    if (!headerSound) tell(damaged + ": the archive header is damaged: the object count it held is lost");

    struct stat status {};
    const std::uint64_t size = ::stat(readPath.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    Progress progress("recover " + damaged, size);
    zelarmt::ObjectLoad taken;
    carca_archiveObjectLoad& object = taken.get();
    std::uint32_t kept = 0;
    std::uint64_t lostObjects = 0;
    std::uint64_t lostBytes = 0;
    bool lost = false;
    std::uint32_t frames = 0;  // the indices the frames reach: one past the last object found, or lost
    for (;;) {
        releaseBlock(object);
        carca_recoveredObject found{};
        const c_Int32 next = carca_archiveRecovery_next(recovery.get(), &object, &found);
        if (next == carcaResultNoMoreObjects) {
            lost = tellLoss(damaged, found, kept > 0) || lost;
            lost = tellSetAside(damaged, recovery.get()) || lost;
            lostObjects += found.lostObjects;
            lostBytes += found.lostEnd - found.lostStart;
            frames = found.objectIndex;
            break;
        }
        if (next < 0) throw resourceFailure(damaged, next);
        lost = tellLoss(damaged, found, false) || lost;
        lost = tellSetAside(damaged, recovery.get()) || lost;
        lostObjects += found.lostObjects;
        lostBytes += found.lostEnd - found.lostStart;
        // The object's bytes, as the scan handed them out, written to OUT at
        // once: no second copy of the object is made.
        const c_Int32 appended = carca_archiveSave_appendBytes(output.archive(), object.bytes, object.size);
        if (appended < 0) throw archiveFailure(out, appended);
        ++kept;
        progress.update(found.frameOffset);
    }
    // A sound header whose count is not the frames' (too low: a bound save
    // never committed counts 0) is damage too: OUT, with its own count,
    // cannot hold the same bytes.
    if (headerSound && headerCount < frames) {
        tell(damaged + ": the archive header counts " + std::to_string(headerCount) +
             (headerCount == 1 ? " object" : " objects") + ", but its frames hold " + std::to_string(frames));
        lost = true;
    }
    lost = lost || !headerSound;
    if (kept == 0 && lost) {
        // The save is dropped uncommitted: OUT stays as it was.
        tell(damaged + ": no sound object was found; " + out + " is not written");
        return exitUsage;
    }
    output.commit();
    std::string summary = damaged + ": " + std::to_string(kept) + (kept == 1 ? " object" : " objects") +
                          " recovered into " + out;
    if (lostObjects > 0) summary += ", " + std::to_string(lostObjects) + (lostObjects == 1 ? " object" : " objects") + " lost";
    if (lostBytes > 0) summary += ", " + std::to_string(lostBytes) + (lostBytes == 1 ? " byte" : " bytes") + " not kept";
    if (lost) tell(summary);
    return lost ? exitProblem : exitSound;
}

struct RecoverLine {
    std::string damaged;
    std::string out;
    bool force = false;
};

Action define(CLI::App& parser) {
    auto line = std::make_shared<RecoverLine>();
    parser.add_option("DAMAGED", line->damaged, "Damaged archive to read (a regular file, or - for standard input)")
        ->required();
    parser.add_option("OUT", line->out,
                      "Archive to write what is sound to: a regular file, replaced whole or left as it was, a "
                      "new path, or - for standard output")
        ->required();
    addFlag(parser, "--force", line->force, "Write the archive to standard output even when it is a terminal");
    return [line] { return recover(line->damaged, line->out, line->force); };
}

constexpr Example examples[] = {
    {"zelarmt recover damaged.zar saved.zar",
     "Writes every sound object of damaged.zar to saved.zar, and tells on standard error, for example "
     "'zelarmt: damaged.zar: object 3 lost: bytes 168 to 273', what was lost."},
};

}  // namespace

extern const Command recoverCommand{
    "recover", "Write every sound object of a damaged archive to a new archive",
    "Reads DAMAGED (a regular file, or - for standard input, which is first copied to a temporary file) and "
    "writes to OUT, in order and with their indices, every archive object whose frame and bytes are intact, "
    "wherever they now lie: after damage it looks for frames that chain to one another, so that one bad byte "
    "costs one object, whatever the damage. A damaged or missing header, a wrong object count, a file cut short, "
    "bytes inserted or deleted and bytes after the last object are all read past; another archive's bytes "
    "inside DAMAGED or after it are not taken for its objects. OUT is written whole at the end or not at all, "
    "one object at a time, so that memory does not grow with the archive; it may not be DAMAGED itself, and - "
    "is standard output (the archive is made in a temporary file, then copied there).\n\n"
    "Each loss is told on standard error: the objects lost, by their index in DAMAGED, and the bytes they held "
    "('objects 3 to 4 lost: bytes 400 to 900'), or bytes that held no whole object, a frame there that holds for "
    "an index but that the header's count and the frames to the file's end do not confirm (set aside, not kept), "
    "then the totals. The exit "
    "status is 0 only when OUT holds exactly the archive that DAMAGED was, 1 when something was lost (a header "
    "whose count is not its frames' included), and 2 when DAMAGED cannot be read or no sound object was found in "
    "it (OUT is then not written).",
    examples, define};

}  // namespace zelarmt_tool
