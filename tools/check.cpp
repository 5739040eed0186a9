// zelarmt check: walks every record of each archive, and reports the first
// problem of each on standard error, or that it is sound on standard output.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "command.hpp"
#include "walk.hpp"

namespace zelarmt_tool {

namespace {

void report(const std::string& message) {
    // Whatever stdio still holds for standard output goes out first, so that lines about earlier
    // archives stay ahead of this message when both streams share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "zelarmt: %s\n", message.c_str());
}

// The exit status of one archive.
int checkOne(const std::string& path, bool quiet) {
    WalkVisitor keepsNothing;
    WalkSummary summary;
    std::optional<Problem> problem;
    try {
        // A Failure thrown here ends this archive only: it becomes a message and a status, so the
        // loop in define still reaches the remaining paths.
        problem = walkArchive(path, keepsNothing, false, summary, "check");
    } catch (const Failure& failure) {
        report(failure.what());
        return failure.status();
    }
    if (problem) {
        report(problem->text(summary.name));
        return exitProblem;
    }
    if (!quiet) {
        Output::write(summary.name + ": sound: " + std::to_string(summary.objects) + " objects, " +
                      std::to_string(summary.records) + " records\n");
    }
    return exitSound;
}

// The parser keeps references to these variables and fills them after define has returned. Shared
// ownership, copied into the action, keeps them alive through the parse and the run; plain locals
// would dangle.
Action define(CLI::App& parser) {
    auto paths = std::make_shared<std::vector<std::string>>();
    auto quiet = std::make_shared<bool>(false);
    parser.add_option("FILE", *paths, "Archives to check ('-': standard input)")->required();
    addFlag(parser, "-q,--quiet", *quiet, "Say nothing of a sound archive");
    return [paths, quiet] {
        int worst = exitSound;
        // Every path is checked even after a bad one. The statuses rise with severity, so the
        // maximum is the worst: results of 0, 2 and 1 give 2.
        for (const std::string& path : *paths) worst = std::max(worst, checkOne(path, *quiet));
        return worst;
    };
}

constexpr Example examples[] = {
    {"zelarmt check shapes.zar", "Prints 'shapes.zar: sound: 14 objects, 14 records' when shapes.zar is sound."},
    {"zelarmt check --quiet *.zar", "Names only the archives that are not sound; the exit status is the worst."},
};

}  // namespace

// A const at namespace scope has internal linkage by default; extern lets other sources refer to
// this object.
extern const Command checkCommand{
    "check", "Check archives and report the first problem of each",
    "Walks every archive object and every record of each FILE through the library's own loads, and reports the "
    "first problem of each on standard error: where it is (the archive object and the byte offset in the file) and "
    "what is wrong, with the name of the library's result code. A sound archive is reported on standard output as "
    "'FILE: sound: N objects, M records', unless --quiet is given.\n\n"
    "The exit status is the worst of the files': 0 when every one is sound, 1 when one is not, 2 when one cannot "
    "be read.",
    examples, define};

}  // namespace zelarmt_tool
