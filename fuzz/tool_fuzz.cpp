// Arbitrary bytes as an archive file read by the tool's reading path, the walk
// that `zelarmt check` and `zelarmt dump` make, with the measure of the bytes
// each record holds beyond what its type reads: it must report a problem or
// finish, without crashing, throwing, leaking or asking for far more memory
// than the file could fill.
#include "tool_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)zelarmt_fuzz::walkWithTool(data, size, true);
    return 0;
}
