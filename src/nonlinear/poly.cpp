// Polynomial transform: fixed members around a counted list of doubles held
// in a block of the system service (its description: zelarmt_members.hpp).
// The load resizes that block to the archived count before it reads the
// numbers.
#include "frame/frame.hpp"
#include "frame/payload.hpp"

// A positive count with no block is refused before anything is written.
c_Int32 zelarmt::writePayload(carca_archiveObjectSave* object, const cmath_xformPoly& value) {
    if (value.count > 0 && value.numberList == nullptr) return resultIncompleteValue;
    Writer io(object);
    return visitPayload(io, value);
}
ZELARMT_PAYLOAD_READER(xformPoly)
ZELARMT_EXPORT_FIELD_OPERATIONS(xformPoly)
ZELARMT_EXPORT_FRAMED_OPERATIONS(xformPoly)
