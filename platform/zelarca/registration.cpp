// Registered types: the archive service builds a value of a registered type
// itself, from storage of the registered size, the registered constructor
// and the registered field reader, and releases it through the registered
// destructor, when there is one.
//
// Registrations are made at load time from the static initialiser of another
// library, which may run before this library's own initialisers. The table
// is therefore plain zero-initialised data and the lock a constant
// initialiser: nothing here needs dynamic initialisation.
#include "registration.hpp"

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zelarmt_types.h"

namespace zelarca {

constinit RegistrationTable registrationTable = {};

namespace {

constinit pthread_mutex_t registrationLock = PTHREAD_MUTEX_INITIALIZER;

// A value built here is preceded in its block by the destructor to run when
// it is released; the header keeps the value as aligned as the block.
struct ValueHeader {
    alignas(std::max_align_t) carca_registeredDestructor destroy;
};

ValueHeader* headerOf(cmath_xformPerspective* value) {
    return reinterpret_cast<ValueHeader*>(reinterpret_cast<unsigned char*>(value) - sizeof(ValueHeader));
}

// A copy of the registration for `tag`, taken under the lock, so that a
// registration made meanwhile by a library being loaded on another thread
// cannot be seen half written.
bool findRegistration(c_Int32 tag, Registration* found) {
    bool present = false;
    pthread_mutex_lock(&registrationLock);
    for (int i = 0; i < registrationTable.count; ++i) {
        if (registrationTable.slots[i].tag == tag) {
            *found = registrationTable.slots[i];
            present = true;
            break;
        }
    }
    pthread_mutex_unlock(&registrationLock);
    return present;
}

// Reads the object's first record into a constructed value.
c_Int32 readValue(const Registration& registration, carca_archiveObjectLoad* object, cmath_xformPerspective* value) {
    c_Int32 version = 0;
    c_Int32 tag = 0;
    c_Int32 length = 0;
    c_Int32 result = readPreamble(object, &version, &tag, &length);
    if (result < 0) return result;
    if (version == 0 || tag != registration.tag) return carcaResultRecordMismatch;
    return registration.read(object, value);
}

void releaseValue(cmath_xformPerspective* value) {
    ValueHeader* header = headerOf(value);
    if (header->destroy != nullptr) (void)header->destroy(value);
    std::free(header);
}

}  // namespace
}  // namespace zelarca

using namespace zelarca;

c_Int32 carca_install_archiveAllocatorAndConstructorFromFunctions(
    c_Int32 tag, carca_registeredConstructor construct, carca_registeredFieldReader read, c_Int32 size) {
    if (construct == nullptr || read == nullptr) return carcaResultNullArgument;
    if (size < static_cast<c_Int32>(sizeof(cmath_xformPerspective))) return carcaResultBadRegistration;
    c_Int32 result = 0;
    pthread_mutex_lock(&registrationLock);
    int slot = 0;
    while (slot < registrationTable.count && registrationTable.slots[slot].tag != tag) ++slot;
    if (slot == registrationCapacity) {
        result = carcaResultRegistrationFull;
    } else {
        registrationTable.slots[slot] = Registration{tag, size, construct, read, nullptr};
        if (slot == registrationTable.count) ++registrationTable.count;
    }
    pthread_mutex_unlock(&registrationLock);
    return result;
}

c_Int32 carca_install_archiveDestructorFromFunction(c_Int32 tag, carca_registeredDestructor destroy) {
    c_Int32 result = carcaResultNotRegistered;
    pthread_mutex_lock(&registrationLock);
    for (int i = 0; i < registrationTable.count; ++i) {
        if (registrationTable.slots[i].tag == tag) {
            registrationTable.slots[i].destroy = destroy;
            result = 0;
            break;
        }
    }
    pthread_mutex_unlock(&registrationLock);
    return result;
}

c_Int32 carca_archiveLoad_popFrontRegistered(carca_archiveLoad* archive, c_Int32 tag,
                                                            cmath_xformPerspective** value) {
    if (value == nullptr) return carcaResultNullArgument;
    *value = nullptr;
    if (archive == nullptr) return carcaResultNullArgument;
    Registration registration;
    if (!findRegistration(tag, &registration)) return carcaResultNotRegistered;
    // The storage is had before the object is taken, so that running out of
    // memory leaves the archive as it was.
    auto* header = static_cast<ValueHeader*>(
        std::calloc(1, sizeof(ValueHeader) + static_cast<std::size_t>(registration.size)));
    if (header == nullptr) return carcaResultOutOfMemory;
    auto* storage = reinterpret_cast<cmath_xformPerspective*>(header + 1);
    carca_archiveObjectLoad object;
    c_Int32 result = objectLoadConstruct(&object);
    if (result >= 0) result = popFrontObject(archive, &object);
    bool constructed = false;
    if (result >= 0) {
        result = registration.construct(storage);
        constructed = result >= 0;
    }
    // From here on the value is released through its destructor.
    if (constructed) header->destroy = registration.destroy;
    if (result >= 0) result = readValue(registration, &object, storage);
    (void)objectLoadDestruct(&object);
    if (result < 0) {
        if (constructed) {
            releaseValue(storage);
        } else {
            std::free(header);
        }
        return result;
    }
    *value = storage;
    return result;
}

void carca_registeredValue_release(cmath_xformPerspective* value) {
    if (value != nullptr) releaseValue(value);
}
