// The help and the man page are made from the same command table: every
// command and every option of its help is in the man page, with the sections
// a man page has.
#include <gtest/gtest.h>

#include <sstream>

#include "command.hpp"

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

TEST(CommandTable, NamesAreUniqueAndFound) {
    for (const Command* command : commands()) {
        EXPECT_EQ(findCommand(command->name), command);
        EXPECT_NE(commandNames().find(command->name), std::string::npos);
    }
    EXPECT_EQ(findCommand("show"), nullptr);
}

}  // namespace
