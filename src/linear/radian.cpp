// The angle: one bare double (its description: zelarmt_members.hpp).
#include "frame/frame.hpp"
#include "frame/payload.hpp"

ZELARMT_EXPORT_OPERATIONS(radian)
