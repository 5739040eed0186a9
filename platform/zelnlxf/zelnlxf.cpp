// The non-linear transform service: construction of perspective transforms,
// the lists and matrix storage of deformable transforms, and the number list
// of polynomial transforms.
//
// Deformable transforms keep their lists and their matrix in blocks of the C
// heap that only this service makes and releases. Polynomial transforms keep
// their numbers in a block of the system service, because loads resize it
// there. No function throws (the file is built without exceptions) and every
// size is computed in 64 bits and checked before anything is allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "zelnlxf.h"

namespace {

// The largest block this service asks for: one whose size is a valid
// difference of two pointers.
constexpr std::uint64_t largestBlock = PTRDIFF_MAX;

// Marks the leading member of the values this service prepares (the numbers
// are those of the values' record tags, which makes a dump easy to read).
constexpr std::uint64_t perspectiveMark = 193;
constexpr std::uint64_t deformMark = 195;
constexpr std::uint64_t polyMark = 196;

constexpr cmath_xformLinear identityLinear() {
    cmath_xformLinear linear{};
    linear.matrix.element[0][0] = 1.0;
    linear.matrix.element[1][1] = 1.0;
    return linear;
}

// The unarchived member holds the inverse of `linear`, laid out as a linear
// transform is (vector, then matrix); for the identity, the identity again.
void setUpInverse(double (&unarchived)[6]) {
    const cmath_xformLinear inverse = identityLinear();
    unarchived[0] = inverse.vector.x;
    unarchived[1] = inverse.vector.y;
    unarchived[2] = inverse.matrix.element[0][0];
    unarchived[3] = inverse.matrix.element[0][1];
    unarchived[4] = inverse.matrix.element[1][0];
    unarchived[5] = inverse.matrix.element[1][1];
}

// ---- blocks that know their room ---------------------------------------------
// The lists and the matrix storage of a deformable transform each live in one
// block of the C heap. The block begins with a header that says how many
// elements it has room for, so that init can reuse a block that is large
// enough; what the value points to follows the header.

struct Room {
    std::uint64_t first = 0;   // the lists: elements of each list; the matrix: row pointers
    std::uint64_t second = 0;  // the matrix: doubles
};

// A multiple of every fundamental alignment, so that what follows the header
// is aligned as calloc's blocks are.
constexpr std::uint64_t headerSize =
    alignof(std::max_align_t) > sizeof(Room) ? alignof(std::max_align_t) : sizeof(Room);
static_assert(headerSize % alignof(std::max_align_t) == 0 && headerSize >= sizeof(Room));

// A zeroed block with room for `bytes` after its header, which records `room`.
// *payload is null after a failure. `bytes` is at most largestBlock - headerSize.
c_Int32 makeBlock(std::uint64_t bytes, Room room, unsigned char** payload) {
    *payload = nullptr;
    void* memory = std::calloc(1, static_cast<std::size_t>(headerSize + bytes));
    if (memory == nullptr) return cnlxfResultOutOfMemory;
    std::memcpy(memory, &room, sizeof room);
    *payload = static_cast<unsigned char*>(memory) + headerSize;
    return 0;
}

// The room of the block whose payload starts at `payload`; none for null.
Room roomOf(const void* payload) {
    Room room;
    if (payload != nullptr) std::memcpy(&room, static_cast<const unsigned char*>(payload) - headerSize, sizeof room);
    return room;
}

void releaseBlock(void* payload) {
    if (payload != nullptr) std::free(static_cast<unsigned char*>(payload) - headerSize);
}

// Whether a block with room for `room` elements serves for `needed`: large
// enough, and not so much larger that keeping it would hold far more memory
// than the value needs (about twice as much at most).
constexpr std::uint64_t keptSlack = 64;
bool worthKeeping(std::uint64_t room, std::uint64_t needed) {
    return needed <= room && room - needed <= needed + keptSlack;
}

// ---- matrix storage --------------------------------------------------------
// One block: the header, the row pointers (padded to a double's alignment),
// then the doubles row by row. The value's member points to the first row
// pointer. A matrix without columns has null rows.

struct MatrixSize {
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    std::uint64_t elements = 0;
};

constexpr std::uint64_t pointerBytes(std::uint64_t rows) {
    return (rows * sizeof(double*) + alignof(double) - 1) / alignof(double) * alignof(double);
}

// The size of a matrix of rows x columns, refused when negative or when its
// block would be past largestBlock.
c_Int32 matrixSize(std::int64_t rows, std::int64_t columns, MatrixSize& size) {
    if (rows < 0 || columns < 0) return cnlxfResultNegativeCount;
    const auto rowCount = static_cast<std::uint64_t>(rows);
    const auto columnCount = static_cast<std::uint64_t>(columns);
    // rows and columns are below 2^33, so their product fits in 64 bits.
    const std::uint64_t elements = rowCount * columnCount;
    const std::uint64_t room = largestBlock - headerSize;
    // One pointer more than the rows covers the padding after the row pointers.
    if (elements > room / sizeof(double) || rowCount + 1 > (room - elements * sizeof(double)) / sizeof(double*)) {
        return cnlxfResultTooLarge;
    }
    size = {rowCount, columnCount, elements};
    return 0;
}

double* matrixElements(double** matrix) {
    return reinterpret_cast<double*>(reinterpret_cast<unsigned char*>(matrix) + pointerBytes(roomOf(matrix).first));
}

void layOutRows(double** matrix, const MatrixSize& size) {
    double* elements = matrixElements(matrix);
    for (std::uint64_t r = 0; r < size.rows; ++r) matrix[r] = size.columns == 0 ? nullptr : elements + r * size.columns;
}

c_Int32 makeMatrix(const MatrixSize& size, double*** matrix) {
    unsigned char* payload = nullptr;
    const c_Int32 result =
        makeBlock(pointerBytes(size.rows) + size.elements * sizeof(double), {size.rows, size.elements}, &payload);
    *matrix = reinterpret_cast<double**>(payload);
    if (result >= 0) layOutRows(*matrix, size);
    return result;
}

c_Int32 makeMatrix(std::int64_t rows, std::int64_t columns, double*** matrix) {
    *matrix = nullptr;
    MatrixSize size;
    const c_Int32 result = matrixSize(rows, columns, size);
    return result < 0 ? result : makeMatrix(size, matrix);
}

bool worthKeepingMatrix(double** matrix, const MatrixSize& size) {
    if (matrix == nullptr) return false;
    const Room room = roomOf(matrix);
    return worthKeeping(room.first, size.rows) && worthKeeping(room.second, size.elements);
}

// Lays out and zeroes a kept matrix for `size`, which worthKeepingMatrix accepted.
void clearMatrix(double** matrix, const MatrixSize& size) {
    layOutRows(matrix, size);
    if (size.elements > 0) {
        std::memset(matrixElements(matrix), 0, static_cast<std::size_t>(size.elements) * sizeof(double));
    }
}

void releaseMatrix(double** matrix) { releaseBlock(matrix); }

// ---- the lists of a deformable transform -------------------------------------
// One block for the seven lists, each with room for the header's number of
// elements: the four vector lists, the two number lists, then the flags.
// vectorList1 points to the block's payload; a value without a block holds
// null lists.

struct DeformLists {
    cmath_vect* vectorList1 = nullptr;
    cmath_vect* vectorList2 = nullptr;
    cmath_vect* vectorList3 = nullptr;
    cmath_vect* vectorList4 = nullptr;
    c_Bool* flagList = nullptr;
    double* numberList1 = nullptr;
    double* numberList2 = nullptr;
};

constexpr std::uint64_t bytesPerEntry = 4 * sizeof(cmath_vect) + 2 * sizeof(double) + sizeof(c_Bool);
static_assert(alignof(cmath_vect) <= alignof(double) && alignof(c_Bool) <= alignof(double));

DeformLists listsIn(unsigned char* payload, std::uint64_t room) {
    if (payload == nullptr) return {};
    auto* vectors = reinterpret_cast<cmath_vect*>(payload);
    auto* numbers = reinterpret_cast<double*>(vectors + 4 * room);
    return {vectors,           vectors + room, vectors + 2 * room, vectors + 3 * room,
            reinterpret_cast<c_Bool*>(numbers + 2 * room), numbers, numbers + room};
}

// A block of zeroed lists of n elements each; none (null) for n 0.
c_Int32 makeLists(std::uint64_t n, unsigned char** payload) {
    *payload = nullptr;
    if (n == 0) return 0;
    // n is below 2^31: far from largestBlock on a 64-bit host.
    if (n > (largestBlock - headerSize) / bytesPerEntry) return cnlxfResultTooLarge;
    return makeBlock(n * bytesPerEntry, {n, 0}, payload);
}

DeformLists listsOf(const cmath_xformDeform& value) {
    return {value.vectorList1, value.vectorList2, value.vectorList3, value.vectorList4,
            value.flagList,    value.numberList1, value.numberList2};
}

void putLists(cmath_xformDeform& value, const DeformLists& lists) {
    value.vectorList1 = lists.vectorList1;
    value.vectorList2 = lists.vectorList2;
    value.vectorList3 = lists.vectorList3;
    value.vectorList4 = lists.vectorList4;
    value.flagList = lists.flagList;
    value.numberList1 = lists.numberList1;
    value.numberList2 = lists.numberList2;
}

// Zeroes the first n elements of the lists that init hands out zeroed (all
// but vectorList3, which init fills).
void clearLists(const DeformLists& lists, std::uint64_t n) {
    if (n == 0) return;  // the lists may be null
    const auto count = static_cast<std::size_t>(n);
    for (cmath_vect* list : {lists.vectorList1, lists.vectorList2, lists.vectorList4}) {
        std::memset(static_cast<void*>(list), 0, count * sizeof(cmath_vect));
    }
    std::memset(lists.flagList, 0, count * sizeof(c_Bool));
    std::memset(lists.numberList1, 0, count * sizeof(double));
    std::memset(lists.numberList2, 0, count * sizeof(double));
}

}  // namespace

extern "C" {

const char* cnlxf_resultName(c_Int32 result) {
    switch (result) {
#define CNLXF_RESULT_NAME(identifier, code, name, text) \
    case identifier: return name;
        ZELNLXF_RESULTS(CNLXF_RESULT_NAME)
#undef CNLXF_RESULT_NAME
        default: return nullptr;
    }
}

// ---- perspective transform ---------------------------------------------------

// Only writes the storage: it may be fresh memory of any content.
c_Int32 cmath_xformPerspective_construct(cmath_xformPerspective* storage) {
    if (storage == nullptr) return cnlxfResultNullArgument;
    cmath_xformPerspective value{};
    value.leading = perspectiveMark;
    value.linear = identityLinear();
    setUpInverse(value.unarchived);
    for (int i = 0; i < 3; ++i) value.matrix3.element[i][i] = 1.0;
    std::memcpy(static_cast<void*>(storage), &value, sizeof value);
    return 0;
}

// ---- deformable transform ----------------------------------------------------

c_Int32 cmath_xformDeform_construct(cmath_xformDeform* value) {
    if (value == nullptr) return cnlxfResultNullArgument;
    cmath_xformDeform fresh{};
    const c_Int32 result = makeMatrix(CMATH_XFORMDEFORM_EXTRA_ROWS, 0, &fresh.matrixRows);
    if (result < 0) return result;
    fresh.leading = deformMark;
    fresh.linear = identityLinear();
    setUpInverse(fresh.unarchived);
    std::memcpy(static_cast<void*>(value), &fresh, sizeof fresh);
    return 0;
}

c_Int32 cmath_xformDeform_destroy(cmath_xformDeform* value) {
    if (value == nullptr) return cnlxfResultNullArgument;
    releaseBlock(value->vectorList1);
    putLists(*value, DeformLists{});
    releaseMatrix(value->matrixRows);
    value->matrixRows = nullptr;
    value->count = 0;
    return 0;
}

// The lists and the matrix that the value holds are kept when they have room
// enough (and not far too much), and are cleared; the others are made anew.
// Everything is allocated before anything of the value changes, so a failure
// leaves the value as it was. The matrix is remade too, for n + CMATH_XFORMDEFORM_EXTRA_ROWS rows of n
// columns, so that the value's matrix always matches its count.
c_Int32 cmath_xformDeform_init(cmath_xformDeform* value, const cmath_vect* vectors, c_Int32 n, double parameter) {
    if (value == nullptr) return cnlxfResultNullArgument;
    if (n < 0) return cnlxfResultNegativeCount;
    if (n > 0 && vectors == nullptr) return cnlxfResultNullArgument;
    const auto count = static_cast<std::uint64_t>(n);
    MatrixSize matrix;
    c_Int32 result = matrixSize(std::int64_t{n} + CMATH_XFORMDEFORM_EXTRA_ROWS, n, matrix);
    if (result < 0) return result;
    const bool keepLists = worthKeeping(roomOf(value->vectorList1).first, count);
    const bool keepMatrix = worthKeepingMatrix(value->matrixRows, matrix);
    unsigned char* newLists = nullptr;
    double** newMatrix = nullptr;
    if (!keepLists) result = makeLists(count, &newLists);
    if (result >= 0 && !keepMatrix) result = makeMatrix(matrix, &newMatrix);
    if (result < 0) {
        releaseBlock(newLists);
        return result;
    }
    // Nothing fails from here on.
    const DeformLists lists = keepLists ? listsOf(*value) : listsIn(newLists, count);
    // `vectors` may lie in the lists or the matrix about to be cleared or
    // released, even in vectorList3 itself: moved first.
    if (n > 0) std::memmove(lists.vectorList3, vectors, static_cast<std::size_t>(n) * sizeof(cmath_vect));
    if (keepLists) {
        clearLists(lists, count);
    } else {
        releaseBlock(value->vectorList1);
        putLists(*value, lists);
    }
    if (keepMatrix) {
        clearMatrix(value->matrixRows, matrix);
    } else {
        releaseMatrix(value->matrixRows);
        value->matrixRows = newMatrix;
    }
    value->count = n;
    value->parameter = parameter;
    return 0;
}

c_Int32 cmath_xformDeform_deallocateMatrix_(double*** matrixRows) {
    if (matrixRows == nullptr) return cnlxfResultNullArgument;
    releaseMatrix(*matrixRows);
    *matrixRows = nullptr;
    return 0;
}

// *matrixRows is only written: storage it held before is not released.
c_Int32 cmath_xformDeform_allocateMatrix_(double*** matrixRows, c_Int32 rows, c_Int32 columns) {
    if (matrixRows == nullptr) return cnlxfResultNullArgument;
    return makeMatrix(rows, columns, matrixRows);
}

// ---- polynomial transform ------------------------------------------------------

c_Int32 cmath_xformPoly_construct(cmath_xformPoly* value, c_Int32 count) {
    if (value == nullptr) return cnlxfResultNullArgument;
    if (count < 0) return cnlxfResultNegativeCount;
    double* numbers = nullptr;
    const c_Int32 result = csys_memory_alloc_internal(std::int64_t{count} * std::int64_t{sizeof(double)}, &numbers);
    if (result < 0) return result;
    cmath_xformPoly fresh{};
    fresh.leading = polyMark;
    fresh.linear = identityLinear();
    setUpInverse(fresh.unarchived);
    fresh.count = count;
    fresh.numberList = numbers;
    fresh.linear2 = identityLinear();
    fresh.linear3 = identityLinear();
    std::memcpy(static_cast<void*>(value), &fresh, sizeof fresh);
    return 0;
}

c_Int32 cmath_xformPoly_destroy(cmath_xformPoly* value) {
    if (value == nullptr) return cnlxfResultNullArgument;
    const c_Int32 result = csys_memory_free_internal(&value->numberList);
    value->numberList = nullptr;
    value->count = 0;
    return result;
}

}  // extern "C"
