// cereal's binary archive, when the benchmark is built with it.
#include "cases.hpp"

#if ZELARMT_BENCH_HAVE_CEREAL
#include <cereal/archives/binary.hpp>
#include <cereal/types/vector.hpp>
#include <istream>
#include <ostream>

#include "peers.hpp"

template <class Ar, bench::PeerValue T>
void serialize(Ar& ar, T& value) {
    bench::peerFields(ar, value);
}

namespace bench {
using ::serialize;  // found by argument-dependent lookup for the structs in this namespace
}

namespace bench {
namespace {
// cereal reads and writes through a stream over the buffer.
struct CerealTraits {
    struct OutArchive {
        std::ostream stream;
        cereal::BinaryOutputArchive archive;
        explicit OutArchive(std::streambuf& buffer) : stream(&buffer), archive(stream) {}
        template <class V>
        OutArchive& operator&(V& value) {
            archive(value);
            return *this;
        }
    };
    struct InArchive {
        std::istream stream;
        cereal::BinaryInputArchive archive;
        explicit InArchive(std::streambuf& buffer) : stream(&buffer), archive(stream) {}
        template <class V>
        InArchive& operator&(V& value) {
            archive(value);
            return *this;
        }
    };
};
}  // namespace

void addPeerCerealCases() { addPeerCases<CerealTraits>("cereal"); }
bool builtWithCereal() { return true; }
}  // namespace bench
#else
namespace bench {
void addPeerCerealCases() {}
bool builtWithCereal() { return false; }
}  // namespace bench
#endif
