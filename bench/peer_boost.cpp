// Boost.Serialization's binary archive, when the benchmark is built with it.
// The archived structs are neither tracked nor versioned, as plain data.
#include "cases.hpp"

#if ZELARMT_BENCH_HAVE_BOOST
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>

#include "peers.hpp"

namespace boost::serialization {
template <class Ar, bench::PeerValue T>
void serialize(Ar& ar, T& value, const unsigned int) {
    bench::peerFields(ar, value);
}
}  // namespace boost::serialization

#define ZELARMT_BENCH_PLAIN(type)                                                  \
    BOOST_CLASS_IMPLEMENTATION(type, boost::serialization::object_serializable)    \
    BOOST_CLASS_TRACKING(type, boost::serialization::track_never)
#define ZELARMT_BENCH_PLAIN_TYPE(name, listedTag) ZELARMT_BENCH_PLAIN(cmath_##name)
ZELARMT_TYPES(ZELARMT_BENCH_PLAIN_TYPE)
ZELARMT_BENCH_PLAIN(bench::PeerPoly)
ZELARMT_BENCH_PLAIN(bench::PeerDeform)
#undef ZELARMT_BENCH_PLAIN_TYPE
#undef ZELARMT_BENCH_PLAIN

namespace bench {
namespace {
constexpr unsigned archiveFlags = boost::archive::no_header | boost::archive::no_codecvt;
struct BoostTraits {
    struct OutArchive : boost::archive::binary_oarchive {
        explicit OutArchive(GrowingBuffer& buffer) : boost::archive::binary_oarchive(buffer, archiveFlags) {}
    };
    struct InArchive : boost::archive::binary_iarchive {
        explicit InArchive(ReadingBuffer& buffer) : boost::archive::binary_iarchive(buffer, archiveFlags) {}
    };
};
}  // namespace

void addPeerBoostCases() { addPeerCases<BoostTraits>("boost"); }
bool builtWithBoost() { return true; }
}  // namespace bench
#else
namespace bench {
void addPeerBoostCases() {}
bool builtWithBoost() { return false; }
}  // namespace bench
#endif
