// The help and the man page are made from the same command table: every
// command and every option of its help is in the man page, with the sections
// a man page has.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "core/command.hpp"

namespace {

using namespace zelarmt_tool;

std::string roffed(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '-' ? std::string("\\-") : c == '\'' ? std::string("\\(aq") : std::string(1, c);
    return out;
}

// The names column of each option and operand line of a command's help.
std::vector<std::string> optionNames(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    bool inList = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Options:" || line == "Operands:") {
            inList = true;
        } else if (line.empty()) {
            inList = false;
        } else if (inList && line.starts_with("  ") && line[2] != ' ') {
            names.push_back(line.substr(2, line.find("  ", 2) - 2));
        }
    }
    return names;
}

TEST(ManPage, HasEveryCommandAndOptionOfTheHelp) {
    // Long tag lines go on with an escaped newline; read them joined.
    std::string page = manPage("1.2.3", "a description", "2027-01-02");
    for (std::size_t at; (at = page.find("\\\n")) != std::string::npos;) page.erase(at, 2);
    EXPECT_TRUE(page.starts_with(".TH ZELARMT 1 2027-01-02 ")) << page.substr(0, 80);
    EXPECT_NE(page.find("zelarmt 1.2.3"), std::string::npos);
    for (const char* section : {".SH NAME\nzelarmt \\- a description", ".SH SYNOPSIS", ".SH DESCRIPTION",
                                ".SH COMMANDS", ".SH \"EXIT STATUS\"", ".SH ENVIRONMENT", ".SH FILES",
                                ".SH EXAMPLES", ".SH \"SEE ALSO\""}) {
        EXPECT_NE(page.find(section), std::string::npos) << section;
    }
    ASSERT_FALSE(commands().empty());
    for (const Command* command : commands()) {
        SCOPED_TRACE(command->name);
        EXPECT_NE(page.find(".B zelarmt " + roffed(command->name) + "\n"), std::string::npos);
        EXPECT_NE(page.find(".SS \"zelarmt " + roffed(command->name)), std::string::npos);
        EXPECT_NE(toolHelp().find("\n  " + std::string(command->name) + " "), std::string::npos);
        const std::vector<std::string> names = optionNames(commandHelp(*command));
        EXPECT_FALSE(names.empty());
        for (const std::string& name : names) {
            // An option in bold, an operand in italics, on a line of its own.
            const bool listed = page.find("\n.B " + roffed(name) + "\n") != std::string::npos ||
                                page.find("\n.I " + roffed(name) + "\n") != std::string::npos;
            EXPECT_TRUE(listed) << name;
        }
        for (const Example& example : command->examples) {
            EXPECT_NE(page.find(roffed(example.commandLine)), std::string::npos) << example.commandLine;
        }
    }
}

// docs/tool.md names the commands as the table does: its synopsis lists every
// command in the table's order with the synopsis the help gives, each has its
// section, the exit statuses name only commands of the table, and the usage
// message lists them as the tool does.
TEST(CommandTable, TheToolsGuideNamesTheCommandsOfTheTable) {
    std::ifstream file(ZELARMT_SOURCE_DIR "/docs/tool.md");
    ASSERT_TRUE(file) << "docs/tool.md";
    const std::string guide{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::size_t open = guide.find("```\n");
    const std::string synopsis = guide.substr(open + 4, guide.find("```", open + 4) - open - 4);
    std::istringstream lines(synopsis);
    std::size_t index = 0;
    for (std::string line; std::getline(lines, line); ++index) {
        ASSERT_LT(index, commands().size()) << line;
        EXPECT_TRUE(line.starts_with(synopsisOf(*commands()[index]))) << line;
    }
    EXPECT_EQ(index, commands().size());
    for (const Command* command : commands()) {
        EXPECT_NE(guide.find("\n## zelarmt " + std::string(command->name) + " "), std::string::npos) << command->name;
    }
    const std::size_t exitStatus = guide.find("\n## Exit status\n");
    ASSERT_NE(exitStatus, std::string::npos);
    const std::string table = guide.substr(exitStatus, guide.find("\n## ", exitStatus + 1) - exitStatus);
    std::size_t named = 0;
    for (std::size_t at = table.find('`'); at != std::string::npos; at = table.find('`', at + 1)) {
        const std::size_t end = table.find('`', at + 1);
        std::string word = table.substr(at + 1, end - at - 1);
        at = end;
        if (word.starts_with("-")) continue;
        // A command line: its command.
        if (word.starts_with("zelarmt ")) word = word.substr(8, word.find(' ', 8) - 8);
        EXPECT_NE(findCommand(word), nullptr) << word;
        ++named;
    }
    EXPECT_GT(named, 0u);
    // Each usage message that lists the commands lists them as the tool does.
    std::size_t lists = 0;
    for (const std::string lead : {"a command is required: ", "the commands are "}) {
        for (std::size_t at = guide.find(lead); at != std::string::npos; at = guide.find(lead, at + 1), ++lists) {
            const std::size_t from = at + lead.size();
            EXPECT_EQ(guide.substr(from, commandNames().size()), commandNames()) << guide.substr(at, 120);
            const char after = guide[std::min(from + commandNames().size(), guide.size() - 1)];
            EXPECT_TRUE(after == ' ' || after == '\n') << guide.substr(at, 120);  // no command after the last
        }
    }
    EXPECT_GE(lists, 2u);
    EXPECT_THROW(commandsNamed("for {show}"), std::logic_error);
    EXPECT_EQ(commandsNamed("for {check} and {dump}"), "for check and dump");
}

TEST(CommandTable, NamesAreUniqueAndFound) {
    for (const Command* command : commands()) {
        EXPECT_EQ(findCommand(command->name), command);
        EXPECT_NE(commandNames().find(command->name), std::string::npos);
    }
    EXPECT_EQ(findCommand("show"), nullptr);
}

}  // namespace
