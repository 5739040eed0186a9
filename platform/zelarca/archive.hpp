// The archive save and the archive load, defined here so that tests of the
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

namespace zelarca {
struct Stream;  // stream.hpp
struct StreamRelease {
    void operator()(Stream* stream) const;
};
}  // namespace zelarca

// An archive load reads its checked bytes from a block of its own or from a
// file, or, opened on a stream, each frame as it is taken (stream.hpp);
// objects are taken out from the front, each into a block of its own. From a
// file, they are taken out of one run (format.hpp) at a time, read again and
// found to be the run checked at opening before any of its objects is handed
// out; a run of one large object is read straight into its block.
struct carca_archiveLoad {
    zelarca::ArchiveBytes bytes;
    std::unique_ptr<zelarca::Stream, zelarca::StreamRelease> stream;
    zelarca::RunList runs;  // a file's, as checked at opening
    std::uint32_t count = 0;
    std::uint32_t taken = 0;
    std::uint64_t nextFrame = zelarca::archiveHeaderSize;  // offset of the next object's frame
    // The bytes [heldStart, heldEnd) of the archive at `held`, known to be
    // those checked at opening: the whole block, or the window holding a run.
    const c_UInt8* held = nullptr;
    std::uint64_t heldStart = zelarca::archiveHeaderSize;
    std::uint64_t heldEnd = zelarca::archiveHeaderSize;
    std::size_t nextRun = 0;  // the run that begins at heldEnd
};

#endif
