// The angle: one bare double.
#include "frame/frame.hpp"
#include "frame/payload.hpp"

namespace {
constexpr auto radianPayload = [](auto& io, auto& value) { return io(zelarmt::bare(value.angle)); };
}  // namespace

ZELARMT_EXPORT_OPERATIONS(radian, radianPayload)
