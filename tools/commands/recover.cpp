// zelarmt recover: what is sound in a damaged archive, written to a new one.
//
// The archive service's recovery scanner hands out every object of DAMAGED
// whose length and checksum hold, in file order, each with what was lost
// before it; the objects go, one at a time, into a save bound to OUT, which
// puts the new archive there whole at the end or not at all. What was lost is
// told on standard error, each span with the indices of the objects it held
// and its bytes.
#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include <memory>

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

// Refuses an OUT that is DAMAGED itself: the damaged file is kept.
void refuseSameFile(const std::string& damaged, const std::string& out) {
    struct stat in {};
    struct stat to {};
    if (::stat(damaged.c_str(), &in) == 0 && ::stat(out.c_str(), &to) == 0 && in.st_dev == to.st_dev &&
        in.st_ino == to.st_ino) {
        throw Failure(exitUsage, out + ": is " + damaged + " itself; write what is recovered to another file");
    }
}

int recover(const std::string& damaged, const std::string& out) {
    refuseSameFile(damaged, out);
    carca_archiveRecovery* opened = nullptr;
    const c_Int32 result = carca_archiveRecovery_openFile(damaged.c_str(), &opened);
    if (result < 0) throw archiveFailure(damaged, result);
    const Recovery recovery(opened);
    std::uint32_t headerCount = 0;
    const bool headerSound = carca_archiveRecovery_header(recovery.get(), &headerCount) == 1;
    // Without the header's count, objects lost at the end cannot be counted.
    if (!headerSound) tell(damaged + ": the archive header is damaged: the object count it held is lost");

    carca_archiveSave* made = nullptr;
    const c_Int32 created = carca_archiveSave_createFile(out.c_str(), &made);
    if (created < 0) throw archiveFailure(out, created);
    zelarmt::ArchiveSave save(made);

    struct stat status {};
    const std::uint64_t size = ::stat(damaged.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    Progress progress("recover " + damaged, size);
    zelarmt::ObjectLoad taken;
    carca_archiveObjectLoad& object = taken.get();
    std::uint32_t kept = 0;
    std::uint64_t lostObjects = 0;
    bool lost = false;
    for (;;) {
        releaseBlock(object);
        carca_recoveredObject found{};
        const c_Int32 next = carca_archiveRecovery_next(recovery.get(), &object, &found);
        if (next == carcaResultNoMoreObjects) {
            lost = tellLoss(damaged, found, kept > 0) || lost;
            lostObjects += found.lostObjects;
            break;
        }
        if (next < 0) throw resourceFailure(damaged, next);
        lost = tellLoss(damaged, found, false) || lost;
        lostObjects += found.lostObjects;
        // The object's bytes into an object save of their own, appended to OUT at once.
        {
            zelarmt::ObjectSave copy;
            const c_Int32 pushed = carca_archiveObjectSave_pushBack_bytes(&copy.get(), object.bytes, object.size);
            if (pushed < 0) throw resourceFailure(damaged, pushed);
            releaseBlock(object);
            const c_Int32 appended = carca_archiveSave_appendObject(save.get(), &copy.get());
            if (appended < 0) throw archiveFailure(out, appended);
        }
        ++kept;
        progress.update(found.frameOffset);
    }
    lost = lost || !headerSound;
    if (kept == 0 && lost) {
        // The save is dropped uncommitted: OUT stays as it was.
        tell(damaged + ": no sound object was found; " + out + " is not written");
        return exitUsage;
    }
    const c_Int32 committed = carca_archiveSave_commitFile(save.get());
    if (committed < 0) throw archiveFailure(out, committed);
    std::string summary = damaged + ": " + std::to_string(kept) + (kept == 1 ? " object" : " objects") +
                          " recovered into " + out;
    if (lostObjects > 0) summary += ", " + std::to_string(lostObjects) + (lostObjects == 1 ? " object" : " objects") + " lost";
    if (lost) tell(summary);
    return lost ? exitProblem : exitSound;
}

struct RecoverLine {
    std::string damaged;
    std::string out;
};

Action define(CLI::App& parser) {
    auto line = std::make_shared<RecoverLine>();
    parser.add_option("DAMAGED", line->damaged, "Damaged archive to read (a regular file)")->required();
    parser.add_option("OUT", line->out,
                      "Archive to write what is sound to: a regular file, replaced whole or left as it was, or a "
                      "new path")
        ->required();
    return [line] { return recover(line->damaged, line->out); };
}

constexpr Example examples[] = {
    {"zelarmt recover damaged.zar saved.zar",
     "Writes every sound object of damaged.zar to saved.zar, and tells on standard error, for example "
     "'zelarmt: damaged.zar: object 3 lost: bytes 168 to 273', what was lost."},
};

}  // namespace

extern const Command recoverCommand{
    "recover", "Write every sound object of a damaged archive to a new archive",
    "Reads DAMAGED, which must be a regular file, and writes to OUT, in order, every archive object whose length "
    "and checksum hold, searching forward past damaged bytes for the next sound object, so that one bad byte "
    "costs one object. A damaged or missing header, a wrong object count, a file cut short and bytes after the "
    "last object are all read past. OUT is written whole at the end or not at all, one object at a time, so that "
    "memory does not grow with the archive; it may not be DAMAGED itself.\n\n"
    "Each loss is told on standard error: the objects lost, by their index in DAMAGED, and the bytes they held "
    "('objects 3 to 4 lost: bytes 400 to 900'), or bytes that held no whole object. The exit status is 0 when "
    "nothing was lost, 1 when something was, and 2 when DAMAGED cannot be read or no sound object was found in "
    "it (OUT is then not written).",
    examples, define};

}  // namespace zelarmt_tool
