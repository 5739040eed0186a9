// Archives read as a stream (carca_archiveLoad_openStream): the header when
// the stream is opened, then one frame each time an object is taken.
#ifndef ZELARCA_STREAM_HPP
#define ZELARCA_STREAM_HPP

#include <cstdint>

#include "archive.hpp"
#include "format.hpp"
#include "internal.hpp"

namespace zelarca {

// What a stream load keeps beside the archive load's count, taken and
// nextFrame (the stream offset of the next frame).
struct Stream {
    int fd = -1;          // not owned
    c_Int32 failure = 0;  // the first failed take, given again from then on
    int failureErrno = 0;
};

c_Int32 popFrontStream(carca_archiveLoad& archive, carca_archiveObjectLoad* object);
std::uint64_t streamNextObjectOffset(const carca_archiveLoad& archive);

}  // namespace zelarca

#endif
