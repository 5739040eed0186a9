// Arbitrary bytes as an archive file: opening either refuses them or hands out
// objects whose every byte can be read, and diagnosing agrees with opening.
#include <cstddef>
#include <cstdint>

#include "zelarca.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t objectIndex = 0;
    std::uint64_t offset = 0;
    const c_Int32 diagnosis = carca_archive_diagnose(data, size, &objectIndex, &offset);
    carca_archiveLoad* archive = nullptr;
    const c_Int32 opened = carca_archiveLoad_openBuffer(data, size, &archive);
    if ((diagnosis < 0) != (opened < 0)) __builtin_trap();
    if (opened < 0) return 0;
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    while (carca_archiveLoad_popFrontArchiveObjectLoad(archive, &object) >= 0) {
        c_UInt8 byte = 0;
        while (carca_archiveObjectLoad_popFront_c_UInt8(&object, &byte) >= 0) {
        }
        if (object.readPosition != object.size) __builtin_trap();
    }
    carca_archiveObjectLoad_destruct(&object);
    carca_archiveLoad_destroy(archive);
    return 0;
}
