// Arbitrary bytes as the content of one archive object. The first byte picks
// a type and a reader: its low seven bits are the type's tag - 128, its high
// bit chooses the field reader (bare payloads) over the nested load (records
// with a preamble); a byte that names no type makes the input uninteresting.
// The rest is read, one value after another, until a read fails or the object
// ends; then the value is saved again and destroyed. Every reader must refuse
// what it cannot read without crashing, hanging, leaking, reading outside the
// object or asking for far more memory than the object could fill, and
// whatever a failed load leaves must still save and destroy safely.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "types.hpp"

namespace {

template <class T>
void readValues(std::vector<c_UInt8>& bytes, bool fieldReader) {
    using Traits = zelarmt::Traits<T>;
    zelarmt::Value<T> target;
    carca_archiveObjectLoad object{bytes.size(), 0, bytes.data()};
    while (object.readPosition < object.size) {
        const std::uint64_t before = object.readPosition;
        const c_Int32 result =
            fieldReader ? Traits::fieldLoad(&object, &target.get()) : Traits::nestedLoad(&object, &target.get());
        if (result < 0) break;
        // A successful read always moves forward: a reader walking values cannot loop.
        if (object.readPosition <= before) __builtin_trap();
    }
    zelarmt::ObjectSave again;
    (void)Traits::nestedSave(&again.get(), &target.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<c_UInt8> bytes(data + 1, data + size);
    const bool fieldReader = (data[0] & zelarmt_fuzz::fieldReaderBit) != 0;
    const auto lead = static_cast<std::uint8_t>(data[0] & ~zelarmt_fuzz::fieldReaderBit);
    zelarmt_fuzz::withLeadByte(lead, [&](auto type) {
        readValues<typename decltype(type)::type>(bytes, fieldReader);
    });
    return 0;
}
