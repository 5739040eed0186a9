// The peers' binary archives on structs equivalent to the library's values:
// the same members in the same order, C arrays where the value has them,
// std::vector where it has a counted list (the library's own structs for the
// types that own no lists). Each peer file supplies Traits
// (its archive types over the buffers below) and the members' serialization;
// this header makes its cases. The peers have no archive object: their
// top-level cases make one archive per value ("one-shot"), their 1,000-value
// cases one archive for the 1,000.
#ifndef ZELARMT_BENCH_PEERS_HPP
#define ZELARMT_BENCH_PEERS_HPP

#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cases.hpp"

namespace bench {

struct PeerPoly {
    cmath_xformLinear linear;
    c_Int32 integer1;
    c_Int32 integer2;
    std::vector<double> numbers;
    c_Int32 integer3;
    c_Int32 integer4;
    c_Int32 integer5;
    c_Bool flag1;
    cmath_xformLinear linear2;
    c_Bool flag2;
    cmath_xformLinear linear3;
};

struct PeerDeform {
    cmath_xformLinear linear;
    double parameter;
    std::vector<cmath_vect> vectors3;
    std::vector<cmath_vect> vectors1;
    std::vector<cmath_vect> vectors2;
    std::vector<cmath_vect> vectors4;
    std::vector<c_Bool> flags;
    std::vector<double> numbers1;
    std::vector<double> numbers2;
    double inlineNumbers[12];
    std::vector<double> matrix;  // count + 3 rows of count, row by row
    c_Bool flag;
};

// The members each peer archives, in the library's archive order; `ar & m`
// is both peers' operator for saving and for loading. A value type that owns
// no lists is archived as the library's description of it lists its members
// (zelarmt_members.hpp); the two that own lists have peer structs of their own.
template <class Ar, class T>
    requires requires { zelarmt::Traits<T>::tag; } && (!zelarmt::ownsLists<T>)
void peerFields(Ar& ar, T& v) {
    zelarmt::forEachMemberInArchiveOrder(v, [&ar](const auto& member) { ar & member.value; });
}
template <class Ar> void peerFields(Ar& ar, PeerPoly& v) {
    ar & v.linear & v.integer1 & v.integer2 & v.numbers & v.integer3 & v.integer4 & v.integer5 & v.flag1 &
        v.linear2 & v.flag2 & v.linear3;
}
template <class Ar> void peerFields(Ar& ar, PeerDeform& v) {
    ar & v.linear & v.parameter & v.vectors3 & v.vectors1 & v.vectors2 & v.vectors4 & v.flags & v.numbers1 &
        v.numbers2 & v.inlineNumbers & v.matrix & v.flag;
}

template <class T>
concept PeerValue = requires(T& value, int& archive) { peerFields(archive, value); } || std::is_same_v<T, PeerPoly> ||
                    std::is_same_v<T, PeerDeform>;

// The peer's struct for a value type, made from the library's sample.
template <class T>
struct PeerOf {
    using type = T;
    static T from(const T& value) { return value; }
};
template <>
struct PeerOf<cmath_xformPoly> {
    using type = PeerPoly;
    static PeerPoly from(const cmath_xformPoly& p) {
        return {p.linear, p.integer1, p.integer2, std::vector<double>(p.numberList, p.numberList + p.count),
                p.integer3, p.integer4, p.integer5, p.flag1, p.linear2, p.flag2, p.linear3};
    }
};
template <>
struct PeerOf<cmath_xformDeform> {
    using type = PeerDeform;
    static PeerDeform from(const cmath_xformDeform& d) {
        const std::size_t n = static_cast<std::size_t>(d.count);
        PeerDeform peer{d.linear, d.parameter,
                        {d.vectorList3, d.vectorList3 + n}, {d.vectorList1, d.vectorList1 + n},
                        {d.vectorList2, d.vectorList2 + n}, {d.vectorList4, d.vectorList4 + n},
                        {d.flagList, d.flagList + n}, {d.numberList1, d.numberList1 + n},
                        {d.numberList2, d.numberList2 + n}, {}, {}, d.flag};
        std::memcpy(peer.inlineNumbers, d.inlineNumbers, sizeof peer.inlineNumbers);
        for (std::size_t r = 0; r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            peer.matrix.insert(peer.matrix.end(), d.matrixRows[r], d.matrixRows[r] + n);
        }
        return peer;
    }
};

// An output buffer that keeps its bytes across resets, so that the steady
// state writes into memory already there.
class GrowingBuffer : public std::streambuf {
public:
    void reset() { used_ = 0; }
    std::size_t size() const { return used_; }
    const char* data() const { return bytes_.data(); }

protected:
    std::streamsize xsputn(const char* from, std::streamsize count) override {
        const std::size_t n = static_cast<std::size_t>(count);
        if (bytes_.size() - used_ < n) bytes_.resize(2 * (used_ + n));
        std::memcpy(bytes_.data() + used_, from, n);
        used_ += n;
        return count;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        xsputn(&byte, 1);
        return c;
    }

private:
    std::vector<char> bytes_;
    std::size_t used_ = 0;
};

// An input buffer over bytes held elsewhere.
class ReadingBuffer : public std::streambuf {
public:
    void over(const char* bytes, std::size_t size) {
        char* begin = const_cast<char*>(bytes);  // only ever read
        setg(begin, begin, begin + size);
    }
    std::size_t remaining() const { return static_cast<std::size_t>(egptr() - gptr()); }
    void rewind() { setg(eback(), eback(), egptr()); }
};

// Traits: OutArchive(std::streambuf&) and InArchive(std::streambuf&) make the
// peer's archives, the name is the implementation's.
template <class Traits, class T>
CaseFunction peerCase(Operation operation, c_Int32 count) {
    return [operation, count](benchmark::State& state) {
        using Peer = typename PeerOf<T>::type;
        Peer saved;
        {
            Sample<T> sample(count);
            saved = PeerOf<T>::from(sample.value);
        }
        Peer loaded = saved;
        GrowingBuffer one;
        { typename Traits::OutArchive(one) & saved; }
        const std::size_t valueBytes = one.size();
        const int values = valuesPerOperation(operation);
        Meter meter(state, operation, static_cast<std::int64_t>(valueBytes));
        GrowingBuffer out;
        // Values to read: enough for 64 KiB of reading, or one archive of 1,000.
        const std::size_t stored = values > 1
                                       ? static_cast<std::size_t>(valuesPerArchive)
                                       : 1 + (valueBytes >= 65536 ? 1 : 65536 / valueBytes);
        // A peer's archive writes what it knows of a type (class information
        // of a collection) on its first use only: the values that one archive
        // reads again and again come after a first one, which is read once.
        GrowingBuffer source;
        std::size_t firstValueEnd = 0;
        const bool oneArchive = operation == Operation::nestedLoad || operation == Operation::load1000 ||
                                operation == Operation::load1000File;
        if (oneArchive) {
            typename Traits::OutArchive archive(source);
            archive & saved;
            firstValueEnd = values > 1 ? 0 : source.size();
            for (std::size_t i = 1; i < stored; ++i) archive & saved;
        } else {
            for (std::size_t i = 0; i < stored; ++i) typename Traits::OutArchive(source) & saved;
        }
        ReadingBuffer in;
        in.over(source.data(), source.size());
        switch (operation) {
            case Operation::nestedSave: {
                typename Traits::OutArchive archive(out);
                for (std::size_t i = 0; out.size() <= static_cast<std::size_t>(reusedObjectBytes); ++i) archive & saved;
                out.reset();
                meter.restart();
                for (auto _ : state) {
                    if (out.size() > static_cast<std::size_t>(reusedObjectBytes)) out.reset();
                    archive & saved;
                }
                meter.finish();
                break;
            }
            case Operation::nestedLoad: {
                typename Traits::InArchive archive(in);
                archive & loaded;
                in.over(source.data() + firstValueEnd, source.size() - firstValueEnd);
                meter.restart();
                for (auto _ : state) {
                    if (in.remaining() < valueBytes) in.rewind();
                    archive & loaded;
                }
                meter.finish();
                break;
            }
            case Operation::topSave:
                meter.restart();
                for (auto _ : state) {
                    if (out.size() > static_cast<std::size_t>(reusedObjectBytes)) out.reset();
                    typename Traits::OutArchive(out) & saved;
                }
                meter.finish();
                break;
            case Operation::topLoad:
                meter.restart();
                for (auto _ : state) {
                    if (in.remaining() < valueBytes) in.rewind();
                    typename Traits::InArchive(in) & loaded;
                }
                meter.finish();
                break;
            // As a user writes it: a string stream, its bytes taken as a string
            // at the end; the load reads a string stream made from them.
            case Operation::save1000:
                meter.restart();
                for (auto _ : state) {
                    std::ostringstream stream(std::ios::binary);
                    {
                        typename Traits::OutArchive archive(*stream.rdbuf());
                        for (int i = 0; i < values; ++i) archive & saved;
                    }
                    std::string bytes = std::move(stream).str();
                    benchmark::DoNotOptimize(bytes.data());
                }
                meter.finish();
                break;
            case Operation::load1000: {
                const std::string bytes(source.data(), source.size());
                meter.restart();
                for (auto _ : state) {
                    std::istringstream stream(bytes, std::ios::binary);
                    typename Traits::InArchive archive(*stream.rdbuf());
                    for (int i = 0; i < values; ++i) archive & loaded;
                }
                meter.finish();
                break;
            }
            case Operation::save1000File:
            case Operation::load1000File: {
                const std::string path = benchFilePath("peer");
                if (operation == Operation::load1000File) {
                    std::ofstream file(path, std::ios::binary | std::ios::trunc);
                    file.write(source.data(), static_cast<std::streamsize>(source.size()));
                }
                meter.restart();
                for (auto _ : state) {
                    std::filebuf file;
                    if (operation == Operation::save1000File) {
                        file.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
                        typename Traits::OutArchive archive(file);
                        for (int i = 0; i < values; ++i) archive & saved;
                    } else {
                        file.open(path, std::ios::in | std::ios::binary);
                        typename Traits::InArchive archive(file);
                        for (int i = 0; i < values; ++i) archive & loaded;
                    }
                    file.close();
                }
                meter.finish();
                std::filesystem::remove(path);
                break;
            }
        }
        benchmark::DoNotOptimize(loaded);
    };
}

template <class Traits>
void addPeerCases(const char* implementation) {
    addCasesForEveryType(implementation, []<class T>(Operation operation, c_Int32 count) {
        return peerCase<Traits, T>(operation, count);
    });
}

}  // namespace bench

#endif
