// zelarmt help: the tool's help, or that of one command (core/help.cpp makes
// both from the command table).
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "core/command.hpp"
#include "core/support.hpp"

namespace zelarmt_tool {

namespace {

// The parser fills the string only after this function has returned, so it lives on the heap: the
// parser writes through its reference, and the pointer captured by the returned action keeps it
// alive until the action has run.
Action defineHelp(CLI::App& parser) {
    auto name = std::make_shared<std::string>();
    parser.add_option("COMMAND", *name, "The command to explain; without it, the tool");
    return [name] {
        if (name->empty()) {
            Output::write(toolHelp());
            return exitSound;
        }
        const Command* command = findCommand(*name);
        if (command == nullptr) {
            // Ends with the tool's usage status and lists the valid names, so that a mistyped
            // COMMAND does not pass for a request for the general help.
            throw Failure(exitUsage, "help: unknown command '" + *name + "'; the commands are " + commandNames());
        }
        Output::write(commandHelp(*command));
        return exitSound;
    };
}

constexpr Example helpExamples[] = {
    {"zelarmt help check", "Shows the options of check."},
};

}  // namespace

extern const Command helpCommand{
    "help", "Show the help of the tool, or of a command",
    "Shows what the tool does and its commands, or, given a COMMAND, its synopsis and every option. "
    "'zelarmt COMMAND --help' shows the same.",
    helpExamples, defineHelp};

}  // namespace zelarmt_tool
