// Writes the tool's man page, made from its command table, to the file named
// by its first argument; the build runs it (cmake/manpage.cmake).
#include <cstdio>
#include <string>

#include "core/command.hpp"
#include "zelarmt.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zelarmt_man_page OUTPUT DESCRIPTION DATE\n");
        return 2;
    }
    const std::string page = zelarmt_tool::manPage(ZELARMT_VERSION_STRING, argv[2], argv[3]);
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    const bool wrote = std::fwrite(page.data(), 1, page.size(), out) == page.size();
    if (std::fclose(out) != 0 || !wrote) {
        std::perror(argv[1]);
        return 2;
    }
    return 0;
}
