// The C++ header on its own, first, as a client includes it.
#include "zelarmt.hpp"

// Every overload resolves for a type taken from the one list.
c_Int32 headerTestSave(zelarmt::ArchiveSave& archive, const cmath_xformPolar& value);
c_Int32 headerTestSave(zelarmt::ArchiveSave& archive, const cmath_xformPolar& value) {
    return zelarmt::nothrow::save(archive, value);
}
