// The names of the archive service's result codes, from the one list
// of them in services/zelarca.h.
#include "internal.hpp"

const char* carca_resultName(c_Int32 result) {
    switch (result) {
#define CARCA_RESULT_NAME(identifier, code, name, text) \
    case identifier: return name;
        ZELARCA_RESULTS(CARCA_RESULT_NAME)
#undef CARCA_RESULT_NAME
        default: return nullptr;
    }
}
