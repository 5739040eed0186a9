// The table of registered types, named here so that tests of the service's
// internals can see that a full table takes nothing past its end.
#ifndef ZELARCA_REGISTRATION_HPP
#define ZELARCA_REGISTRATION_HPP

#include "internal.hpp"

namespace zelarca {

struct Registration {
    c_Int32 tag;
    c_Int32 size;
    carca_registeredConstructor construct;
    carca_registeredFieldReader read;
    carca_registeredDestructor destroy;  // null: the storage is only freed
};

// How many type tags can be registered; a new tag past them is refused with
// carcaResultRegistrationFull.
inline constexpr int registrationCapacity = 64;

struct RegistrationTable {
    Registration slots[registrationCapacity];
    int count;
};

extern RegistrationTable registrationTable;

}  // namespace zelarca

#endif
