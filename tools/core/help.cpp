// The help and the man page, both made from the command table and each
// command's declarations on the argument parser.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>

#include "command.hpp"
#include "support.hpp"

namespace zelarmt_tool {

namespace {

constexpr std::size_t width = 80;
// Joins an option to its argument in a synopsis, so that no line breaks
// between them: a space in the help, an unbreakable one in the man page.
constexpr char joiner = '\x1f';

constexpr const char* toolSummary = "Write, show, check and convert archives of geometry value records.";
constexpr const char* standardStreams = "A FILE, IN or OUT of '-' is standard input or standard output.";

struct Entry {
    const char* term;
    const char* what;
};
// Commands are named in braces, {check}: each is checked against the command
// table when the text is made (commandsNamed), so that no command is named
// here that the table does not hold.
constexpr Entry exitStatuses[] = {
    {"0", "the command did what was asked; for {check} and {dump}, the archive is sound; for {recover}, nothing was "
          "lost"},
    {"1", "the archive ({check}, {dump}) or the JSON input ({from-json}) is not sound; for {recover}, something was "
          "lost"},
    {"2", "a usage error, or a file that could not be read or written (missing, a folder, no permission, a full "
          "disk, standard output that cannot be written, a reader that went away), or memory that ran out; for "
          "{recover}, also a damaged archive in which no sound object was found"},
};
constexpr Entry environment[] = {
    {"ZELARMT_PROGRESS_DELAY", "seconds of work before a progress bar appears on standard error, when it is a "
                               "terminal (default 1)"},
};
constexpr Entry files[] = {
    {".zelarca-XXXXXX", "the temporary file, in the folder of an archive being written to a regular file or a new "
                        "path, that is renamed over it once it is whole; it is removed when writing fails"},
};
// What the packages install: the documents beside the tool, and jq's page.
const std::string seeAlso = std::string("The tool's guide and every type's record, installed with it: ") +
                            ZELARMT_TOOL_DOC_DIR + "/README.md, " + ZELARMT_TOOL_DOC_DIR + "/tool.md and " +
                            ZELARMT_TOOL_DOC_DIR + "/records.md.";

// One option or operand as the help shows it.
struct OptionText {
    std::string names;     // "-q, --quiet", "--repeat N", "FILE..."
    std::string synopsis;  // "[--quiet]", "[--repeat N]", "FILE..."
    std::string what;
    bool operand;
};

std::vector<OptionText> optionsOf(const Command& command) {
    CLI::App parser;
    (void)command.define(parser);
    std::vector<OptionText> options;
    for (const CLI::Option* option : parser.get_options()) {
        OptionText text;
        text.operand = option->get_positional();
        if (text.operand) {
            text.names = option->get_name(true);
            if (option->get_expected_max() > 1) text.names += "...";
            text.synopsis = option->get_required() ? text.names : "[" + text.names + "]";
        } else {
            std::string names = option->get_name(false, true);
            for (std::size_t comma = names.find(','); comma != std::string::npos; comma = names.find(',', comma + 2)) {
                names.replace(comma, 1, ", ");
            }
            const bool flag = option->get_expected_max() == 0;
            const std::string argument = flag ? "" : " " + option->get_type_name();
            text.names = names + argument;
            text.synopsis = "[" + option->get_name() + (flag ? "" : joiner + option->get_type_name()) + "]";
        }
        text.what = option == parser.get_help_ptr() ? "Show this help" : option->get_description();
        if (!text.operand && option->get_expected_max() != 0 && !option->get_default_str().empty()) {
            text.what += "; default " + option->get_default_str();
        }
        options.push_back(std::move(text));
    }
    // Operands first, then the options, the help flag last.
    std::stable_partition(options.begin(), options.end(), [](const OptionText& option) { return option.operand; });
    std::stable_partition(options.begin(), options.end(),
                          [](const OptionText& option) { return option.names != "-h, --help"; });
    return options;
}

// "[--json] FILE": the command's options, then its operands; its help flag left out.
std::string argumentsOf(const Command& command) {
    std::string line;
    const auto options = optionsOf(command);
    for (const bool operands : {false, true}) {
        for (const OptionText& option : options) {
            if (option.operand != operands || option.names == "-h, --help") continue;
            line += (line.empty() ? "" : " ") + option.synopsis;
        }
    }
    return line;
}


// The synopsis with each option joined to its argument.
std::string joinedSynopsisOf(const Command& command) {
    return std::string("zelarmt ") + command.name + " " + argumentsOf(command);
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// `text` filled into lines of at most `width` columns, the first starting
// after `lead` (padded to `indent`), the others indented by `indent`.
std::string wrapped(const std::string& lead, const std::string& text, std::size_t indent) {
    std::string out = lead;
    std::size_t column = lead.size();
    if (column > indent) {
        out += "\n";
        column = 0;
    }
    bool lineStart = true;
    for (const std::string& word : wordsOf(text)) {
        if (!lineStart && column + 1 + word.size() > width - 1) {
            out += "\n";
            column = 0;
            lineStart = true;
        }
        if (lineStart) {
            out.append(indent - column, ' ');
            column = indent;
        } else {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStart = false;
    }
    std::replace(out.begin(), out.end(), joiner, ' ');
    return out + "\n";
}

std::vector<std::string> paragraphsOf(const char* text) {
    std::vector<std::string> paragraphs;
    const std::string all = text;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find("\n\n", start);
        if (end == std::string::npos) end = all.size();
        paragraphs.push_back(all.substr(start, end - start));
        start = end + 2;
    }
    return paragraphs;
}

std::string entries(const std::string& heading, std::span<const Entry> list, std::size_t indent) {
    std::string out = heading + "\n";
    for (const Entry& entry : list) out += wrapped("  " + std::string(entry.term), commandsNamed(entry.what), indent);
    return out;
}

// ---- roff ------------------------------------------------------------------------

std::string roff(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c == '\'') {
            // The ASCII apostrophe, as a shell needs it: a plain one may be typeset as a closing quote.
            out += "\\(aq";
        } else if (c == joiner) {
            out += "\\ ";
        } else {
            out += c;
        }
    }
    // A line may not start with a control character.
    if (!out.empty() && out[0] == '.') out.insert(0, "\\&");
    return out;
}

// One input line of the page cut into lines of at most 80 bytes, at spaces
// that no escape holds ("\ "). A filled text line breaks there; the tag line
// of a .TP, which must stay one line, goes on with an escaped newline.
std::string fittedLine(const std::string& line, bool tag) {
    constexpr std::size_t most = 78;
    std::string out;
    std::size_t start = 0;
    while (line.size() - start > most) {
        std::size_t cut = std::string::npos;
        for (std::size_t i = start + 1; i < start + most; ++i) {
            if (line[i] == ' ' && line[i - 1] != '\\') cut = i;
        }
        if (cut == std::string::npos) break;
        out += line.substr(start, tag ? cut + 1 - start : cut - start) + (tag ? "\\\n" : "\n");
        start = cut + 1;
        // A line may not start with a control character.
        if (!tag && start < line.size() && (line[start] == '.' || line[start] == '\'')) out += "\\&";
    }
    return out + line.substr(start) + "\n";
}

std::string fittedPage(const std::string& page) {
    std::string out;
    std::istringstream lines(page);
    std::string previous;
    for (std::string line; std::getline(lines, line); previous = line) {
        out += line.starts_with(".") ? line + "\n" : fittedLine(line, previous == ".TP");
    }
    return out;
}

std::string roffEntries(std::span<const Entry> list) {
    std::string out;
    for (const Entry& entry : list) out += ".TP\n.B " + roff(entry.term) + "\n" + roff(commandsNamed(entry.what)) + "\n";
    return out;
}

}  // namespace

std::string commandsNamed(const std::string& text) {
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t open = text.find('{', at);
        if (open == std::string::npos) return out + text.substr(at);
        const std::size_t close = text.find('}', open);
        const std::string name = text.substr(open + 1, close - open - 1);
        if (close == std::string::npos || findCommand(name) == nullptr) {
            throw std::logic_error("the help names a command the table does not hold: " + name);
        }
        out += text.substr(at, open - at) + name;
        at = close + 1;
    }
}

std::string synopsisOf(const Command& command) {
    std::string synopsis = joinedSynopsisOf(command);
    std::replace(synopsis.begin(), synopsis.end(), joiner, ' ');
    return synopsis;
}

std::string toolHelp() {
    std::string out = "Usage: zelarmt COMMAND [OPTION]... [ARGUMENT]...\n"
                      "       zelarmt --help | --version\n";
    out += std::string(toolSummary) + "\n\nCommands:\n";
    std::size_t indent = 0;
    for (const Command* command : commands()) indent = std::max(indent, std::string_view(command->name).size());
    indent += 4;
    for (const Command* command : commands()) out += wrapped("  " + std::string(command->name), command->summary, indent);
    out += "\n" + wrapped("", standardStreams, 0) + "\n";
    out += entries("Exit status:", exitStatuses, 5);
    out += "\nRun 'zelarmt help COMMAND' for the options of a command.\n";
    return out;
}

std::string commandHelp(const Command& command) {
    std::string out = wrapped("Usage: ", joinedSynopsisOf(command), 7);
    out += std::string(command.summary) + ".\n";
    for (const std::string& paragraph : paragraphsOf(command.description)) out += "\n" + wrapped("", paragraph, 0);
    const auto options = optionsOf(command);
    for (const bool operands : {true, false}) {
        std::string section;
        for (const OptionText& option : options) {
            if (option.operand == operands) section += wrapped("  " + option.names, option.what, 22);
        }
        if (!section.empty()) out += std::string("\n") + (operands ? "Operands:\n" : "Options:\n") + section;
    }
    return out;
}

std::string versionText() {
    return std::string("zelarmt ") + ZELARMT_VERSION_STRING + "\n" + ZELARMT_TOOL_COPYRIGHT + "\n" +
           "License: " + ZELARMT_TOOL_LICENCE + " (the LICENSE file that comes with it).\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string manPage(const std::string& version, const std::string& description, const std::string& date) {
    std::string out = ".TH ZELARMT 1 " + date + " \"zelarmt " + roff(version) + "\" \"User Commands\"\n.nh\n.ad l\n";
    out += ".SH NAME\nzelarmt \\- " + roff(description) + "\n";
    out += ".SH SYNOPSIS\n";
    for (const Command* command : commands()) {
        out += ".B zelarmt " + roff(command->name) + "\n" + roff(argumentsOf(*command)) + "\n.br\n";
    }
    out += ".B zelarmt\n\\-\\-help | \\-\\-version\n";
    out += ".SH DESCRIPTION\n" + roff(toolSummary) + "\n.PP\n" + roff(standardStreams) + "\n";
    out += ".PP\nEvery problem is reported on standard error as \\fBzelarmt:\\fR, the file it is about, what went "
           "wrong in words and, where it helps, the name of the result code in parentheses.\n";
    out += ".SH COMMANDS\n";
    for (const Command* command : commands()) {
        out += ".SS \"" + roff(joinedSynopsisOf(*command)) + "\"\n" + roff(command->summary) + ".\n";
        for (const std::string& paragraph : paragraphsOf(command->description)) out += ".PP\n" + roff(paragraph) + "\n";
        for (const OptionText& option : optionsOf(*command)) {
            out += ".TP\n" + std::string(option.operand ? ".I " : ".B ") + roff(option.names) + "\n" + roff(option.what) + "\n";
        }
    }
    out += ".SH \"EXIT STATUS\"\n" + roffEntries(exitStatuses);
    out += ".SH ENVIRONMENT\n" + roffEntries(environment);
    out += ".SH FILES\n" + roffEntries(files);
    out += ".SH EXAMPLES\n";
    for (const Command* command : commands()) {
        for (const Example& example : command->examples) {
            // In bold on a text line of its own: a macro's arguments would lose the double quotes.
            out += ".TP\n\\fB" + roff(example.commandLine) + "\\fR\n" + roff(example.what) + "\n";
        }
    }
    out += ".SH \"SEE ALSO\"\n.BR jq (1)\n.PP\n" + roff(seeAlso) + "\n";
    return fittedPage(out);
}

}  // namespace zelarmt_tool
