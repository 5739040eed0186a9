// zelarmt: writes, inspects, checks and converts archives of geometry values.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <new>

#include "commands.hpp"
#include "support.hpp"

using namespace zelarmt_tool;

namespace {

constexpr const char* description =
    "Writes, inspects, checks and converts archives of geometry value records.\n"
    "Exit status: 0 when the command succeeded and the input is sound, 1 when the\n"
    "archive or the JSON input is not sound, 2 for a usage error or a file that\n"
    "could not be read or written.";

int run(int argc, char** argv) {
    CLI::App app(description, "zelarmt");
    app.require_subcommand(1);
    app.set_version_flag("--version", ZELARMT_TOOL_VERSION);
    app.footer("Run 'zelarmt COMMAND --help' for the options of a command.");

    SampleOptions sample;
    CLI::App* sampleCommandLine = app.add_subcommand(
        "sample", "Write an archive holding one record of each of the fourteen value types, one archive object each.");
    sampleCommandLine->add_option("FILE", sample.path, "Archive to write (replaced whole, or left as it was)")
        ->required();
    sampleCommandLine
        ->add_option("--poly-count", sample.polyCount, "Doubles in the polynomial transform's list")
        ->check(CLI::Range(0, 1 << 26))
        ->capture_default_str();
    sampleCommandLine
        ->add_option("--deform-count", sample.deformCount,
                     "Control vectors of the deformable transform (its matrix has count + 3 rows of count)")
        ->check(CLI::Range(0, 4096))
        ->capture_default_str();
    sampleCommandLine
        ->add_option("--repeat", sample.repeat, "Write the fourteen records this many times, for a larger archive")
        ->check(CLI::Range(1, 100000000))
        ->capture_default_str();

    std::string dumpPath;
    bool json = false;
    CLI::App* dump = app.add_subcommand(
        "dump", "Show every archive object and record of an archive: object index, byte offset, type, tag, version, "
                "record length and the value.");
    dump->add_option("FILE", dumpPath, "Archive to read")->required();
    dump->add_flag("--json", json,
                   "Write JSON Lines, one record per line, that from-json turns back into the same archive");

    std::string checkPath;
    bool quiet = false;
    CLI::App* check = app.add_subcommand(
        "check", "Check every record of an archive and report the first problem. Exit status 0 when sound, 1 when "
                 "not, 2 when the file cannot be read.");
    check->add_option("FILE", checkPath, "Archive to check")->required();
    check->add_flag("-q,--quiet", quiet, "Say nothing when the archive is sound");

    std::string input;
    std::string output;
    CLI::App* fromJson = app.add_subcommand(
        "from-json", "Build an archive from the JSON Lines that 'dump --json' writes. Nothing is written when a line "
                     "is not right.");
    fromJson->add_option("IN", input, "JSON Lines to read")->required();
    fromJson->add_option("OUT", output, "Archive to write (replaced whole, or left as it was)")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version are successes; every other parse error is usage.
        return app.exit(error) == 0 ? exitSound : exitUsage;
    }

    if (sampleCommandLine->parsed()) return sampleCommand(sample);
    if (dump->parsed()) return dumpCommand(dumpPath, json);
    if (check->parsed()) return checkCommand(checkPath, quiet);
    if (fromJson->parsed()) return fromJsonCommand(input, output);
    return exitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Failure& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "zelarmt: %s\n", failure.what());
        return failure.status();
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "zelarmt: out of memory\n");
        return exitUsage;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "zelarmt: %s\n", error.what());
        return exitUsage;
    }
}
