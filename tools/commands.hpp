// The tool's commands. Each returns the exit status, or throws Failure.
#ifndef ZELARMT_TOOL_COMMANDS_HPP
#define ZELARMT_TOOL_COMMANDS_HPP

#include <cstdint>
#include <string>

namespace zelarmt_tool {

struct SampleOptions {
    std::string path;
    int polyCount = 3;    // doubles in the polynomial transform's list
    int deformCount = 2;  // control vectors of the deformable transform
    int repeat = 1;       // times the fourteen records are written
};
int sampleCommand(const SampleOptions& options);

int dumpCommand(const std::string& path, bool json);
int checkCommand(const std::string& path, bool quiet);
int fromJsonCommand(const std::string& input, const std::string& output);

}  // namespace zelarmt_tool

#endif
