// Makes seed inputs for the records and round-trip targets from an archive
// file, such as one written by `zelarmt sample`: for each archive object whose
// first record has a known tag, a records seed for the nested load (the whole
// object), one for the field reader (the object after the first preamble), and
// a round-trip seed (the loaded value's bytes, or its payload for the types
// with lists), each led by the byte that names the type and the reader
// (fuzz/types.hpp).
// Usage: zelarmt_fuzz_seeds ARCHIVE OUTPUT_FOLDER NAME_PREFIX
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "types.hpp"

namespace {

namespace fs = std::filesystem;

bool writeSeed(const fs::path& path, std::uint8_t lead, const void* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(lead));
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return out.good();
}

// The three seeds of the object, whose first record is a T with its payload at `payloadStart`.
template <class T>
bool writeSeeds(const fs::path& output, const std::string& name, carca_archiveObjectLoad object,
                std::uint64_t payloadStart) {
    const std::uint8_t nestedLead = zelarmt_fuzz::leadByte<T>;
    const std::uint8_t fieldLead = nestedLead | zelarmt_fuzz::fieldReaderBit;
    if (!writeSeed(output / "records" / (name + "-nested"), nestedLead, object.bytes, object.size) ||
        !writeSeed(output / "records" / (name + "-field"), fieldLead, object.bytes + payloadStart,
                   object.size - payloadStart))
        return false;
    zelarmt::Value<T> value;
    if (zelarmt::Traits<T>::nestedLoad(&object, &value.get()) < 0) return false;
    if constexpr (!zelarmt::ownsLists<T>) {
        return writeSeed(output / "roundtrip" / name, nestedLead, &value.get(), sizeof(T));
    } else {
        return writeSeed(output / "roundtrip" / name, nestedLead, object.bytes + payloadStart,
                         object.readPosition - payloadStart);
    }
}

int makeSeeds(const char* archivePath, const fs::path& output, const std::string& prefix) {
    fs::create_directories(output / "records");
    fs::create_directories(output / "roundtrip");
    zelarmt::ArchiveLoad archive = zelarmt::ArchiveLoad::openFile(archivePath);
    zelarmt::ObjectLoad taken;
    carca_archiveObjectLoad& object = taken.get();
    bool written = true;
    for (std::uint32_t number = 0;
         written && carca_archiveLoad_popFrontArchiveObjectLoad(archive.get(), &object) >= 0; ++number) {
        // Read, not peeked: the payload starts where the preamble ends.
        zelarmt::Preamble preamble;
        if (carca_archiveObjectLoad_readPreamble(&object, &preamble.version, &preamble.tag, &preamble.length) < 0)
            continue;
        const std::uint64_t payloadStart = object.readPosition;
        object.readPosition = 0;
        zelarmt::withTag(preamble.tag, [&](auto type) {
            using T = typename decltype(type)::type;
            const std::string name = prefix + "-" + std::to_string(number) + "-" + zelarmt::Traits<T>::name;
            written = writeSeeds<T>(output, name, object, payloadStart);
        });
    }
    return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ARCHIVE OUTPUT_FOLDER NAME_PREFIX\n", argv[0]);
        return 2;
    }
    try {
        return makeSeeds(argv[1], argv[2], argv[3]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", argv[1], failure.what());
        return 1;
    }
}
