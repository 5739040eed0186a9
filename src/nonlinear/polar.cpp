// Polar transform. Its archive order differs from its memory order twice: the
// fifth and sixth numbers come before the first four, and the second flag
// before the first (its description: zelarmt_members.hpp). The load puts each
// value back into its own member.
#include "frame/frame.hpp"
#include "frame/payload.hpp"

ZELARMT_EXPORT_OPERATIONS(xformPolar)
