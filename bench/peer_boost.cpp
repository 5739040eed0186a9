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

// Every peer value as plain data, neither versioned nor tracked: what
// BOOST_CLASS_IMPLEMENTATION(T, object_serializable) and BOOST_CLASS_TRACKING(T,
// track_never) say of one type, said once of every type that has peerFields.
template <bench::PeerValue T>
struct implementation_level_impl<const T> {
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<object_serializable> type;
    BOOST_STATIC_CONSTANT(int, value = type::value);
};
template <bench::PeerValue T>
struct tracking_level<T> {
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<track_never> type;
    BOOST_STATIC_CONSTANT(int, value = type::value);
};
static_assert(implementation_level<cmath_xformPolar>::value == object_serializable &&
              implementation_level<bench::PeerDeform>::value == object_serializable);
static_assert(tracking_level<cmath_vect>::value == track_never && tracking_level<bench::PeerPoly>::value == track_never);
}  // namespace boost::serialization

namespace bench {
namespace {
constexpr unsigned archiveFlags = boost::archive::no_header | boost::archive::no_codecvt;
struct BoostTraits {
    struct OutArchive : boost::archive::binary_oarchive {
        explicit OutArchive(std::streambuf& buffer) : boost::archive::binary_oarchive(buffer, archiveFlags) {}
    };
    struct InArchive : boost::archive::binary_iarchive {
        explicit InArchive(std::streambuf& buffer) : boost::archive::binary_iarchive(buffer, archiveFlags) {}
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
