// The command table: one row per command, each defined in its own file under
// tools/commands/.
#include "command.hpp"

namespace zelarmt_tool {

extern const Command sampleCommand;
extern const Command dumpCommand;
extern const Command checkCommand;
extern const Command fromJsonCommand;
extern const Command recoverCommand;
extern const Command helpCommand;

namespace {
// Only addresses are stored, and these are constants, so the table does not depend on the order in
// which objects in other files are constructed. Its order is the order in which commandNames and
// the help list the commands.
const Command* const table[] = {&sampleCommand, &dumpCommand, &checkCommand, &fromJsonCommand, &recoverCommand,
                                 &helpCommand};
}  // namespace

std::span<const Command* const> commands() { return table; }

const Command* findCommand(std::string_view name) {
    for (const Command* command : table) {
        if (name == command->name) return command;
    }
    return nullptr;
}

std::string commandNames() {
    std::string names;
    for (std::size_t i = 0; i < std::size(table); ++i) {
        // The last name is joined by "and" without a comma: names a, b and c give "a, b and c".
        if (i > 0) names += i + 1 == std::size(table) ? " and " : ", ";
        names += table[i]->name;
    }
    return names;
}

}  // namespace zelarmt_tool
