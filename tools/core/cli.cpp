// The command line: the first word chooses the command from the table, the
// argument parser (CLI11) reads the rest against the command's declarations,
// and whatever it refuses is told in the tool's own words.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>

#include "command.hpp"
#include "support.hpp"

namespace zelarmt_tool {

namespace {

std::string hint(const Command& command) { return std::string(" (run 'zelarmt help ") + command.name + "')"; }

Failure usage(const Command& command, const std::string& what) {
    return Failure(exitUsage, std::string(command.name) + ": " + what + hint(command));
}

// The option that an argument such as "--repeat" or "--quiet=1" names, or null.
const CLI::Option* optionOf(const CLI::App& parser, const std::string& argument) {
    if (!argument.starts_with("-") || argument == "-") return nullptr;
    const std::string name = argument.substr(0, argument.find('='));
    return parser.get_option_no_throw(name);
}

bool isFlag(const CLI::Option& option) { return option.get_expected_max() == 0 && !option.get_positional(); }

// What is wrong with a command line the parser refused, in the tool's words.
Failure refused(const Command& command, const CLI::App& parser, const std::vector<std::string>& arguments,
                const CLI::ParseError& error) {
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        for (const CLI::Option* option : parser.get_options()) {
            if (option->get_required() && option->count() == 0) {
                return usage(command, option->get_name(true) + " is required");
            }
        }
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr ||
        dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const CLI::Option* option = optionOf(parser, arguments[i]);
            if (option != nullptr && !isFlag(*option) && arguments[i].find('=') == std::string::npos &&
                i + 1 == arguments.size()) {
                return usage(command, arguments[i] + " needs a value (" + option->get_type_name() + ")");
            }
        }
    }
    // Whatever else the parser finds: its own words, which are rarely met.
    std::string what = error.what();
    if (!what.empty()) what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
    return usage(command, what);
}

}  // namespace

int NumberOption::value(const std::string& option) const {
    int number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc{} || stop != end || number < low || number > high) {
        throw Failure(exitUsage, option + ": '" + text + "' is not a whole number from " + std::to_string(low) +
                                     " to " + std::to_string(high));
    }
    return number;
}

void addNumber(CLI::App& parser, const char* name, NumberOption& option, const std::string& what) {
    parser.add_option(name, option.text, what + " (" + std::to_string(option.low) + " to " + std::to_string(option.high) + ")")
        ->type_name("N")
        ->capture_default_str();
}

void addFlag(CLI::App& parser, const char* names, bool& flag, const std::string& what) {
    parser.add_flag(names, flag, what)->disable_flag_override();
}

void addArchiveOutput(CLI::App& parser, const char* name, std::string& path, bool& force) {
    parser.add_option(name, path,
                      "Archive to write: a regular file is replaced whole or left as it was, a FIFO or a device is "
                      "written into, '-' is standard output")
        ->required();
    addFlag(parser, "--force", force, "Write the archive to standard output even when it is a terminal");
}

int runCommandLine(int argc, char** argv) {
    if (argc < 2) throw Failure(exitUsage, "a command is required: " + commandNames() + " (run 'zelarmt --help')");
    const std::string first = argv[1];
    if (first == "-h" || first == "--help") {
        Output::write(toolHelp());
        return exitSound;
    }
    if (first == "--version") {
        Output::write(versionText());
        return exitSound;
    }
    if (first.starts_with("-")) throw Failure(exitUsage, "unknown option " + first + " (run 'zelarmt --help')");
    const Command* command = findCommand(first);
    if (command == nullptr) {
        throw Failure(exitUsage, "unknown command '" + first + "'; the commands are " + commandNames());
    }

    CLI::App parser(command->summary, std::string("zelarmt ") + command->name);
    parser.allow_extras();
    const Action action = command->define(parser);
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    for (const std::string& argument : arguments) {
        if (argument == "--") break;
        const CLI::Option* option = optionOf(parser, argument);
        if (option != nullptr && isFlag(*option) && argument.find('=') != std::string::npos) {
            throw usage(*command, argument.substr(0, argument.find('=')) + " takes no value");
        }
    }
    try {
        // The command's name stands where the parser expects the program's.
        parser.parse(argc - 1, argv + 1);
    } catch (const CLI::CallForHelp&) {
        Output::write(commandHelp(*command));
        return exitSound;
    } catch (const CLI::ParseError& error) {
        throw refused(*command, parser, arguments, error);
    }
    std::vector<std::string> extras = parser.remaining();
    // "--" ends the options: what follows is an operand, whatever it starts
    // with. The parser keeps the mark itself among the arguments it did not take.
    if (const auto mark = std::find(extras.begin(), extras.end(), "--"); mark != extras.end()) extras.erase(mark);
    if (!extras.empty()) {
        const std::string& extra = extras.front();
        const bool option = extra.starts_with("-") && extra != "-";
        throw usage(*command, option ? "unknown option " + extra.substr(0, extra.find('='))
                                     : "unexpected argument '" + extra + "'");
    }
    return action();
}

}  // namespace zelarmt_tool
