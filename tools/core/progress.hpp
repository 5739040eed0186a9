// A progress bar on standard error, for work that takes a while: drawn only
// when standard error is a terminal, and only once the work has run for a
// second, so that short runs and redirected output never see it.
#ifndef ZELARMT_TOOL_PROGRESS_HPP
#define ZELARMT_TOOL_PROGRESS_HPP

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace zelarmt_tool {

class Progress {
public:
    // `total` units of work (bytes, say), described by `label`.
    Progress(std::string label, std::uint64_t total);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // Clears the bar when one was drawn.
    ~Progress();

    // `done` units are done. Cheap enough to call for every record: the
    // clock is read once a thousandth of the work more is done, finer than
    // the whole percents and the thirty cells that the bar shows.
    void update(std::uint64_t done) {
        if (enabled_ && done >= nextCheck_) draw(done);
    }

private:
    void draw(std::uint64_t done);
    std::string label_;
    std::uint64_t total_;
    bool enabled_;
    bool drawn_ = false;
    std::uint64_t step_;
    std::uint64_t nextCheck_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point next_;
};

}  // namespace zelarmt_tool

#endif
