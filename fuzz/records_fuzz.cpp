// Arbitrary bytes as the content of one archive object. The first byte picks
// a type and a reader: modulo the type count it is the type's index in
// ZELARMT_TYPES, and the next bit chooses the nested load (records with a
// preamble) or the field reader (bare payloads). The rest is read, one value
// after another, until a read fails or the object ends; then the value is
// saved again and destroyed. Every reader must refuse what it cannot read
// without crashing, hanging, leaking, reading outside the object or asking for
// far more memory than the object could fill, and whatever a failed load
// leaves must still save and destroy safely.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "types.hpp"

namespace {

using namespace zelarmt_fuzz;

template <class T>
void readValues(std::vector<c_UInt8>& bytes, bool fieldReader) {
    Value<T> target;
    carca_archiveObjectLoad object{bytes.size(), 0, bytes.data()};
    while (object.readPosition < object.size) {
        const std::uint64_t before = object.readPosition;
        const c_Int32 result = fieldReader ? Type<T>::fieldLoad(&object, &target.value)
                                           : Type<T>::nestedLoad(&object, &target.value);
        if (result < 0) break;
        // A successful read always moves forward: a reader walking values cannot loop.
        if (object.readPosition <= before) __builtin_trap();
    }
    ObjectSave again;
    (void)Type<T>::nestedSave(&again.object, &target.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<c_UInt8> bytes(data + 1, data + size);
    const bool fieldReader = (data[0] / ZELARMT_TYPE_COUNT) % 2 == 1;
    visitTypeAt(data[0] % ZELARMT_TYPE_COUNT,
                [&](auto type) { readValues<typename decltype(type)::type>(bytes, fieldReader); });
    return 0;
}
