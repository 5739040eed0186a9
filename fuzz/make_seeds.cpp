// Makes seed inputs for the records and round-trip targets from an archive
// file, such as one written by `zelarmt sample`: for each archive object whose
// first record has a known tag, a records seed for the nested load (the whole
// object), one for the field reader (the object after the first preamble), and
// a round-trip seed (the loaded value's bytes, or its payload for the types
// with lists), each led by the byte that picks the type and the reader.
// Usage: zelarmt_fuzz_seeds ARCHIVE OUTPUT_FOLDER NAME_PREFIX
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "types.hpp"

namespace {

using namespace zelarmt_fuzz;

const char* const typeNames[] = {
#define ZELARMT_FUZZ_TYPE_NAME(name, listedTag) #name,
    ZELARMT_TYPES(ZELARMT_FUZZ_TYPE_NAME)
#undef ZELARMT_FUZZ_TYPE_NAME
};

std::size_t indexOfTag(c_Int32 tag) {
    std::size_t index = 0;
    std::size_t found = ZELARMT_TYPE_COUNT;
#define ZELARMT_FUZZ_INDEX_OF(name, listedTag)                 \
    if (tag == cmath_##name##_tag) found = index;   \
    ++index;
    ZELARMT_TYPES(ZELARMT_FUZZ_INDEX_OF)
#undef ZELARMT_FUZZ_INDEX_OF
    return found;
}

bool writeSeed(const std::filesystem::path& path, std::uint8_t lead, const void* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(lead));
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return out.good();
}

// The round-trip seed of the record at the start of `object`.
template <class T>
bool writeRoundTripSeed(const std::filesystem::path& path, std::uint8_t lead, carca_archiveObjectLoad object,
                        std::uint64_t payloadStart) {
    Value<T> value;
    if (Type<T>::nestedLoad(&object, &value.value) < 0) return false;
    if constexpr (!ownsStorage<T>) {
        return writeSeed(path, lead, &value.value, sizeof value.value);
    } else {
        return writeSeed(path, lead, object.bytes + payloadStart, object.readPosition - payloadStart);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ARCHIVE OUTPUT_FOLDER NAME_PREFIX\n", argv[0]);
        return 2;
    }
    const std::filesystem::path output = argv[2];
    const std::string prefix = argv[3];
    std::filesystem::create_directories(output / "records");
    std::filesystem::create_directories(output / "roundtrip");
    ArchiveLoad archive;
    if (carca_archiveLoad_openFile(argv[1], &archive.archive) < 0) {
        std::fprintf(stderr, "%s: not a readable archive\n", argv[1]);
        return 1;
    }
    ObjectLoad taken;
    carca_archiveObjectLoad& object = taken.object;
    int status = 0;
    for (std::uint32_t number = 0;
         status == 0 && carca_archiveLoad_popFrontArchiveObjectLoad(archive.archive, &object) >= 0; ++number) {
        c_Int32 version = 0, tag = 0, length = 0;
        if (carca_archiveObjectLoad_readPreamble(&object, &version, &tag, &length) < 0) continue;
        const std::uint64_t payloadStart = object.readPosition;
        object.readPosition = 0;
        const std::size_t index = indexOfTag(tag);
        if (index == ZELARMT_TYPE_COUNT) continue;
        const std::string name = prefix + "-" + std::to_string(number) + "-" + typeNames[index];
        const auto nestedLead = static_cast<std::uint8_t>(index);
        const auto fieldLead = static_cast<std::uint8_t>(index + ZELARMT_TYPE_COUNT);
        bool written = writeSeed(output / "records" / (name + "-nested"), nestedLead, object.bytes, object.size) &&
                       writeSeed(output / "records" / (name + "-field"), fieldLead, object.bytes + payloadStart,
                                 object.size - payloadStart);
        visitTypeAt(index, [&](auto type) {
            using T = typename decltype(type)::type;
            written = written && writeRoundTripSeed<T>(output / "roundtrip" / name, nestedLead, object, payloadStart);
        });
        if (!written) status = 1;
    }
    return status;
}
