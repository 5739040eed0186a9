// Registered types: the archive service builds a value of a registered type
// itself, from storage of the registered size, the registered constructor
// and the registered field reader.
//
// Registrations are made at load time from the static initialiser of another
// library, which may run before this library's own initialisers. The table
// is therefore plain zero-initialised data and the lock a constant
// initialiser: nothing here needs dynamic initialisation.
#include <pthread.h>

#include <cstdint>
#include <cstdlib>

#include "internal.hpp"
#include "zelarmt_types.h"

namespace {

struct Registration {
    c_Int32 tag;
    c_Int32 size;
    carca_registeredConstructor construct;  // null: the slot is free
    carca_registeredFieldReader read;
};

constexpr int registrationCapacity = 64;
constinit Registration registrations[registrationCapacity] = {};
constinit int registrationCount = 0;
constinit pthread_mutex_t registrationLock = PTHREAD_MUTEX_INITIALIZER;

// A copy of the registration for `tag`, taken under the lock, so that a
// registration made meanwhile by a library being loaded on another thread
// cannot be seen half written.
bool findRegistration(c_Int32 tag, Registration* found) {
    bool present = false;
    pthread_mutex_lock(&registrationLock);
    for (int i = 0; i < registrationCount; ++i) {
        if (registrations[i].tag == tag) {
            *found = registrations[i];
            present = true;
            break;
        }
    }
    pthread_mutex_unlock(&registrationLock);
    return present;
}

// Builds the value in `storage` from the object's first record.
c_Int32 buildValue(const Registration& registration, carca_archiveObjectLoad* object, cmath_xformPerspective* storage) {
    c_Int32 result = registration.construct(storage);
    if (result < 0) return result;
    c_Int32 version = 0;
    c_Int32 tag = 0;
    c_Int32 length = 0;
    result = zelarca::readPreamble(object, &version, &tag, &length);
    if (result < 0) return result;
    if (version == 0 || tag != registration.tag) return carcaResultRecordMismatch;
    return registration.read(object, storage);
}

}  // namespace

ZELARCA_EXPORT c_Int32 carca_install_archiveAllocatorAndConstructorFromFunctions(
    c_Int32 tag, carca_registeredConstructor construct, carca_registeredFieldReader read, c_Int32 size) {
    if (construct == nullptr || read == nullptr) return carcaResultNullArgument;
    if (size < static_cast<c_Int32>(sizeof(cmath_xformPerspective))) return carcaResultBadRegistration;
    c_Int32 result = 0;
    pthread_mutex_lock(&registrationLock);
    int slot = 0;
    while (slot < registrationCount && registrations[slot].tag != tag) ++slot;
    if (slot == registrationCapacity) {
        result = carcaResultOutOfMemory;
    } else {
        registrations[slot] = Registration{tag, size, construct, read};
        if (slot == registrationCount) ++registrationCount;
    }
    pthread_mutex_unlock(&registrationLock);
    return result;
}

ZELARCA_EXPORT c_Int32 carca_archiveLoad_popFrontRegistered(carca_archiveLoad* archive, c_Int32 tag,
                                                            cmath_xformPerspective** value) {
    if (value == nullptr) return carcaResultNullArgument;
    *value = nullptr;
    if (archive == nullptr) return carcaResultNullArgument;
    Registration registration;
    if (!findRegistration(tag, &registration)) return carcaResultNotRegistered;
    // The storage is had before the object is taken, so that running out of
    // memory leaves the archive as it was.
    void* storage = std::calloc(1, static_cast<std::size_t>(registration.size));
    if (storage == nullptr) return carcaResultOutOfMemory;
    carca_archiveObjectLoad object;
    c_Int32 result = zelarca::objectLoadConstruct(&object);
    if (result >= 0) result = zelarca::popFrontObject(archive, &object);
    if (result >= 0) result = buildValue(registration, &object, static_cast<cmath_xformPerspective*>(storage));
    (void)zelarca::objectLoadDestruct(&object);
    if (result < 0) {
        std::free(storage);
        return result;
    }
    *value = static_cast<cmath_xformPerspective*>(storage);
    return result;
}

ZELARCA_EXPORT void carca_registeredValue_release(cmath_xformPerspective* value) { std::free(value); }
