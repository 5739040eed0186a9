// zelarmt sample: one record of each of the fourteen types, with values that
// show each type's form: distinct numbers, so that the order of members in
// the payload can be told; lists of a few elements; -0.0, an infinity, a
// NaN with a payload and the smallest subnormal somewhere.
#include <bit>
#include <limits>
#include <vector>

#include "commands.hpp"
#include "progress.hpp"
#include "types.hpp"

namespace zelarmt_tool {

namespace {

// Builds one fixed set of geometry values in memory, saves it into an archive held in memory as
// many times as asked, and writes that archive to a file at the end. Sample fills its holders
// while it is being constructed and is only read afterwards. sampleCommand walks the types in tag
// order, picks each value through Sample::get and hands it to that type's save function.
// ArchiveSave destroys the archive on every way out, failures included, and cannot be copied, so
// the destruction happens once.
class ArchiveSave {
public:
    ArchiveSave() { require(carca_archiveSave_create(&archive), "carca_archiveSave_create"); }
    ArchiveSave(const ArchiveSave&) = delete;
    ArchiveSave& operator=(const ArchiveSave&) = delete;
    ~ArchiveSave() { carca_archiveSave_destroy(archive); }
    carca_archiveSave* archive = nullptr;
};

const double infinity = std::numeric_limits<double>::infinity();
// Made from its bit pattern, so the low bits 0x123 stay in the significand; quiet_NaN() would not
// let them be chosen.
const double nanWithPayload = std::bit_cast<double>(std::uint64_t{0x7ff8000000000123});
const double smallestSubnormal = std::numeric_limits<double>::denorm_min();

// x and y form the vector, then the matrix follows row by row: linear(0.5, -0.25, 2, 0.125, -1, 8)
// has the vector (0.5, -0.25) and the rows (2, 0.125) and (-1, 8).
cmath_xformLinear linear(double x, double y, double a, double b, double c, double d) {
    return {{x, y}, {{{a, b}, {c, d}}}};
}

// The values, made once and saved `repeat` times.
struct Sample {
    // The polynomial's count has to be given here, because its holder takes it only at
    // construction and cannot be assigned later.
    explicit Sample(const SampleOptions& options) : poly(options.polyCount) {
        radian.value.angle = 0.7853981633974483;
        vect.value = {1.5, -2};
        matrix.value = {{{1.25, -2.5}, {3.75, 4}}};
        xformLinear.value = linear(0.5, -0.25, 2, 0.125, -1, 8);
        // The decimal point matters: -0 is the integer zero and would lose the sign.
        vect3.value = {1, -0.0, 3.5};
        matrix3.value = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
        xform3Linear.value = {{10, 20, 30}, {{{0.5, 0, 0}, {0, 0.25, 0}, {0, 0, smallestSubnormal}}}};
        vect1.value = {42};
        matrix1.value = {{{2.5}}};
        xformLinear1.value = {{-7}, {{{3}}}};

        perspective.value.linear = linear(1, 2, 1, 0, 0, 1);
        perspective.value.matrix3 = {{{1, 0, 0}, {0, 1, 0}, {0.001, -0.002, infinity}}};

        cmath_xformPoly& p = poly.value;
        p.linear = linear(1, -1, 0.5, 0.25, 0.125, 0.0625);
        p.integer1 = 11;
        p.integer2 = -22;
        // Bounded by the value's own count, so a count of 3 gives 0.5, 1.5, 2.5 and a count of 0
        // stores nothing.
        for (c_Int32 i = 0; i < p.count; ++i) p.numberList[i] = 0.5 + i;
        p.integer3 = 33;
        p.integer4 = 44;
        p.integer5 = -55;
        p.flag1 = 1;
        p.linear2 = linear(2, -2, 1, 0, 0, 1);
        p.flag2 = 0;
        p.linear3 = linear(3, -3, -1, 0, 0, -1);

        cmath_xformPolar& q = polar.value;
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
        // Must come before the writes below, since it makes the matrix storage they fill. The
        // vectors are copied, so the local list may go away afterwards.
        deform.prepare(third.data(), n, 0.125);
        cmath_xformDeform& f = deform.value;
        f.linear = linear(0.25, 0.5, 1.5, 0, 0, 1.5);
        // The third list is left out, as it was already given to prepare. The tens tell the lists
        // apart: element 1 is (11, -11), (21, -21), (31, -31) and (41, -41) in lists 1 to 4.
        for (c_Int32 i = 0; i < n; ++i) {
            f.vectorList1[i] = {10.0 + i, -10.0 - i};
            f.vectorList2[i] = {20.0 + i, -20.0 - i};
            f.vectorList4[i] = {40.0 + i, -40.0 - i};
            f.flagList[i] = i % 2 == 0;
            f.numberList1[i] = 0.5 + i;
            f.numberList2[i] = -0.5 - i;
        }
        for (int i = 0; i < 12; ++i) f.inlineNumbers[i] = 100 + i;
        // There are three more rows than columns, matching the storage prepare makes. Row 2,
        // column 3 holds 2.75; values repeat between rows once there are more than four columns,
        // as row 0, column 4 equals row 1, column 0.
        for (c_Int32 r = 0; r < n + 3; ++r) {
            for (c_Int32 c = 0; c < n; ++c) f.matrixRows[r][c] = r + 0.25 * c;
        }
        f.flag = 1;
    }

    // Has no general definition; a type can be fetched only through its specialisation below.
    template <class T>
    const T& get() const;

    Holder<cmath_radian> radian;
    Holder<cmath_vect> vect;
    Holder<cmath_matrix> matrix;
    Holder<cmath_xformLinear> xformLinear;
    Holder<cmath_vect3> vect3;
    Holder<cmath_matrix3> matrix3;
    Holder<cmath_xform3Linear> xform3Linear;
    Holder<cmath_vect1> vect1;
    Holder<cmath_matrix1> matrix1;
    Holder<cmath_xformLinear1> xformLinear1;
    Holder<cmath_xformPerspective> perspective;
    Holder<cmath_xformPoly> poly;
    Holder<cmath_xformPolar> polar;
    Holder<cmath_xformDeform> deform;
};

// Takes the member's name separately because some differ from the type's, as with xformPerspective
// and perspective. The specialisations have to stand before sampleCommand, which would otherwise
// instantiate get first.
#define ZELARMT_TOOL_SAMPLE_GET(T, member)                   \
    template <>                                              \
    const cmath_##T& Sample::get<cmath_##T>() const {        \
        return member.value;                                 \
    }
ZELARMT_TOOL_SAMPLE_GET(radian, radian)
ZELARMT_TOOL_SAMPLE_GET(vect, vect)
ZELARMT_TOOL_SAMPLE_GET(matrix, matrix)
ZELARMT_TOOL_SAMPLE_GET(xformLinear, xformLinear)
ZELARMT_TOOL_SAMPLE_GET(vect3, vect3)
ZELARMT_TOOL_SAMPLE_GET(matrix3, matrix3)
ZELARMT_TOOL_SAMPLE_GET(xform3Linear, xform3Linear)
ZELARMT_TOOL_SAMPLE_GET(vect1, vect1)
ZELARMT_TOOL_SAMPLE_GET(matrix1, matrix1)
ZELARMT_TOOL_SAMPLE_GET(xformLinear1, xformLinear1)
ZELARMT_TOOL_SAMPLE_GET(xformPerspective, perspective)
ZELARMT_TOOL_SAMPLE_GET(xformPoly, poly)
ZELARMT_TOOL_SAMPLE_GET(xformPolar, polar)
ZELARMT_TOOL_SAMPLE_GET(xformDeform, deform)
#undef ZELARMT_TOOL_SAMPLE_GET

}  // namespace

int sampleCommand(const SampleOptions& options) {
    const Sample sample(options);
    ArchiveSave save;
    Progress progress("sample " + options.path, static_cast<std::uint64_t>(options.repeat));
    // Each round adds fourteen records, so a repeat of 2 gives 28; a repeat of 0 saves none, yet
    // the file is still written.
    for (int round = 0; round < options.repeat; ++round) {
        forEachType([&]<class T>(std::type_identity<T>) {
            const c_Int32 result = Traits<T>::topLevelSave(save.archive, &sample.get<T>());
            // Throwing also leaves forEachType and the rounds, before the write to options.path is
            // reached.
            if (result < 0) {
                throw Failure(exitUsage, options.path + ": saving " + std::string(Traits<T>::name) +
                                             " failed: " + resultText(result));
            }
        });
        progress.update(static_cast<std::uint64_t>(round) + 1);
    }
    const c_Int32 written = carca_archiveSave_writeFile(save.archive, options.path.c_str());
    if (written < 0) throw Failure(exitUsage, options.path + ": " + resultText(written));
    return exitSound;
}

}  // namespace zelarmt_tool
