// Every service call that an operation makes, failed in turn, for every type
// and all six operations (SQLite's fault sweep): run it once to learn its
// calls, then for each call k, cleanup runs and releases included, run it
// again with call k failing, and check the code that comes back, that nothing
// but the cleanup runs after the failing call, what the value, the object and
// the archive hold, that nothing is left allocated, and that the value a
// failed load left can be saved. Then refused format bytes; counts below 1,
// near 2^31 and past the bytes left in the object; and values whose count
// promises storage they do not hold.
//
// A load that fails leaves in the value what its payload order says: the
// members read before the failing call hold archived values, the rest keep
// theirs. Each load is written out below as its steps (for the linear types
// made from the oracle's payload), each with what the value gains when the
// step succeeds (and, for the service calls, when it fails); the expected
// value after a failure at step k is the target with steps 1 .. k-1 applied
// and step k's failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "double/recording_services.hpp"
#include "support/unit_samples.hpp"

namespace {

using recording::Bytes;
using recording::encode::bare;
using recording::encode::boolean;
using recording::encode::int32;
using recording::encode::join;
using recording::encode::uint8;

constexpr c_Int32 injected = -7777;

std::string callName(const std::string& line) { return line.substr(0, line.find(' ')); }

// What a failure of one call leaves: the code returned, and the temporary
// objects and blocks still live. A failed cleanup run releases nothing and its
// own result is not the function's: the function returns what it had before
// the run. A failed release puts its code into a result that held a success,
// and what it should have released stays (until the double's next reset).
struct Aftermath {
    c_Int32 code = injected;
    int objects = 0;
    int extraBlocks = 0;
};

Aftermath aftermathOf(const std::string& line) {
    const std::string name = callName(line);
    Aftermath after;
    if (name == "cleanupExecute") {
        after.code = 0;
        if (line.find("{0 50 ") != std::string::npos) after.objects = 1;
        if (line.find("{0 49 ") != std::string::npos) after.extraBlocks = 1;
    } else if (name == "objectLoad.destruct" || name == "objectSave.destruct") {
        after.objects = 1;
    } else if (name == "free") {
        after.extraBlocks = 1;
    }
    return after;
}

// Bytes a successful call appends to an object save or consumes from an
// object load: the preamble, or a primitive ("pushBack" or "popFront", both of
// eight letters, then the primitive's name).
std::size_t bytesMovedBy(const std::string& name) {
    if (name == "writePreamble" || name == "readPreamble") return recording::encode::preambleSize;
    if (!name.starts_with("pushBack") && !name.starts_with("popFront")) return 0;
    const std::string primitive = name.substr(8);
    if (primitive == "_double") return 8;
    if (primitive == "Framed_double") return 9;
    if (primitive == "_c_Int32" || primitive == "_c_Bool") return 4;
    if (primitive == "_c_UInt8") return 1;
    return 0;
}

template <class S>
struct Step {
    std::string call;
    std::function<void(S&)> succeeded;
    std::function<void(S&)> failed = [](S&) {};
};

template <class S>
void nothing(S&) {}

using Linear = std::array<double, 6>;
Linear linearOf(const cmath_xformLinear& l) {
    return {l.vector.x, l.vector.y, l.matrix.element[0][0], l.matrix.element[0][1], l.matrix.element[1][0],
            l.matrix.element[1][1]};
}
std::array<std::uint64_t, 6> bitsOf(const double (&doubles)[6]) {
    std::array<std::uint64_t, 6> bits;
    std::memcpy(bits.data(), doubles, sizeof doubles);
    return bits;
}

// Six steps of bare doubles into a linear transform, values first..first+5.
template <class S>
void addLinearSteps(std::vector<Step<S>>& steps, Linear S::*member, double first) {
    for (int i = 0; i < 6; ++i) {
        steps.push_back({"popFront_double", [=](S& s) { (s.*member)[i] = first + i; }});
    }
}

// What every sweep takes from the oracle: the operations, the tag, the sample,
// the target and the payload; a sweep adds its state (S), the snapshot of a
// value as that state, and the steps of a load.
template <class Type, class State>
struct SweepOf : zelarmt::Traits<Type> {
    using T = Type;
    using S = State;
    static constexpr c_Int32 tag = unit::Oracle<T>::tag;
    static T sample() { return unit::sample<T>(); }
    static T target() { return unit::target<T>(); }
    static Bytes payload() { return unit::bytesOf(unit::payload<T>()); }
    static void release(T& value) { unit::release(value); }
};

// FaultSweep<T>: the sweep of type T; a type of the angle's and the linear types'
// kind (an aggregate of doubles) has the one below, each non-linear transform
// its own.
template <class Type>
struct FaultSweep;

// ---- perspective -------------------------------------------------------------------

struct PerspectiveState {
    std::uint64_t leading;
    std::array<std::uint64_t, 6> unarchived;
    Linear linear;
    std::array<double, 9> matrix3;
    bool operator==(const PerspectiveState&) const = default;
};

template <>
struct FaultSweep<cmath_xformPerspective> : SweepOf<cmath_xformPerspective, PerspectiveState> {
    static S snapshot(const T& v) {
        S s{v.leading, bitsOf(v.unarchived), linearOf(v.linear), {}};
        std::memcpy(s.matrix3.data(), v.matrix3.element, sizeof v.matrix3.element);
        return s;
    }
    static std::vector<Step<S>> steps() {
        std::vector<Step<S>> steps{{"popFront_c_UInt8", nothing<S>}};
        addLinearSteps(steps, &S::linear, 1);
        for (int i = 0; i < 9; ++i) steps.push_back({"popFrontFramed_double", [=](S& s) { s.matrix3[i] = 7 + i; }});
        return steps;
    }
};

// ---- polar -----------------------------------------------------------------------------

struct PolarState {
    std::uint64_t leading;
    std::array<std::uint64_t, 6> unarchived;
    Linear linear;
    std::array<double, 12> numbers;  // number1 .. number12
    std::array<c_Bool, 4> flags;     // flag1 .. flag4
    bool operator==(const PolarState&) const = default;
};

template <>
struct FaultSweep<cmath_xformPolar> : SweepOf<cmath_xformPolar, PolarState> {
    static S snapshot(const T& v) {
        return {v.leading,
                bitsOf(v.unarchived),
                linearOf(v.linear),
                {v.number1, v.number2, v.number3, v.number4, v.number5, v.number6, v.number7, v.number8, v.number9,
                 v.number10, v.number11, v.number12},
                {v.flag1, v.flag2, v.flag3, v.flag4}};
    }
    static std::vector<Step<S>> steps() {
        std::vector<Step<S>> steps{{"popFront_c_UInt8", nothing<S>}};
        addLinearSteps(steps, &S::linear, 101);
        // number5, number6, number1 .. number4 (the sample's numberK holds K).
        for (int member : {5, 6, 1, 2, 3, 4}) {
            steps.push_back({"popFront_double", [=](S& s) { s.numbers[member - 1] = member; }});
        }
        steps.push_back({"popFront_c_Bool", [](S& s) { s.flags[1] = 0; }});  // flag2
        steps.push_back({"popFront_c_Bool", [](S& s) { s.flags[0] = 1; }});  // flag1
        for (int member = 7; member <= 12; ++member) {
            steps.push_back({"popFront_double", [=](S& s) { s.numbers[member - 1] = member; }});
        }
        steps.push_back({"popFront_c_Bool", [](S& s) { s.flags[2] = 1; }});
        steps.push_back({"popFront_c_Bool", [](S& s) { s.flags[3] = 0; }});
        return steps;
    }
};

// ---- polynomial ------------------------------------------------------------------------

struct PolyState {
    std::uint64_t leading;
    std::array<std::uint64_t, 6> unarchived;
    Linear linear;
    c_Int32 integer1, integer2, count;
    std::vector<double> numbers;  // `count` of them
    c_Int32 integer3, integer4, integer5;
    c_Bool flag1;
    Linear linear2;
    c_Bool flag2;
    Linear linear3;
    bool operator==(const PolyState&) const = default;
};

template <>
struct FaultSweep<cmath_xformPoly> : SweepOf<cmath_xformPoly, PolyState> {
    static S snapshot(const T& v) {
        S s{v.leading, bitsOf(v.unarchived), linearOf(v.linear), v.integer1, v.integer2, v.count, {},
            v.integer3, v.integer4, v.integer5, v.flag1, linearOf(v.linear2), v.flag2, linearOf(v.linear3)};
        for (c_Int32 i = 0; i < v.count; ++i) s.numbers.push_back(v.numberList[i]);
        return s;
    }
    static std::vector<Step<S>> steps() {
        std::vector<Step<S>> steps{{"popFront_c_UInt8", nothing<S>}};
        addLinearSteps(steps, &S::linear, 1);
        steps.push_back({"popFront_c_Int32", [](S& s) { s.integer1 = 7; }});
        steps.push_back({"popFront_c_Int32", [](S& s) { s.integer2 = -8; }});
        steps.push_back({"popFront_c_Int32", [](S& s) { s.count = 3; }});
        // The block keeps the target's two numbers and gains a zeroed third;
        // after a failed resize the count is the target's again.
        steps.push_back({"realloc", [](S& s) { s.numbers.resize(3, 0.0); }, [](S& s) { s.count = 2; }});
        for (int i = 0; i < 3; ++i) steps.push_back({"popFront_double", [=](S& s) { s.numbers[i] = 0.5 + i; }});
        steps.push_back({"popFront_c_Int32", [](S& s) { s.integer3 = 9; }});
        steps.push_back({"popFront_c_Int32", [](S& s) { s.integer4 = 10; }});
        steps.push_back({"popFront_c_Int32", [](S& s) { s.integer5 = -11; }});
        steps.push_back({"popFront_c_Bool", [](S& s) { s.flag1 = 1; }});
        addLinearSteps(steps, &S::linear2, 12);
        steps.push_back({"popFront_c_Bool", [](S& s) { s.flag2 = 0; }});
        addLinearSteps(steps, &S::linear3, 18);
        return steps;
    }
};

// ---- deformable ------------------------------------------------------------------------

enum class Matrix { original, none, remade };

struct DeformState {
    std::uint64_t leading;
    std::array<std::uint64_t, 6> unarchived;
    Linear linear;
    double parameter;
    c_Int32 count;
    std::vector<double> vectorList1, vectorList2, vectorList3, vectorList4;  // x, y of each of `count`
    std::vector<c_Bool> flagList;
    std::vector<double> numberList1, numberList2;
    std::array<double, 12> inlineNumbers;
    Matrix matrix;
    std::vector<double> elements;  // row by row
    c_Bool flag;
    bool operator==(const DeformState&) const = default;
};

template <>
struct FaultSweep<cmath_xformDeform> : SweepOf<cmath_xformDeform, DeformState> {

    static std::vector<double> vectors(const cmath_vect* list, c_Int32 count) {
        std::vector<double> out;
        for (c_Int32 i = 0; i < count; ++i) {
            out.push_back(list[i].x);
            out.push_back(list[i].y);
        }
        return out;
    }
    // Blocks made before the reset that starts each run are named prior#k: a
    // matrix row block of that name is the target's own, of 4 rows by 1.
    static S snapshot(const T& v) {
        S s{v.leading, bitsOf(v.unarchived), linearOf(v.linear), v.parameter, v.count,
            vectors(v.vectorList1, v.count), vectors(v.vectorList2, v.count), vectors(v.vectorList3, v.count),
            vectors(v.vectorList4, v.count), std::vector<c_Bool>(v.flagList, v.flagList + v.count),
            std::vector<double>(v.numberList1, v.numberList1 + v.count),
            std::vector<double>(v.numberList2, v.numberList2 + v.count), {}, Matrix::none, {}, v.flag};
        std::memcpy(s.inlineNumbers.data(), v.inlineNumbers, sizeof v.inlineNumbers);
        if (v.matrixRows != nullptr) {
            const bool original = recording::blockName(v.matrixRows).rfind("prior#", 0) == 0;
            s.matrix = original ? Matrix::original : Matrix::remade;
            const c_Int32 columns = original ? 1 : v.count;
            for (c_Int32 r = 0; r < columns + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r)
                for (c_Int32 c = 0; c < columns; ++c) s.elements.push_back(v.matrixRows[r][c]);
        }
        return s;
    }
    static void addVectorListSteps(std::vector<Step<S>>& steps, std::vector<double> S::*list, double first) {
        for (int i = 0; i < 4; ++i) steps.push_back({"popFront_double", [=](S& s) { (s.*list)[i] = first + i; }});
    }
    static std::vector<Step<S>> steps() {
        std::vector<Step<S>> steps{{"popFront_c_UInt8", nothing<S>}};
        addLinearSteps(steps, &S::linear, 1);
        // The parameter, the count, the scratch block and the vectors read
        // into it change nothing of the value.
        steps.push_back({"popFront_double", nothing<S>});
        steps.push_back({"popFront_c_Int32", nothing<S>});
        steps.push_back({"alloc", nothing<S>});
        for (int i = 0; i < 4; ++i) steps.push_back({"popFront_double", nothing<S>});
        // Init, as the service's: zeroed lists of 2, a copy of the vectors,
        // the parameter, and zeroed matrix storage of 5 rows by 2.
        steps.push_back({"deformInit", [](S& s) {
                             s.count = 2;
                             s.parameter = 0.5;
                             s.vectorList1 = s.vectorList2 = s.vectorList4 = std::vector<double>(4, 0.0);
                             s.vectorList3 = {31, 32, 33, 34};
                             s.flagList = {0, 0};
                             s.numberList1 = s.numberList2 = {0, 0};
                             s.matrix = Matrix::remade;
                             s.elements.assign(10, 0.0);
                         }});
        addVectorListSteps(steps, &S::vectorList1, 11);
        addVectorListSteps(steps, &S::vectorList2, 21);
        addVectorListSteps(steps, &S::vectorList4, 41);
        steps.push_back({"popFront_c_Bool", [](S& s) { s.flagList[0] = 1; }});
        steps.push_back({"popFront_c_Bool", [](S& s) { s.flagList[1] = 0; }});
        for (int i = 0; i < 2; ++i) steps.push_back({"popFront_double", [=](S& s) { s.numberList1[i] = 51 + i; }});
        for (int i = 0; i < 2; ++i) steps.push_back({"popFront_double", [=](S& s) { s.numberList2[i] = 61 + i; }});
        for (int i = 0; i < 12; ++i) steps.push_back({"popFront_double", [=](S& s) { s.inlineNumbers[i] = 71 + i; }});
        steps.push_back({"deformDeallocateMatrix", [](S& s) {
                             s.matrix = Matrix::none;
                             s.elements.clear();
                         }});
        // A failed allocation leaves the member null: count 2 with no rows,
        // which the field writer refuses.
        steps.push_back({"deformAllocateMatrix",
                         [](S& s) {
                             s.matrix = Matrix::remade;
                             s.elements.assign(10, 0.0);
                         },
                         [](S& s) { s.matrix = Matrix::none; }});
        for (int i = 0; i < 10; ++i) {
            steps.push_back({"popFront_double", [=](S& s) { s.elements[i] = 100 + 10 * (i / 2) + i % 2; }});
        }
        steps.push_back({"popFront_c_Bool", [](S& s) { s.flag = 1; }});
        return steps;
    }
};

// ---- the linear types and the angle ---------------------------------------------------
// Plain aggregates of doubles: the state is every double's bits in memory
// order, and each payload read stores the sample's value into the one member
// that holds it in the sample (the samples' values are distinct).

template <class T>
std::vector<std::uint64_t> doubleBits(const T& value) {
    std::vector<std::uint64_t> bits;
    unit::Oracle<T>::members(value, [&](const char*, const double* data, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) bits.push_back(samples::bitsAs<std::uint64_t>(data[i]));
    });
    return bits;
}

template <class Type>
struct FaultSweep : SweepOf<Type, std::vector<std::uint64_t>> {
    using T = Type;
    using S = std::vector<std::uint64_t>;
    static S snapshot(const T& v) { return doubleBits(v); }
    static std::vector<Step<S>> steps() {
        const S sampled = doubleBits(unit::sample<T>());
        std::vector<Step<S>> steps;
        for (const samples::Item& item : unit::payload<T>()) {
            std::size_t slot = 0;
            while (slot < sampled.size() && sampled[slot] != item.bits) ++slot;
            if (slot == sampled.size()) std::abort();  // the samples' values are distinct
            const std::uint64_t bits = item.bits;
            steps.push_back({item.form == samples::Form::framed ? "popFrontFramed_double" : "popFront_double",
                             [=](S& s) { s[slot] = bits; }});
        }
        return steps;
    }
};

// What saving the value left by a failed load gives: a success, or for a
// deformable transform whose count promises matrix rows it does not hold, the
// refusal of the field writer.
template <class S>
bool leavesIncompleteValue(const S&) {
    return false;
}
bool leavesIncompleteValue(const DeformState& s) { return s.count > 0 && s.matrix == Matrix::none; }

// ---- running a function ------------------------------------------------------------

enum class Kind { field, nested, topLevel };
const char* nameOf(Kind kind) { return kind == Kind::field ? "field" : kind == Kind::nested ? "nested" : "top-level"; }

// Calls the frame makes before the payload: readPreamble; and for a top-level
// load construct and popFrontObject first.
std::size_t framePrefix(Kind kind) { return kind == Kind::field ? 0 : kind == Kind::nested ? 1 : 3; }

template <class Sweep>
Bytes record(const Bytes& payload) {
    const auto length = static_cast<std::uint32_t>(recording::encode::preambleSize + payload.size());
    return join({recording::encode::preamble(1, Sweep::tag, length), payload});
}

// What a load leaves that the caller can see besides the value.
struct Seen {
    std::uint64_t readPosition = 0;  // field and nested loads
    std::size_t remaining = 0;       // top-level loads: objects left in the archive
};

template <class Sweep>
c_Int32 load(Kind kind, const Bytes& payload, typename Sweep::T* value, Seen* seen = nullptr) {
    Seen ignored;
    if (seen == nullptr) seen = &ignored;
    if (kind == Kind::topLevel) {
        recording::ArchiveLoad archive("archive", {record<Sweep>(payload)});
        const c_Int32 result = Sweep::topLoad(archive.get(), value);
        seen->remaining = archive.remaining();
        return result;
    }
    recording::ObjectLoad in("in", kind == Kind::field ? payload : record<Sweep>(payload));
    const c_Int32 result = kind == Kind::field ? Sweep::fieldLoad(in.get(), value) : Sweep::nestedLoad(in.get(), value);
    seen->readPosition = in.readPosition();
    return result;
}

// The bytes the save leaves where the caller can see them: those of the object
// save, or of the objects appended to the archive.
template <class Sweep>
c_Int32 save(Kind kind, const typename Sweep::T* value, Bytes* seen) {
    if (kind == Kind::topLevel) {
        recording::ArchiveSave archive("archive");
        const c_Int32 result = Sweep::topSave(archive.get(), value);
        seen->clear();
        for (const Bytes& object : archive.objects()) seen->insert(seen->end(), object.begin(), object.end());
        return result;
    }
    recording::ObjectSave out("out");
    const c_Int32 result = kind == Kind::field ? Sweep::fieldSave(out.get(), value) : Sweep::nestedSave(out.get(), value);
    *seen = out.bytes();
    return result;
}

bool isRelease(const std::string& name) {
    return name == "cleanupExecute" || name == "objectSave.destruct" || name == "objectLoad.destruct" || name == "free";
}

// The calls of a run failed at call k, against the run that succeeded: the
// same calls before k; call k itself, refused with the injected code; then,
// when call k is not itself part of a cleanup, nothing but cleanup runs and
// releases, each run finding the injected code in the caller's result, and for
// a top-level operation the frame's one run last (with no entry when the
// construction failed).
void expectCallsAfterFailure(const std::vector<std::string>& calls, const std::vector<std::string>& baseline,
                             std::size_t k, Kind kind, bool saving) {
    ASSERT_GE(calls.size(), k);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(k - 1)),
              std::vector<std::string>(baseline.begin(), baseline.begin() + static_cast<std::ptrdiff_t>(k - 1)));
    const std::string failing = calls[k - 1];
    EXPECT_EQ(callName(failing), callName(baseline[k - 1]));
    EXPECT_TRUE(failing.size() > 8 && failing.ends_with(" => " + std::to_string(injected))) << failing;
    if (isRelease(callName(baseline[k - 1]))) return;
    const std::string code = std::to_string(injected);
    for (std::size_t i = k; i < calls.size(); ++i) {
        EXPECT_TRUE(isRelease(callName(calls[i]))) << "after the failure: " << calls[i];
        if (callName(calls[i]) == "cleanupExecute") {
            EXPECT_NE(calls[i].find(" -1 " + code), std::string::npos) << calls[i];
        }
    }
    if (kind != Kind::topLevel) return;
    if (k == 1) {
        EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.end()),
                  std::vector<std::string>{"cleanupExecute 0 -1 " + code});
        return;
    }
    const std::string object = saving ? "save#1" : "load#1";
    const std::string destruct = saving ? "objectSave.destruct" : "objectLoad.destruct";
    ASSERT_GE(calls.size(), k + 2);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"cleanupExecute 1 -1 " + code + " {0 50 " + object + " " + destruct + "}",
                                        destruct + " " + object}));
}

// The reset releases what a failed release left in the double.
template <class Sweep>
class Faults : public ::testing::Test {
protected:
    void TearDown() override { recording::reset(); }
};

template <class Types>
struct SweepsOf;
template <class... T>
struct SweepsOf<::testing::Types<T...>> {
    using type = ::testing::Types<FaultSweep<T>...>;
};
using Sweeps = SweepsOf<samples::Types<>>::type;
struct SweepNames {
    template <class Sweep>
    static std::string GetName(int) {
        return unit::Oracle<typename Sweep::T>::name;
    }
};
TYPED_TEST_SUITE(Faults, Sweeps, SweepNames);

TYPED_TEST(Faults, EveryCallOfEveryLoadFailsInTurn) {
    using Sweep = TypeParam;
    const auto steps = Sweep::steps();
    for (Kind kind : {Kind::field, Kind::nested, Kind::topLevel}) {
        SCOPED_TRACE(nameOf(kind));
        // The calls of a load that succeeds are the frame's and then the steps.
        auto reference = Sweep::target();
        recording::reset();
        ASSERT_EQ(load<Sweep>(kind, Sweep::payload(), &reference), 0);
        const std::vector<std::string> calls = recording::log();
        Sweep::release(reference);
        const std::size_t prefix = framePrefix(kind);
        ASSERT_GE(calls.size(), prefix + steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            ASSERT_EQ(callName(calls[prefix + i]), steps[i].call) << "step " << i + 1;
        }

        for (std::size_t k = 1; k <= calls.size(); ++k) {
            SCOPED_TRACE("failing call " + std::to_string(k) + ": " + calls[k - 1]);
            const Aftermath after = aftermathOf(calls[k - 1]);
            recording::reset();
            const int blocksBefore = recording::liveBlocks();
            auto value = Sweep::target();
            recording::reset();
            auto expected = Sweep::snapshot(value);
            if (k > prefix) {
                const std::size_t failing = k - 1 - prefix;
                for (std::size_t i = 0; i < failing && i < steps.size(); ++i) steps[i].succeeded(expected);
                if (failing < steps.size()) steps[failing].failed(expected);
            }
            recording::failCall(static_cast<int>(k), injected);
            Seen seen;
            EXPECT_EQ(load<Sweep>(kind, Sweep::payload(), &value, &seen), after.code);
            expectCallsAfterFailure(recording::log(), calls, k, kind, false);
            EXPECT_TRUE(Sweep::snapshot(value) == expected);
            EXPECT_EQ(recording::liveObjects(), after.objects);
            // A read that failed moved nothing: the position stands after the
            // reads before it, or at the record's end when the load succeeded.
            std::size_t consumed = 0;
            for (std::size_t i = 0; i + 1 < k; ++i) consumed += bytesMovedBy(callName(calls[i]));
            if (kind == Kind::nested && after.code >= 0) consumed = record<Sweep>(Sweep::payload()).size();
            if (kind != Kind::topLevel) {
                EXPECT_EQ(seen.readPosition, consumed);
            }
            // The object is taken out once the pop (call 2) succeeds.
            if (kind == Kind::topLevel) {
                EXPECT_EQ(seen.remaining, k <= 2 ? 1u : 0u);
            }
            // Whatever the failure left can be saved, reading only what the
            // value holds, or is refused whole; then it is destroyed.
            {
                recording::ObjectSave out("out");
                const c_Int32 saved = Sweep::fieldSave(out.get(), &value);
                if (leavesIncompleteValue(expected)) {
                    EXPECT_EQ(saved, resultIncompleteValue);
                    EXPECT_TRUE(out.bytes().empty());
                } else {
                    EXPECT_GE(saved, 0);
                    if constexpr (!samples::hasLists<typename Sweep::T>) {
                        EXPECT_EQ(out.bytes().size(), Sweep::payload().size());
                    }
                }
            }
            Sweep::release(value);
            // Nothing the load made is left but what a failed release kept.
            EXPECT_EQ(recording::liveBlocks(), blocksBefore + after.extraBlocks);
        }
    }
}

TYPED_TEST(Faults, EveryCallOfEverySaveFailsInTurn) {
    using Sweep = TypeParam;
    auto value = Sweep::sample();
    for (Kind kind : {Kind::field, Kind::nested, Kind::topLevel}) {
        SCOPED_TRACE(nameOf(kind));
        const Bytes whole = kind == Kind::field ? Sweep::payload() : record<Sweep>(Sweep::payload());
        recording::reset();
        Bytes seen;
        ASSERT_GE(save<Sweep>(kind, &value, &seen), 0);
        ASSERT_EQ(seen, whole);
        const std::vector<std::string> calls = recording::log();

        // Until the length is patched in, a record holds 0 there.
        Bytes unpatched = whole;
        if (kind != Kind::field) {
            for (int i = 0; i < 4; ++i) unpatched[4 + i] = 0;
        }
        std::size_t appended = 0;
        bool objectAppended = false;
        for (std::size_t k = 1; k <= calls.size(); ++k) {
            SCOPED_TRACE("failing call " + std::to_string(k) + ": " + calls[k - 1]);
            const Aftermath after = aftermathOf(calls[k - 1]);
            recording::reset();
            const int blocksBefore = recording::liveBlocks();
            recording::failCall(static_cast<int>(k), injected);
            EXPECT_EQ(save<Sweep>(kind, &value, &seen), after.code);
            expectCallsAfterFailure(recording::log(), calls, k, kind, true);
            // An object save keeps what was appended before the failure; an
            // archive gains the object only if it was appended before.
            if (kind == Kind::topLevel) {
                EXPECT_EQ(seen, objectAppended ? whole : Bytes{});
            } else {
                EXPECT_EQ(seen, Bytes(unpatched.begin(), unpatched.begin() + static_cast<std::ptrdiff_t>(appended)));
            }
            EXPECT_EQ(recording::liveObjects(), after.objects);
            EXPECT_EQ(recording::liveBlocks(), blocksBefore);
            appended += bytesMovedBy(callName(calls[k - 1]));
            objectAppended = objectAppended || callName(calls[k - 1]) == "appendObject";
        }
    }
    Sweep::release(value);
}

// A format byte other than 0 is refused before anything of the value is
// touched or any memory is asked for.
template <class Sweep>
class NonlinearFaults : public Faults<Sweep> {};
using NonlinearSweeps = SweepsOf<samples::Types<samples::Nonlinear>>::type;
TYPED_TEST_SUITE(NonlinearFaults, NonlinearSweeps, SweepNames);
TYPED_TEST(NonlinearFaults, FormatByteOtherThanZeroIsRefused) {
    using Sweep = TypeParam;
    for (const c_UInt8 format : {c_UInt8{1}, c_UInt8{0xFF}}) {
        Bytes payload = Sweep::payload();
        payload[0] = format;
        for (Kind kind : {Kind::field, Kind::nested, Kind::topLevel}) {
            SCOPED_TRACE(std::string(nameOf(kind)) + " format " + std::to_string(format));
            const int blocksBefore = recording::liveBlocks();
            auto value = Sweep::target();
            recording::reset();
            const auto before = Sweep::snapshot(value);
            EXPECT_EQ(load<Sweep>(kind, payload, &value), resultUnsupportedFormat);
            EXPECT_TRUE(Sweep::snapshot(value) == before);
            for (const std::string& line : recording::log()) {
                EXPECT_NE(callName(line), "alloc");
                EXPECT_NE(callName(line), "realloc");
                EXPECT_NE(callName(line), "deformInit");
            }
            EXPECT_EQ(recording::liveObjects(), 0);
            Sweep::release(value);
            EXPECT_EQ(recording::liveBlocks(), blocksBefore);
        }
    }
}

// ---- counts --------------------------------------------------------------------------

// The polynomial payload up to its count, then `bytes` zero bytes: as many
// numbers as fit in them, and nothing after.
Bytes polyUpToCount(c_Int32 count, std::size_t bytes = 0) {
    return join({uint8(0), bare(1), bare(2), bare(3), bare(4), bare(5), bare(6), int32(7), int32(-8), int32(count),
                 Bytes(bytes, 0)});
}

// A positive count is checked against the bytes left after it, 8 for each
// number, before the block is resized: more numbers than those bytes hold are
// refused with no resize; as many as they hold are read, and the load then
// fails past them. A count below 1 is not checked: the resize is asked for
// count x 8 bytes in 64 bits and refused by the system service. After a
// refused count or resize the count is the target's 2 again, the block is the
// one it was, and nothing more is read. (The target's block was made before
// the reset, so its name is prior#k.)
TEST(NonlinearCounts, PolynomialCountIsCheckedAgainstTheBytesLeftBeforeTheResize) {
    struct Case {
        c_Int32 count;
        std::size_t bytesAfterCount;
        std::string lastCall;  // with the target's block named "old"
        c_Int32 result;
    };
    const Case cases[] = {
        {-1, 0, "realloc -8 old => -1", csysResultNegativeSize},
        {INT32_MIN, 0, "realloc -17179869184 old => -1", csysResultNegativeSize},
        {INT32_MAX, 0, "popFront_c_Int32 in 2147483647", resultCountPastEnd},
        {INT32_MAX, 4096, "popFront_c_Int32 in 2147483647", resultCountPastEnd},
        {4, 31, "popFront_c_Int32 in 4", resultCountPastEnd},
        {1, 0, "popFront_c_Int32 in 1", resultCountPastEnd},
        {3, 24, "popFront_c_Int32 in => -101", carcaResultReadPastEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " with " << c.bytesAfterCount << " bytes after it");
        auto value = unit::target<cmath_xformPoly>();
        recording::reset();
        const std::string old = recording::blockName(value.numberList);
        PolyState expected = FaultSweep<cmath_xformPoly>::snapshot(value);
        expected.linear = {1, 2, 3, 4, 5, 6};
        expected.integer1 = 7;
        expected.integer2 = -8;
        const bool read = c.result == carcaResultReadPastEnd;
        if (read) {
            expected.count = c.count;
            expected.numbers.assign(static_cast<std::size_t>(c.count), 0.0);
        }
        const double* block = value.numberList;
        recording::ObjectLoad in("in", polyUpToCount(c.count, c.bytesAfterCount));
        EXPECT_EQ(carca_archiveObjectLoad_popFront_cmath_xformPoly(in.get(), &value), c.result);
        ASSERT_FALSE(recording::log().empty());
        std::string last = recording::log().back();
        const std::size_t at = last.find(old);
        if (at != std::string::npos) last.replace(at, old.size(), "old");
        EXPECT_EQ(last, c.lastCall);
        if (!read) {
            EXPECT_EQ(value.numberList, block);
        }
        EXPECT_TRUE(FaultSweep<cmath_xformPoly>::snapshot(value) == expected);
        recording::freePoly(value);
    }
}

// After a refused resize the value is whole again: a save writes the two
// numbers the block holds, with the members read before the failure.
TEST(NonlinearCounts, PolynomialSaveAfterARefusedResizeReadsOnlyTheBlock) {
    auto value = unit::target<cmath_xformPoly>();
    recording::reset();
    recording::failNext("realloc", csysResultOutOfMemory);
    recording::ObjectLoad in("in", polyUpToCount(5, 5 * 8));
    ASSERT_EQ(carca_archiveObjectLoad_popFront_cmath_xformPoly(in.get(), &value), csysResultOutOfMemory);
    recording::ObjectSave out("out");
    EXPECT_EQ(carca_archiveObjectSave_pushBack_cmath_xformPoly(out.get(), &value), 0);
    EXPECT_EQ(out.bytes(),
              join({uint8(0), bare(1), bare(2), bare(3), bare(4), bare(5), bare(6), int32(7), int32(-8), int32(2),
                    bare(-0.5), bare(-1.5), int32(-109), int32(-110), int32(-111), boolean(7), bare(-112), bare(-111),
                    bare(-110), bare(-109), bare(-108), bare(-107), boolean(8), bare(-118), bare(-117), bare(-116),
                    bare(-115), bare(-114), bare(-113)}));
    recording::freePoly(value);
}

// A value whose count promises storage it does not hold is refused by the
// field writer before anything is written, in every saving function.
TEST(NonlinearCounts, SavesRefuseACountWithoutItsStorage) {
    auto poly = unit::target<cmath_xformPoly>();
    double* numbers = poly.numberList;
    poly.numberList = nullptr;
    auto deform = unit::target<cmath_xformDeform>();
    double** rows = deform.matrixRows;
    deform.matrixRows = nullptr;
    recording::reset();
    recording::ObjectSave out("out");
    recording::ArchiveSave archive("archive");
    EXPECT_EQ(carca_archiveObjectSave_pushBack_cmath_xformPoly(out.get(), &poly), resultIncompleteValue);
    EXPECT_EQ(carca_archiveObjectSave_pushBack_cmath_xformDeform(out.get(), &deform), resultIncompleteValue);
    EXPECT_TRUE(out.bytes().empty());
    EXPECT_EQ(carca_archiveSave_byValue_cmath_xformDeform(archive.get(), &deform), resultIncompleteValue);
    EXPECT_EQ(carca_archiveSave_byValue_cmath_xformPoly(archive.get(), &poly), resultIncompleteValue);
    EXPECT_TRUE(archive.objects().empty());
    EXPECT_EQ(recording::liveObjects(), 0);
    // A count of 0 or below promises nothing.
    deform.count = 0;
    poly.count = -1;
    EXPECT_GE(carca_archiveObjectSave_pushBack_cmath_xformDeform(out.get(), &deform), 0);
    EXPECT_GE(carca_archiveObjectSave_pushBack_cmath_xformPoly(out.get(), &poly), 0);
    poly.numberList = numbers;
    deform.matrixRows = rows;
    deform.count = 1;
    recording::freePoly(poly);
    recording::freeDeform(deform);
}

// The deformable payload up to its count, then `bytes` zero bytes.
Bytes deformUpToCount(c_Int32 count, std::size_t bytes = 0) {
    return join({uint8(0), bare(1), bare(2), bare(3), bare(4), bare(5), bare(6), bare(0.5), int32(count),
                 Bytes(bytes, 0)});
}

// A count past 2^31 - 4 is refused first, for its matrix rows cannot be named
// in 32 bits. A positive count is then checked against the bytes left after
// it: for N, the four vector lists (16 N x 4), the flags (4 N), the two number
// lists (8 N x 2) and the matrix (8 N x (N + 3)); for N = 1, 116 bytes. A
// count below 0 reaches the scratch request as a negative size. Each time init
// is not called, the cleanup run has nothing to release, and only `linear`
// changed. With the bytes there, the load goes on past the scratch block.
TEST(NonlinearCounts, DeformableCountIsCheckedAgainstTheBytesLeftBeforeAnyBlock) {
    struct Case {
        c_Int32 count;
        std::size_t bytesAfterCount;
        const char* lastCall;  // before the cleanup run
        c_Int32 result;
    };
    const Case cases[] = {
        {-1, 0, "alloc -16 => -1", csysResultNegativeSize},
        {INT32_MIN, 0, "alloc -34359738368 => -1", csysResultNegativeSize},
        {INT32_MAX - 3, 0, "popFront_c_Int32 in 2147483644", resultCountPastEnd},
        {46000, 46000 * 16, "popFront_c_Int32 in 46000", resultCountPastEnd},
        {1, 115, "popFront_c_Int32 in 1", resultCountPastEnd},
        {INT32_MAX - 2, 0, "popFront_c_Int32 in 2147483645", resultCountTooLarge},
        {INT32_MAX, 0, "popFront_c_Int32 in 2147483647", resultCountTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " with " << c.bytesAfterCount << " bytes after it");
        const int blocksBefore = recording::liveBlocks();
        auto value = unit::target<cmath_xformDeform>();
        recording::reset();
        DeformState expected = FaultSweep<cmath_xformDeform>::snapshot(value);
        expected.linear = {1, 2, 3, 4, 5, 6};
        recording::ObjectLoad in("in", deformUpToCount(c.count, c.bytesAfterCount));
        EXPECT_EQ(carca_archiveObjectLoad_popFront_cmath_xformDeform(in.get(), &value), c.result);
        const auto& log = recording::log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], c.lastCall);
        EXPECT_EQ(log.back(), "cleanupExecute 0 -1 " + std::to_string(c.result));
        EXPECT_TRUE(FaultSweep<cmath_xformDeform>::snapshot(value) == expected);
        recording::freeDeform(value);
        EXPECT_EQ(recording::liveBlocks(), blocksBefore);
    }
    // 116 bytes hold what a count of 1 needs before the fixed numbers: the
    // scratch block is made and the load fails at the first of the twelve.
    auto value = unit::target<cmath_xformDeform>();
    recording::reset();
    recording::ObjectLoad in("in", deformUpToCount(1, 116));
    EXPECT_EQ(carca_archiveObjectLoad_popFront_cmath_xformDeform(in.get(), &value), carcaResultReadPastEnd);
    const auto& log = recording::log();
    EXPECT_NE(std::find(log.begin(), log.end(), "alloc 16 block#1"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "popFront_double in => -101"), log.end());
    recording::freeDeform(value);
}

}  // namespace
