// The archive save, defined here so that tests of the
// service's internals can reach the limits without filling them.
#ifndef ZELARCA_ARCHIVE_HPP
#define ZELARCA_ARCHIVE_HPP

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files.hpp"
#include "format.hpp"
#include "internal.hpp"
#include "sources.hpp"

// An archive save keeps its objects' frames in one growing block, laid out
// as the archive file holds them after its header, or, bound to a file,
// writes each object out as it comes.
struct carca_archiveSave {
    carca_archiveSave() = default;
    carca_archiveSave(const carca_archiveSave&) = delete;
    carca_archiveSave& operator=(const carca_archiveSave&) = delete;
    ~carca_archiveSave();

    c_UInt8* frames = nullptr;  // a block of the C heap, `framesCapacity` long, `framesSize` used
    std::uint64_t framesSize = 0;
    std::uint64_t framesCapacity = 0;
    std::uint32_t count = 0;
    zelarca::PendingFile file;  // a bound save's file, until the commit
    bool bound = false;
    bool committed = false;
    c_Int32 failure = 0;  // a bound save's first failed write, returned from then on
    int failureErrno = 0;
};

#endif
