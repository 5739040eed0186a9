// zelarmt: writes, shows, checks and converts archives of geometry values.
#include <cstdio>
#include <exception>
#include <new>

#include "command.hpp"
#include "support.hpp"

namespace {

int fail(const std::string& message, int status) {
    // Flushed first, so that output already written comes before the message when both streams go
    // to one place.
    std::fflush(stdout);
    std::fprintf(stderr, "zelarmt: %s\n", message.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zelarmt_tool;
    try {
        return runCommandLine(argc, argv);
    } catch (const Failure& failure) {
        // Only a Failure brings its own exit status.
        return fail(failure.what(), failure.status());
    } catch (const std::bad_alloc&) {
        return fail("out of memory", exitUsage);
    } catch (const zelarmt::Error& error) {
        return fail(resultWords(error.code()), exitUsage);
    } catch (const std::exception& error) {
        return fail(error.what(), exitUsage);
    }
}
