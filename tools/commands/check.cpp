// zelarmt check: walks every record of each archive, and reports the first
// problem of each on standard error, or that it is sound on standard output.
#include <sched.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "core/command.hpp"
#include "core/walk.hpp"

namespace zelarmt_tool {

namespace {

// The processors this process may run on: the default of --jobs.
int processorsAllowed() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Pid 0 asks about the calling thread. The call can fail, for instance when the kernel's mask
    // is wider than cpu_set_t, and the work then falls back to one thread.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    // At least 1, so that the result can never be 0, which --jobs reads as a request for the
    // default.
    return std::max(1, CPU_COUNT(&allowed));
}

// The exit status of one archive. A regular file is read once: the check
// hands nothing on, so each frame is checked as it is read.
int checkOne(const std::string& path, bool quiet, unsigned jobs) {
    WalkVisitor keepsNothing;
    // Declared outside the try block because the handlers below take the archive's name from it
    // after walkArchive has thrown.
    WalkSummary summary;
    std::optional<Problem> problem;
    try {
        problem = walkArchive(path, keepsNothing, false, summary, "check", WalkOptions{true, jobs});
    } catch (const Failure& failure) {
        // A Failure brings its own message and exit status, so both are passed on as they are; the
        // two handlers after it put the name in front and choose the status here.
        tell(failure.what());
        return failure.status();
    } catch (const std::bad_alloc&) {
        tell(summary.name + ": out of memory");
        // Running out of memory says nothing about the archive's soundness, so the status is that
        // of a file that could not be read, not exitProblem.
        return exitUsage;
    } catch (const zelarmt::Error& error) {
        tell(summary.name + ": " + resultWords(error.code()));
        return exitUsage;
    }
    if (problem) {
        tell(problem->text(summary.name));
        return exitProblem;
    }
    // Quiet drops only this report: problems and failures have already been told and returned
    // above.
    if (!quiet) {
        std::string line = summary.name + ": sound: " + std::to_string(summary.objects) + " objects, " +
                           std::to_string(summary.records) + " records";
        // With a count of 1 the line gains ", 1 object of bare fields", with 2 ", 2 objects of
        // bare fields"; with 0 it ends at the records.
        if (summary.bareObjects > 0) {
            line += ", " + std::to_string(summary.bareObjects) +
                    (summary.bareObjects == 1 ? " object of bare fields" : " objects of bare fields");
        }
        // The newline is added after printable has run, so that only the text of the line, file
        // name included, goes through it.
        Output::write(printable(line) + "\n");
    }
    return exitSound;
}

Action define(CLI::App& parser) {
    // The parser fills these values after define has returned; the action's copies of the shared
    // pointers keep them alive until it runs.
    auto paths = std::make_shared<std::vector<std::string>>();
    auto quiet = std::make_shared<bool>(false);
    auto jobs = std::make_shared<NumberOption>(NumberOption{"0", 0, 1024});
    parser.add_option("FILE", *paths, "Archives to check ('-': standard input)")->required();
    addFlag(parser, "-q,--quiet", *quiet, "Say nothing of a sound archive");
    addNumber(parser, "-j,--jobs", *jobs, "Threads that verify the records; 0, the default, is the processors "
                                          "the process may run on");
    return [paths, quiet, jobs] {
        const int asked = jobs->value("--jobs");
        // Asked for 0 with 8 processors allowed, this gives 8; asked for 3, it gives 3. The
        // default is held to 1024, the same upper bound the option is given.
        const auto threads = static_cast<unsigned>(asked == 0 ? std::min(processorsAllowed(), 1024) : asked);
        int worst = exitSound;
        // Taking the maximum relies on the exit statuses rising with severity: results of 0, 2 and
        // 1 give 2. A bad archive does not stop the ones after it from being checked.
        for (const std::string& path : *paths) worst = std::max(worst, checkOne(path, *quiet, threads));
        return worst;
    };
}

constexpr Example examples[] = {
    {"zelarmt check shapes.zar", "Prints 'shapes.zar: sound: 14 objects, 14 records' when shapes.zar is sound."},
    {"zelarmt check --quiet *.zar", "Names only the archives that are not sound; the exit status is the worst."},
    {"zelarmt check -j 1 shapes.zar", "Checks on one thread: the same verdict and messages as on many."},
};

}  // namespace

// A const at namespace scope has internal linkage unless declared extern, which is what lets other
// translation units refer to this one.
extern const Command checkCommand{
    "check", "Check archives and report the first problem of each",
    "Walks every archive object and every record of each FILE through the library's own loads, and reports the "
    "first problem of each on standard error: where it is (the archive object and the byte offset in the file) and "
    "what is wrong, with the name of the library's result code. A sound archive is reported on standard output as "
    "'FILE: sound: N objects, M records', unless --quiet is given, followed by ', K objects of bare fields' "
    "when some objects hold bare fields (written by the field operations) rather than records.\n\n"
    "A regular file is read once, front to back, through a buffer of a megabyte, each object's frame and "
    "checksum checked as it comes; a file found damaged is diagnosed through the archive service's bounded "
    "window, which says where, and a damaged frame is reported before a refused record that comes earlier, as "
    "opening the file whole would find it. Standard input, a FIFO or a device is read as a stream the same way, "
    "and its first problem in file order is reported.\n\n"
    "The objects are verified on --jobs threads (0, the default: as many as the processors the process may run "
    "on): each in turn takes the next run of frames (256 KiB, found by their lengths alone) out of the archive, "
    "in order, then checks each object's checksum and walks its records while the others take theirs. The "
    "verdict, the message, the counts and the exit status are those of one thread; memory grows by about a "
    "quarter of a megabyte per thread, and one object larger than a run is held at a time.\n\n"
    "The exit status is the worst of the files': 0 when every one is sound, 1 when one is not, 2 when one cannot "
    "be read.",
    examples, define};

}  // namespace zelarmt_tool
