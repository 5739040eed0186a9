// zelarmt: writes, shows, checks and converts archives of geometry values.
#include <csignal>
#include <exception>
#include <new>

#include "core/command.hpp"
#include "core/support.hpp"

namespace {

int fail(const std::string& message, int status) {
    zelarmt_tool::tell(message);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zelarmt_tool;
    // A reader that goes away (`zelarmt dump ... | head`) makes the next
    // write fail with EPIPE, which ends the command with exit status 2 as
    // any output that cannot be written does, rather than the signal.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return runCommandLine(argc, argv);
    } catch (const Failure& failure) {
        return fail(failure.what(), failure.status());
    } catch (const std::bad_alloc&) {
        return fail("out of memory", exitUsage);
    } catch (const zelarmt::Error& error) {
        return fail(error.what(), exitUsage);
    } catch (const std::exception& error) {
        return fail(error.what(), exitUsage);
    }
}
