// Arbitrary bytes as an archive file. Diagnosing gives the result that opening
// gives; an archive that opens hands out every object it counts, each of whose
// bytes can be read; and a second load over the same bytes takes each object
// with the top-level load of the type named by its first record's tag, which
// must refuse what it cannot read without crashing, leaking or asking for far
// more memory than the object could fill.
#include <cstddef>
#include <cstdint>

#include "types.hpp"

namespace {

using namespace zelarmt_fuzz;

// Takes every object out and reads each byte of it; the tags of the objects'
// first records into `tags` (0 where an object has no preamble).
std::uint32_t takeAllObjects(carca_archiveLoad* archive, c_Int32* tags, std::uint32_t tagCapacity) {
    ObjectLoad taken;
    std::uint32_t count = 0;
    while (carca_archiveLoad_popFrontArchiveObjectLoad(archive, &taken.object) >= 0) {
        c_Int32 tag = 0;
        if (!peekTag(taken.object, tag)) tag = 0;
        if (count < tagCapacity) tags[count] = tag;
        ++count;
        c_UInt8 byte = 0;
        while (carca_archiveObjectLoad_popFront_c_UInt8(&taken.object, &byte) >= 0) {
        }
        if (taken.object.readPosition != taken.object.size) __builtin_trap();
    }
    return count;
}

void loadByTag(carca_archiveLoad* archive, c_Int32 tag) {
    const bool known = visitTypeWithTag(tag, [&](auto type) {
        using T = typename decltype(type)::type;
        Value<T> value;
        (void)Type<T>::topLoad(archive, &value.value);
    });
    if (!known) {
        ObjectLoad skipped;
        (void)carca_archiveLoad_popFrontArchiveObjectLoad(archive, &skipped.object);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t objectIndex = 0;
    std::uint64_t offset = 0;
    const c_Int32 diagnosis = carca_archive_diagnose(data, size, &objectIndex, &offset);
    ArchiveLoad first;
    const c_Int32 opened = carca_archiveLoad_openBuffer(data, size, &first.archive);
    if (diagnosis != opened) __builtin_trap();
    if (opened < 0) {
        if (first.archive != nullptr) __builtin_trap();
        return 0;
    }
    std::uint32_t counted = 0;
    if (carca_archiveLoad_remainingObjects(first.archive, &counted) < 0) __builtin_trap();

    constexpr std::uint32_t loadedObjects = 64;
    c_Int32 tags[loadedObjects] = {};
    if (takeAllObjects(first.archive, tags, loadedObjects) != counted) __builtin_trap();

    ArchiveLoad second;
    if (carca_archiveLoad_openBuffer(data, size, &second.archive) < 0) __builtin_trap();
    for (std::uint32_t i = 0; i < counted && i < loadedObjects; ++i) loadByTag(second.archive, tags[i]);
    return 0;
}
