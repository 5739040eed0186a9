// Arbitrary bytes as an archive file. Diagnosing gives the result that opening
// gives; an archive that opens hands out every object it counts, each of whose
// bytes can be read; and a second load over the same bytes takes each object
// with the top-level load of the type named by its first record's tag, which
// must refuse what it cannot read without crashing, leaking or asking for far
// more memory than the object could fill.
#include <cstddef>
#include <cstdint>

#include "zelarmt.hpp"

namespace {

// Takes every object out and reads each byte of it; the tags of the objects'
// first records into `tags` (0 where an object has no preamble).
std::uint32_t takeAllObjects(carca_archiveLoad* archive, c_Int32* tags, std::uint32_t tagCapacity) {
    zelarmt::ObjectLoad taken;
    carca_archiveObjectLoad& object = taken.get();
    std::uint32_t count = 0;
    while (carca_archiveLoad_popFrontArchiveObjectLoad(archive, &object) >= 0) {
        zelarmt::Preamble preamble;
        if (zelarmt::peekPreamble(object, preamble) < 0) preamble.tag = 0;
        if (count < tagCapacity) tags[count] = preamble.tag;
        ++count;
        c_UInt8 byte = 0;
        while (carca_archiveObjectLoad_popFront_c_UInt8(&object, &byte) >= 0) {
        }
        if (object.readPosition != object.size) __builtin_trap();
    }
    return count;
}

void loadByTag(carca_archiveLoad* archive, c_Int32 tag) {
    const bool known = zelarmt::withTag(tag, [&](auto type) {
        using T = typename decltype(type)::type;
        zelarmt::Value<T> value;
        (void)zelarmt::Traits<T>::topLoad(archive, &value.get());
    });
    if (!known) {
        zelarmt::ObjectLoad skipped;
        (void)carca_archiveLoad_popFrontArchiveObjectLoad(archive, &skipped.get());
    }
}

// The archive load that openBuffer makes of the bytes, owned; `opened` its result.
zelarmt::ArchiveLoad openBuffer(const std::uint8_t* data, std::size_t size, c_Int32& opened) {
    carca_archiveLoad* archive = nullptr;
    opened = carca_archiveLoad_openBuffer(data, size, &archive);
    if (opened < 0 && archive != nullptr) __builtin_trap();
    return zelarmt::ArchiveLoad(archive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t objectIndex = 0;
    std::uint64_t offset = 0;
    const c_Int32 diagnosis = carca_archive_diagnose(data, size, &objectIndex, &offset);
    c_Int32 opened = 0;
    const zelarmt::ArchiveLoad first = openBuffer(data, size, opened);
    if (diagnosis != opened) __builtin_trap();
    if (opened < 0) return 0;
    std::uint32_t counted = 0;
    if (carca_archiveLoad_remainingObjects(first.get(), &counted) < 0) __builtin_trap();

    constexpr std::uint32_t loadedObjects = 64;
    c_Int32 tags[loadedObjects] = {};
    if (takeAllObjects(first.get(), tags, loadedObjects) != counted) __builtin_trap();

    const zelarmt::ArchiveLoad second = openBuffer(data, size, opened);
    if (opened < 0) __builtin_trap();
    for (std::uint32_t i = 0; i < counted && i < loadedObjects; ++i) loadByTag(second.get(), tags[i]);
    return 0;
}
