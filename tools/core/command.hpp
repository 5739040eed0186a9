// The tool's commands, one row each in the command table (commands.cpp).
//
// A row names the command, says in a line what it does, describes it for its
// help and the man page, gives examples, and declares its operands and
// options on the argument parser; the command line, `--help`,
// `zelarmt help COMMAND` and the man page are all made from the rows. Adding a
// command is its own file, which defines its row, and one line in the table.
#ifndef ZELARMT_TOOL_COMMAND_HPP
#define ZELARMT_TOOL_COMMAND_HPP

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace zelarmt_tool {

struct Example {
    const char* commandLine;  // "zelarmt check shapes.zar"
    const char* what;         // what it does, a sentence
};

// Runs a command once its command line has been parsed; returns the exit
// status, or throws Failure.
using Action = std::function<int()>;

struct Command {
    const char* name;
    const char* summary;      // one line, for the list of commands
    const char* description;  // for its help and the man page: paragraphs, split by blank lines
    std::span<const Example> examples;
    // Declares the command's operands and options on `parser` (its own
    // subcommand), and returns what runs it with the values they receive.
    Action (*define)(CLI::App& parser);
};

// The table: every command, in the order the help lists them.
std::span<const Command* const> commands();
// The command of that name, or null.
const Command* findCommand(std::string_view name);
// "sample, dump, check, from-json and help".
std::string commandNames();

// Runs the tool on its command line; returns the exit status, or throws.
int runCommandLine(int argc, char** argv);

// ---- help, made from the table ------------------------------------------------

// "zelarmt dump [--json] FILE": the command's synopsis.
std::string synopsisOf(const Command& command);
// The text with each command named in braces ("for {check}") put as its
// name; std::logic_error for a name that the table does not hold.
std::string commandsNamed(const std::string& text);

// The tool's --help, or that of one command.
std::string toolHelp();
std::string commandHelp(const Command& command);
// The man page (roff): a section per command with its synopsis and every
// option, then EXIT STATUS, ENVIRONMENT, FILES, EXAMPLES and SEE ALSO;
// `date` (YYYY-MM-DD) is the release's.
std::string manPage(const std::string& version, const std::string& description, const std::string& date);
// --version: the version, the copyright line and the licence.
std::string versionText();

// ---- pieces the commands declare their options with ------------------------------

// A whole number from `low` to `high`, kept as text until the command runs,
// so that a bad one is told in the tool's words.
struct NumberOption {
    std::string text;
    int low;
    int high;
    // The value, or Failure(exitUsage) naming `option`.
    int value(const std::string& option) const;
};
void addNumber(CLI::App& parser, const char* name, NumberOption& option, const std::string& what);
// A flag that takes no value ("--quiet=1" is refused).
void addFlag(CLI::App& parser, const char* names, bool& flag, const std::string& what);
// The archive a command writes, and --force to write it to a terminal.
void addArchiveOutput(CLI::App& parser, const char* name, std::string& path, bool& force);

}  // namespace zelarmt_tool

#endif
