// Differential: the tool's check and the library's own loads must agree on
// every archive file. The library's side opens the bytes with the archive
// service and loads each object's records, one after another, with the nested
// load of the type that each preamble names, until the object ends; the
// archive is sound when every load succeeds. The tool must call the archive
// sound exactly then.
#include <cstddef>
#include <cstdint>

#include "tool_input.hpp"
#include "types.hpp"

namespace {

using namespace zelarmt_fuzz;

bool loadsRecords(carca_archiveObjectLoad& object) {
    while (object.readPosition < object.size) {
        c_Int32 tag = 0;
        if (!peekTag(object, tag)) return false;
        const std::uint64_t before = object.readPosition;
        bool loaded = false;
        if (!visitTypeWithTag(tag, [&](auto type) {
                using T = typename decltype(type)::type;
                Value<T> value;
                loaded = Type<T>::nestedLoad(&object, &value.value) >= 0;
            }))
            return false;
        if (!loaded) return false;
        if (object.readPosition <= before) __builtin_trap();
    }
    return true;
}

bool libraryLoadsAll(const std::uint8_t* data, std::size_t size) {
    ArchiveLoad load;
    if (carca_archiveLoad_openBuffer(data, size, &load.archive) < 0) return false;
    ObjectLoad taken;
    bool sound = true;
    while (sound && carca_archiveLoad_popFrontArchiveObjectLoad(load.archive, &taken.object) >= 0)
        sound = loadsRecords(taken.object);
    return sound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool toolFindsProblem = walkWithTool(data, size, false).has_value();
    const bool librarySound = libraryLoadsAll(data, size);
    if (toolFindsProblem == librarySound) __builtin_trap();
    return 0;
}
