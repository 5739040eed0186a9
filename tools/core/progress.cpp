/*
 * Draws a bar on one line of the terminal at standard error and redraws it in place. update calls
 * draw once `done` reaches nextCheck_; draw then reads the clock and returns early until next_,
 * which the constructor sets to the start plus the delay and each drawing moves on. The destructor
 * erases a drawn bar.
 */
#include "progress.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support.hpp"

namespace zelarmt_tool {

namespace {

using Clock = std::chrono::steady_clock;

// How long work runs before the bar appears. ZELARMT_PROGRESS_DELAY (in
// seconds) sets another delay, so that the bar can be seen on short work.
Clock::duration delay() {
    if (const char* text = std::getenv("ZELARMT_PROGRESS_DELAY")) {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        // Empty text, trailing characters and NaN fail this test and leave the default of one
        // second; the upper bound keeps the cast in range.
        if (end != text && *end == '\0' && seconds >= 0 && seconds < 86400) {
            return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        }
    }
    return std::chrono::seconds(1);
}

}  // namespace

Progress::Progress(std::string label, std::uint64_t total)
    : label_(printable(label)),
      total_(total),
      enabled_(total > 0 && ::isatty(STDERR_FILENO) == 1),
      step_(total / 1000 > 0 ? total / 1000 : 1) {
    if (enabled_) {
        start_ = Clock::now();
        next_ = start_ + delay();
    }
}

Progress::~Progress() {
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void Progress::draw(std::uint64_t done) {
    nextCheck_ = done + step_;
    const auto now = Clock::now();
    if (now < next_) return;
    next_ = now + std::chrono::milliseconds(100);
    if (done > total_) done = total_;
    constexpr int width = 30;
    // total_ is above zero here, as enabled_ requires it. 50 of 200 gives 0.25: 7 filled cells and
    // 25%.
    const double fraction = static_cast<double>(done) / static_cast<double>(total_);
    const int filled = static_cast<int>(fraction * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar, static_cast<int>(fraction * 100));
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace zelarmt_tool
