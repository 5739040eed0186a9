// Differential: the tool's check and the library's own loads must agree on
// every archive file. The library's side opens the bytes with the archive
// service and loads each object's records, one after another, with the nested
// load of the type that each preamble names (zelarmt::loadNext), until the
// object ends; the archive is sound when every load succeeds, or when the
// object's first record cannot be a record at all (no preamble, a tag of no
// type, a length the nested load refuses), for then the object holds bare
// fields. The tool must call the archive sound exactly then.
#include <cstddef>
#include <cstdint>

#include "tool_input.hpp"
#include "zelarmt.hpp"

namespace {

// Loads the object's records with zelarmt::loadNext until the object ends;
// false at the first record that cannot be loaded, unless the object holds
// bare fields.
bool loadsRecords(carca_archiveObjectLoad& object) {
    for (bool first = true; object.readPosition < object.size; first = false) {
        const std::uint64_t before = object.readPosition;
        zelarmt::Preamble preamble;
        if (first && (zelarmt::peekPreamble(object, preamble) < 0 || !zelarmt::withTag(preamble.tag, [](auto) {}))) {
            return true;
        }
        try {
            (void)zelarmt::loadNext(object, [](const auto&) {});
        } catch (const zelarmt::Error& error) {
            return first && error.code() == resultBadRecordLength;
        }
        if (object.readPosition <= before) __builtin_trap();
    }
    return true;
}

bool libraryLoadsAll(const std::uint8_t* data, std::size_t size) {
    carca_archiveLoad* opened = nullptr;
    if (carca_archiveLoad_openBuffer(data, size, &opened) < 0) return false;
    const zelarmt::ArchiveLoad load(opened);
    zelarmt::ObjectLoad taken;
    bool sound = true;
    while (sound && carca_archiveLoad_popFrontArchiveObjectLoad(load.get(), &taken.get()) >= 0)
        sound = loadsRecords(taken.get());
    return sound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool toolFindsProblem = zelarmt_fuzz::walkWithTool(data, size, false).has_value();
    const bool librarySound = libraryLoadsAll(data, size);
    if (toolFindsProblem == librarySound) __builtin_trap();
    return 0;
}
