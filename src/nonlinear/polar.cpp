// Polar transform. Its archive order differs from its memory order twice: the
// fifth and sixth numbers come before the first four, and the second flag
// before the first. The load puts each value back into its own member.
#include "frame/frame.hpp"
#include "frame/payload.hpp"

namespace {
using namespace zelarmt;

constexpr auto polarPayload = [](auto& io, auto& p) {
    return io(formatByte, p.linear,
              bare(p.number5), bare(p.number6), bare(p.number1), bare(p.number2), bare(p.number3), bare(p.number4),
              boolean(p.flag2), boolean(p.flag1),
              bare(p.number7), bare(p.number8), bare(p.number9), bare(p.number10), bare(p.number11), bare(p.number12),
              boolean(p.flag3), boolean(p.flag4));
};
}  // namespace

ZELARMT_EXPORT_OPERATIONS(xformPolar, polarPayload)
