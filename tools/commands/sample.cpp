// zelarmt sample: one record of each value type, with values that
// show each type's form: distinct numbers, so that the order of members in
// the payload can be told; lists of a few elements; -0.0, an infinity, a
// NaN with a payload and the smallest subnormal somewhere.
#include <CLI/CLI.hpp>
#include <bit>
#include <iterator>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/command.hpp"
#include "core/files.hpp"
#include "core/progress.hpp"
#include "core/values.hpp"

namespace zelarmt_tool {

namespace {

const double infinity = std::numeric_limits<double>::infinity();
// The exponent bits are all ones and the top fraction bit is set, which makes a quiet NaN; the low
// bits 0x123 are its payload. The bit cast keeps them exactly, where arithmetic or a decimal text
// could lose them.
const double nanWithPayload = std::bit_cast<double>(std::uint64_t{0x7ff8000000000123});
const double smallestSubnormal = std::numeric_limits<double>::denorm_min();

// Fills the vector part with x and y, and the matrix with the nested pairs {a, b} and {c, d}, in
// declaration order.
cmath_xformLinear linear(double x, double y, double a, double b, double c, double d) {
    return {{x, y}, {{{a, b}, {c, d}}}};
}

// What the constructor and the save loop work from. The action overwrites all three numbers with
// the parsed ones, so a default changed here must change in SampleLine too, whose texts are what a
// run uses.
struct SampleOptions {
    std::string path;
    bool force = false;
    int polyCount = 3;    // doubles in the polynomial transform's list
    int deformCount = 2;  // control vectors of the deformable transform
    int repeat = 1;       // times the records are written
};

// The values, made once and saved `repeat` times.
struct Sample {
    // The polynomial transform gets its count in the initialiser list, before the body fills its
    // list; the deformable one starts empty and needs init below before its lists can be written.
    explicit Sample(const SampleOptions& options) : poly(options.polyCount) {
        values.get<cmath_radian>().angle = 0.7853981633974483;
        values.get<cmath_vect>() = {1.5, -2};
        values.get<cmath_matrix>() = {{{1.25, -2.5}, {3.75, 4}}};
        values.get<cmath_xformLinear>() = linear(0.5, -0.25, 2, 0.125, -1, 8);
        // A -0.0 compares equal to 0.0, so only its sign bit shows whether it was kept.
        values.get<cmath_vect3>() = {1, -0.0, 3.5};
        values.get<cmath_matrix3>() = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
        values.get<cmath_xform3Linear>() = {{10, 20, 30}, {{{0.5, 0, 0}, {0, 0.25, 0}, {0, 0, smallestSubnormal}}}};
        values.get<cmath_vect1>() = {42};
        values.get<cmath_matrix1>() = {{{2.5}}};
        values.get<cmath_xformLinear1>() = {{-7}, {{{3}}}};

        cmath_xformPerspective& perspective = values.get<cmath_xformPerspective>();
        perspective.linear = linear(1, 2, 1, 0, 0, 1);
        perspective.matrix3 = {{{1, 0, 0}, {0, 1, 0}, {0.001, -0.002, infinity}}};

        cmath_xformPoly& p = *poly;
        p.linear = linear(1, -1, 0.5, 0.25, 0.125, 0.0625);
        p.integer1 = 11;
        p.integer2 = -22;
        // Bounded by the object's own count, not the option: 3 gives 0.5, 1.5 and 2.5, and 0
        // writes nothing.
        for (c_Int32 i = 0; i < p.count; ++i) p.numberList[i] = 0.5 + i;
        p.integer3 = 33;
        p.integer4 = 44;
        p.integer5 = -55;
        p.flag1 = 1;
        p.linear2 = linear(2, -2, 1, 0, 0, 1);
        p.flag2 = 0;
        p.linear3 = linear(3, -3, -1, 0, 0, -1);

        cmath_xformPolar& q = values.get<cmath_xformPolar>();
        q.linear = linear(0, 1, 2, 3, 4, 5);
        q.number1 = 1.5, q.number2 = 2.5, q.number3 = 3.5, q.number4 = 4.5, q.number5 = 5.5, q.number6 = 6.5;
        q.flag1 = 1, q.flag2 = 0;
        q.number7 = 7.5, q.number8 = 8.5, q.number9 = 9.5, q.number10 = 10.5, q.number11 = 11.5;
        q.number12 = nanWithPayload;
        q.flag3 = 1, q.flag4 = 0;

        // The deformable transform is initialised from its third vector list,
        // its count and its parameter; the rest is filled in afterwards.
        const c_Int32 n = options.deformCount;
        std::vector<cmath_vect> third;
        for (c_Int32 i = 0; i < n; ++i) third.push_back({30.0 + i, -30.0 - i});
        // Must come before the writes below, which index lists that hold n elements only once this
        // has run.
        deform.init(third, 0.125);
        cmath_xformDeform& f = *deform;
        f.linear = linear(0.25, 0.5, 1.5, 0, 0, 1.5);
        for (c_Int32 i = 0; i < n; ++i) {
            // The tens tell the list and the units the element: with n = 2, vectorList2[1] is {21,
            // -21} and vectorList4[0] is {40, -40}.
            f.vectorList1[i] = {10.0 + i, -10.0 - i};
            f.vectorList2[i] = {20.0 + i, -20.0 - i};
            f.vectorList4[i] = {40.0 + i, -40.0 - i};
            f.flagList[i] = i % 2 == 0;
            f.numberList1[i] = 0.5 + i;
            f.numberList2[i] = -0.5 - i;
        }
        // This array's length is fixed by its type and does not follow n, so the bound is taken
        // from the array itself.
        for (std::size_t i = 0; i < std::size(f.inlineNumbers); ++i) f.inlineNumbers[i] = 100.0 + static_cast<double>(i);
        // There are more rows than columns. With n = 2 the element at row 1, column 1 is 1.25;
        // with n = 0 the inner loop never runs, so no element is touched.
        for (c_Int32 r = 0; r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            for (c_Int32 c = 0; c < n; ++c) f.matrixRows[r][c] = r + 0.25 * c;
        }
        f.flag = 1;
    }

    // The polynomial transform is made with its count, and the deformable
    // one initialised for its; every other value is one of `values`.
    template <class T>
    T& get() {
        // The branches not chosen are discarded at compile time, so Values is never asked for the
        // two types that are held apart.
        if constexpr (std::is_same_v<T, cmath_xformPoly>) {
            return *poly;
        } else if constexpr (std::is_same_v<T, cmath_xformDeform>) {
            return *deform;
        } else {
            // Stops the build when a type that owns lists is added without a branch above, instead
            // of saving one that nobody gave a count.
            static_assert(!zelarmt::ownsLists<T>, "a type that owns lists is made here for its count");
            return values.get<T>();
        }
    }

    Values values;
    zelarmt::XformPoly poly;
    zelarmt::XformDeform deform;
};


// Builds the values before opening the output, then saves them round by round. A failed save
// throws past the commit, so the archive is committed only when every round has succeeded.
int sample(const SampleOptions& options) {
    Sample sample(options);
    ArchiveOutput output(options.path, options.force);
    Progress progress("sample " + output.name(), static_cast<std::uint64_t>(options.repeat));
    for (int round = 0; round < options.repeat; ++round) {
        // Calls the lambda once per library type with a tag whose nested type is T, so a type
        // added to that list is saved here without a change to this loop.
        zelarmt::forEachType([&](auto type) {
            using T = typename decltype(type)::type;
            const c_Int32 result = zelarmt::Traits<T>::topSave(output.archive(), &sample.get<T>());
            if (result < 0) {
                // An I/O error is reported as a failure of the archive; any other code names the
                // type whose save refused.
                if (result == carcaResultIo) throw archiveFailure(output.name(), result);
                throw Failure(exitUsage, output.name() + ": saving " + zelarmt::Traits<T>::name +
                                             " failed: " + resultWords(result));
            }
        });
        // Progress counts finished rounds, not bytes: the last update equals the repeat count
        // given as the total.
        progress.update(static_cast<std::uint64_t>(round) + 1);
    }
    output.commit();
    return exitSound;
}

// The numbers stay text here until the action converts and range-checks them; each entry is the
// default text, then the lowest and highest value accepted.
struct SampleLine {
    SampleOptions options;
    NumberOption polyCount{"3", 0, 1 << 26};
    NumberOption deformCount{"2", 0, 4096};
    NumberOption repeat{"1", 1, 100000000};
};

// The parser keeps references into the shared line, which must therefore outlive this call; the
// action's copy of the pointer sees to that.
Action define(CLI::App& parser) {
    auto line = std::make_shared<SampleLine>();
    addArchiveOutput(parser, "FILE", line->options.path, line->options.force);
    addNumber(parser, "--poly-count", line->polyCount, "Doubles in the polynomial transform's list");
    addNumber(parser, "--deform-count", line->deformCount,
              "Control vectors of the deformable transform; its matrix has N + 3 rows of N doubles");
    addNumber(parser, "--repeat", line->repeat, "Write the records this many times, for a larger archive");
    return [line] {
        // All three conversions come before sample() is called, so a number out of range throws
        // before any output is opened.
        line->options.polyCount = line->polyCount.value("--poly-count");
        line->options.deformCount = line->deformCount.value("--deform-count");
        line->options.repeat = line->repeat.value("--repeat");
        return sample(line->options);
    };
}

constexpr Example examples[] = {
    {"zelarmt sample shapes.zar", "Writes shapes.zar with one record of each value type."},
    {"zelarmt sample --repeat 1000 - | zelarmt check -", "Writes a larger archive to a pipe and checks it."},
};

}  // namespace

// A const at namespace scope is visible only in its own file by default; extern lets the command
// table refer to this row.
extern const Command sampleCommand{
    "sample", "Write an archive holding one record of each value type",
    "Writes an archive with one record of each value type, each in an archive object of its own, saved with the "
    "type's top-level save, in the order of the library's list of the types. The numbers are all distinct, the "
    "lists have a few elements, and the "
    "archive holds a -0.0, an infinity, a NaN with a payload and the smallest subnormal.\n\n"
    "A FILE that is a regular file, or a new path, is written whole or not at all: a temporary file in the same "
    "folder is renamed over it at the end. Anything else (a FIFO, a device, '-') is written into as it is. An "
    "archive is not written to a terminal unless --force is given.",
    examples, define};

}  // namespace zelarmt_tool
