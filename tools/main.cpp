// zelarmt: writes, inspects, checks and converts archives of geometry values.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <exception>
#include <new>

#include "commands.hpp"
#include "support.hpp"

using namespace zelarmt_tool;

namespace {

constexpr const char* description =
    "Writes, inspects, checks and converts archives of geometry value records.\n"
    "A FILE, IN or OUT of '-' is standard input or standard output.\n"
    "Exit status: 0 when the command succeeded and the input is sound, 1 when the\n"
    "archive or the JSON input is not sound, 2 for a usage error or a file that\n"
    "could not be read or written.";

constexpr const char* outputHelp =
    "Archive to write: a regular file is replaced whole or left as it was; a FIFO or a device is written into; "
    "'-' is standard output";

constexpr const char* commandList = "sample, dump, check, from-json and help";

// A whole number from `low` to `high` given to `option`.
int parseNumber(const std::string& option, const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < low || value > high) {
        throw Failure(exitUsage, option + ": '" + text + "' is not a whole number from " + std::to_string(low) +
                                     " to " + std::to_string(high));
    }
    return value;
}

struct NumberOption {
    std::string text;
    int low;
    int high;
};

CLI::Option* addNumber(CLI::App* command, const char* name, NumberOption& option, const char* what) {
    return command
        ->add_option(name, option.text,
                     std::string(what) + " (" + std::to_string(option.low) + " to " + std::to_string(option.high) + ")")
        ->type_name("N")
        ->capture_default_str();
}

int run(int argc, char** argv) {
    CLI::App app(description, "zelarmt");
    app.set_version_flag("--version", std::string("zelarmt ") + ZELARMT_VERSION_STRING);
    app.footer("Run 'zelarmt help COMMAND' for the options of a command.");

    SampleOptions sample;
    NumberOption polyCount{"3", 0, 1 << 26};
    NumberOption deformCount{"2", 0, 4096};
    NumberOption repeat{"1", 1, 100000000};
    CLI::App* sampleCommandLine = app.add_subcommand(
        "sample", "Write an archive holding one record of each of the fourteen value types, one archive object each.");
    sampleCommandLine->add_option("FILE", sample.path, outputHelp)
        ->required();
    addNumber(sampleCommandLine, "--poly-count", polyCount, "Doubles in the polynomial transform's list");
    addNumber(sampleCommandLine, "--deform-count", deformCount,
              "Control vectors of the deformable transform (its matrix has count + 3 rows of count)");
    addNumber(sampleCommandLine, "--repeat", repeat, "Write the fourteen records this many times, for a larger archive");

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
    fromJson->add_option("OUT", output, outputHelp)->required();

    // Listed for the tool's help; answered before the command line is parsed.
    app.add_subcommand("help", "Show the options of a command ('zelarmt help COMMAND'), or of the tool.");

    // A first word that is no option and no command is a misspelt command.
    if (argc < 2) throw Failure(exitUsage, std::string("a command is required: ") + commandList);
    const std::string first = argv[1];
    if (first.starts_with("-") && first != "-h" && first != "--help" && first != "--version") {
        throw Failure(exitUsage, "unknown option '" + first + "'; run 'zelarmt --help'");
    }
    if (!first.starts_with("-")) {
        try {
            app.get_subcommand(first);
        } catch (const CLI::OptionNotFound&) {
            throw Failure(exitUsage, "unknown command '" + first + "'; the commands are " + commandList);
        }
    }

    if (first == "help") {
        if (argc > 3) throw Failure(exitUsage, "help: one command at a time");
        try {
            std::fputs((argc == 2 ? app.help() : app.get_subcommand(argv[2])->help("zelarmt")).c_str(), stdout);
        } catch (const CLI::OptionNotFound&) {
            throw Failure(exitUsage, std::string("help: unknown command '") + argv[2] + "'; the commands are " +
                                         commandList);
        }
        return exitSound;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& success) {
        return app.exit(success);
    } catch (const CLI::ParseError& error) {
        std::string where;
        for (const CLI::App* command : app.get_subcommands()) where = command->get_name();
        throw Failure(exitUsage, (where.empty() ? "" : where + ": ") + error.what() + " (run 'zelarmt help" +
                                     (where.empty() ? "" : " " + where) + "')");
    }

    if (sampleCommandLine->parsed()) {
        sample.polyCount = parseNumber("--poly-count", polyCount.text, polyCount.low, polyCount.high);
        sample.deformCount = parseNumber("--deform-count", deformCount.text, deformCount.low, deformCount.high);
        sample.repeat = parseNumber("--repeat", repeat.text, repeat.low, repeat.high);
        return sampleCommand(sample);
    }
    if (dump->parsed()) return dumpCommand(dumpPath, json);
    if (check->parsed()) return checkCommand(checkPath, quiet);
    if (fromJson->parsed()) return fromJsonCommand(input, output);
    throw Failure(exitUsage, std::string("a command is required: ") + commandList);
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
