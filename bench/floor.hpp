// The call floor: the service calls that the library makes for a value, in
// the same order and with the same values, made directly, without the
// library. Written from the documented record format (docs/encoding.md), not
// from the library's code; before measuring, the benchmark checks that the
// floor writes the very bytes the library writes.
//
// Services is one of two sets of the same calls: StandIn (the minimal
// stand-in of standin.h) and Platform (the project's platform services).
#ifndef ZELARMT_BENCH_FLOOR_HPP
#define ZELARMT_BENCH_FLOOR_HPP

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "samples.hpp"
#include "standin.h"

namespace bench {

// Writes and reads single typed records by calling the services directly, with the set of services
// chosen as a template argument. A record is a preamble, then a payload, then a length patched
// back into the preamble once the end is known; the load follows the same path and uses that
// length to find the record's end. Payloads of fixed size are driven by strings of letters
// expanded at compile time, while the two types with lists have hand-written loops. The top-level
// functions wrap one such record in a temporary object and hand it to, or take it from, an
// archive. Throughout, a negative result stops the remaining calls and is passed up.
struct StandIn {
    using ArchiveSave = standin_archiveSave;
    using ArchiveLoad = standin_archiveLoad;
    // These are constants, not variables, so a call through S names a known function and needs no
    // run-time choice between the sets.
    static constexpr auto getSize = &standin_vector8_getSize;
    static constexpr auto getBegin = &standin_vector8_getBegin;
    static constexpr auto saveConstruct = &standin_objectSave_construct;
    static constexpr auto loadConstruct = &standin_objectLoad_construct;
    static constexpr auto saveDestruct = &standin_objectSave_destruct;
    static constexpr auto loadDestruct = &standin_objectLoad_destruct;
    static constexpr auto writePreamble = &standin_writePreamble;
    static constexpr auto readPreamble = &standin_readPreamble;
    static constexpr auto pushDouble = &standin_pushBack_double;
    static constexpr auto pushInt32 = &standin_pushBack_c_Int32;
    static constexpr auto pushBool = &standin_pushBack_c_Bool;
    static constexpr auto pushUInt8 = &standin_pushBack_c_UInt8;
    static constexpr auto pushFramed = &standin_pushBackFramed_double;
    static constexpr auto popDouble = &standin_popFront_double;
    static constexpr auto popInt32 = &standin_popFront_c_Int32;
    static constexpr auto popBool = &standin_popFront_c_Bool;
    static constexpr auto popUInt8 = &standin_popFront_c_UInt8;
    static constexpr auto popFramed = &standin_popFrontFramed_double;
    static constexpr auto appendObject = &standin_archiveSave_appendObject;
    static constexpr auto popFrontObject = &standin_archiveLoad_popFrontObject;
    static constexpr auto cleanup = &standin_cleanupExecute;
};

// The templates reach services only by these member names, so a call added to one set must be
// added to the other under the same name. Only the archive types differ: both sets work on the
// same carca_archiveObjectSave and carca_archiveObjectLoad.
struct Platform {
    using ArchiveSave = carca_archiveSave;
    using ArchiveLoad = carca_archiveLoad;
    static constexpr auto getSize = &cstd_vector8_getSize;
    static constexpr auto getBegin = &cstd_vector8_getBegin;
    static constexpr auto saveConstruct = &carca_archiveObjectSave_construct;
    static constexpr auto loadConstruct = &carca_archiveObjectLoad_construct;
    static constexpr auto saveDestruct = &carca_archiveObjectSave_destruct;
    static constexpr auto loadDestruct = &carca_archiveObjectLoad_destruct;
    static constexpr auto writePreamble = &carca_archiveObjectSave_writePreamble;
    static constexpr auto readPreamble = &carca_archiveObjectLoad_readPreamble;
    static constexpr auto pushDouble = &carca_archiveObjectSave_pushBack_double;
    static constexpr auto pushInt32 = &carca_archiveObjectSave_pushBack_c_Int32;
    static constexpr auto pushBool = &carca_archiveObjectSave_pushBack_c_Bool;
    static constexpr auto pushUInt8 = &carca_archiveObjectSave_pushBack_c_UInt8;
    // The framed double goes through the by-value call, while the bare double above uses pushBack;
    // swapping them would change the bytes of every matrix written with F.
    static constexpr auto pushFramed = &carca_archiveObjectSave_byValue_double;
    static constexpr auto popDouble = &carca_archiveObjectLoad_popFront_double;
    static constexpr auto popInt32 = &carca_archiveObjectLoad_popFront_c_Int32;
    static constexpr auto popBool = &carca_archiveObjectLoad_popFront_c_Bool;
    static constexpr auto popUInt8 = &carca_archiveObjectLoad_popFront_c_UInt8;
    static constexpr auto popFramed = &carca_archiveObjectLoad_byValue_double;
    static constexpr auto appendObject = &carca_archiveSave_appendObject;
    static constexpr auto popFrontObject = &carca_archiveLoad_popFrontArchiveObjectLoad;
    static constexpr auto cleanup = &csys_cleanupExecute_;
};

// ---- fixed payloads as scripts ---------------------------------------------
// One letter per primitive call: d bare double, F framed double, i c_Int32,
// b c_Bool, u the format byte (c_UInt8). Each letter takes one slot of values.

template <std::size_t N>
struct Script {
    // Public and of fixed size, so that a Script can itself be a template argument. The
    // terminating zero of the literal is dropped: "dd" has N = 3 and keeps 2 letters.
    char letters[N - 1];
    constexpr Script(const char (&text)[N]) {
        for (std::size_t i = 0; i + 1 < N; ++i) letters[i] = text[i];
    }
    static constexpr std::size_t size = N - 1;
};

// One slot has room for each kind of value, and the letter at the same index decides which member
// is used. A slot filled in the wrong member is written as whatever the right one holds.
struct Slot {
    double number;
    c_Int32 integer;
    c_UInt8 byte;
};

// The letter is a template argument, so the choice is made at compile time and one direct call is
// left. A c_Bool travels in the integer member, not in the byte.
template <class S, char Letter>
inline c_Int32 writeSlot(carca_archiveObjectSave* object, const Slot& slot) {
    if constexpr (Letter == 'd') return S::pushDouble(object, &slot.number);
    if constexpr (Letter == 'F') return S::pushFramed(object, &slot.number);
    if constexpr (Letter == 'i') return S::pushInt32(object, &slot.integer);
    if constexpr (Letter == 'b') return S::pushBool(object, &slot.integer);
    if constexpr (Letter == 'u') return S::pushUInt8(object, &slot.byte);
}

template <class S, char Letter>
inline c_Int32 readSlot(carca_archiveObjectLoad* object, Slot& slot) {
    if constexpr (Letter == 'd') return S::popDouble(object, &slot.number);
    if constexpr (Letter == 'F') return S::popFramed(object, &slot.number);
    if constexpr (Letter == 'i') return S::popInt32(object, &slot.integer);
    if constexpr (Letter == 'b') return S::popBool(object, &slot.integer);
    if constexpr (Letter == 'u') {
        const c_Int32 result = S::popUInt8(object, &slot.byte);
        // A format byte other than 0 is refused: a byte of 1 turns a successful read into -1,
        // while a failed read keeps its own result.
        return result >= 0 && slot.byte != 0 ? -1 : result;
    }
}

// The calls of a script, unrolled, stopping at the first failure.
template <class S, Script Letters>
inline c_Int32 writeScript(carca_archiveObjectSave* object, const Slot* slots) {
    // The fold over && runs the letters from left to right and stops after the first negative
    // result. If the second of six calls returns -5, the last four are not made and -5 is
    // returned; if all succeed, the last call's result is. The caller must supply at least one
    // slot per letter.
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        c_Int32 result = 0;
        (void)(((result = writeSlot<S, Letters.letters[I]>(object, slots[I])) >= 0) && ...);
        return result;
    }(std::make_index_sequence<Letters.size>());
}

// The slots before a failed read have already been overwritten, so the payload is then a mix of
// new and old values.
template <class S, Script Letters>
inline c_Int32 readScript(carca_archiveObjectLoad* object, Slot* slots) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        c_Int32 result = 0;
        (void)(((result = readSlot<S, Letters.letters[I]>(object, slots[I])) >= 0) && ...);
        return result;
    }(std::make_index_sequence<Letters.size>());
}

// The payload scripts of the fixed-size types, written from the record format.
template <class T>
struct FixedScript;
// Carries the letters as a static constant of the type, so each specialization below needs only
// its string. A type with neither a script nor its own FloorPayload does not compile, since
// FixedScript has no general definition.
template <Script Letters>
struct ScriptOf {
    static constexpr auto letters = Letters;
};
// A macro because adjacent string literals join only when they are literals; a constexpr variable
// could not be placed between "u" and the rest.
#define BENCH_LINEAR "dddddd"  // the planar linear transform: vector, then matrix
template <> struct FixedScript<cmath_radian> : ScriptOf<"d"> {};
template <> struct FixedScript<cmath_vect> : ScriptOf<"dd"> {};
template <> struct FixedScript<cmath_matrix> : ScriptOf<"dddd"> {};
template <> struct FixedScript<cmath_xformLinear> : ScriptOf<BENCH_LINEAR> {};
template <> struct FixedScript<cmath_vect3> : ScriptOf<"ddd"> {};
template <> struct FixedScript<cmath_matrix3> : ScriptOf<"FFFFFFFFF"> {};
// Here the matrix comes first and is framed, then the bare vector, the reverse of the planar
// transform's order.
template <> struct FixedScript<cmath_xform3Linear> : ScriptOf<"FFFFFFFFFddd"> {};
template <> struct FixedScript<cmath_vect1> : ScriptOf<"d"> {};
template <> struct FixedScript<cmath_matrix1> : ScriptOf<"F"> {};
template <> struct FixedScript<cmath_xformLinear1> : ScriptOf<"Fd"> {};
template <> struct FixedScript<cmath_xformPerspective> : ScriptOf<"u" BENCH_LINEAR "FFFFFFFFF"> {};
// One format byte, six doubles, then two groups of six doubles and two flags: 1 + 6 + 8 + 8 = 23
// slots.
template <> struct FixedScript<cmath_xformPolar> : ScriptOf<"u" BENCH_LINEAR "ddddddbbddddddbb"> {};
#undef BENCH_LINEAR

// What the floor writes from and reads into: slots for a fixed payload, the
// list members of the value itself for the polynomial and the deformable
// transform, whose lists the floor walks as the library does.
template <class T>
struct FloorPayload {
    static constexpr auto letters = FixedScript<T>::letters;
    // Sized from the script, so slots and letters cannot drift apart; the braces start every value
    // at zero.
    Slot slots[letters.size]{};

    template <class S>
    c_Int32 write(carca_archiveObjectSave* object) const {
        return writeScript<S, letters>(object, slots);
    }
    template <class S>
    c_Int32 read(carca_archiveObjectLoad* object) {
        return readScript<S, letters>(object, slots);
    }
};

template <>
struct FloorPayload<cmath_xformPoly> {
    Slot head[10]{};  // u, linear, integer1, integer2
    Slot tail[18]{};  // integer3..5, flag1, linear2, flag2, linear3
    c_Int32 count = 0;
    // Must hold at least count doubles whenever write runs, since write takes its loop bound from
    // count alone.
    double* numbers = nullptr;  // a block of the system service

    FloorPayload() = default;
    // The payload owns the block, and a copy would free it a second time.
    FloorPayload(const FloorPayload&) = delete;
    FloorPayload& operator=(const FloorPayload&) = delete;
    ~FloorPayload() { csys_memory_free_internal(&numbers); }

    template <class S>
    c_Int32 write(carca_archiveObjectSave* object) const {
        // The script is split around the list because its length is known only at run time. The
        // count goes out just before the numbers, so the reader can make room for them first.
        c_Int32 result = writeScript<S, "udddddd" "ii">(object, head);
        if (result >= 0) result = S::pushInt32(object, &count);
        for (c_Int32 i = 0; i < count && result >= 0; ++i) result = S::pushDouble(object, &numbers[i]);
        if (result >= 0) result = writeScript<S, "iiib" "dddddd" "b" "dddddd">(object, tail);
        return result;
    }
    template <class S>
    c_Int32 read(carca_archiveObjectLoad* object) {
        c_Int32 result = readScript<S, "udddddd" "ii">(object, head);
        if (result >= 0) result = S::popInt32(object, &count);
        // The size is computed in 64 bits: 300,000,000 numbers need 2,400,000,000 bytes, more than
        // a c_Int32 can hold. The block of an earlier read is passed in again, so one payload can
        // be read into repeatedly.
        if (result >= 0) result = csys_memory_realloc_internal(std::int64_t{count} * 8, &numbers);
        for (c_Int32 i = 0; i < count && result >= 0; ++i) result = S::popDouble(object, &numbers[i]);
        if (result >= 0) result = readScript<S, "iiib" "dddddd" "b" "dddddd">(object, tail);
        return result;
    }
};

template <>
struct FloorPayload<cmath_xformDeform> {
    // The parameter is the eighth letter of the head script, so it lies in head[7], where read
    // fetches it for the init call.
    Slot head[8]{};  // u, linear, parameter
    c_Int32 count = 0;
    cmath_xformDeform value{};  // the lists and the matrix, as the service makes them

    // The value is constructed before any read can reach it and destroyed with the payload, which
    // is why copying is ruled out here as well.
    FloorPayload() { cmath_xformDeform_construct(&value); }
    FloorPayload(const FloorPayload&) = delete;
    FloorPayload& operator=(const FloorPayload&) = delete;
    ~FloorPayload() { cmath_xformDeform_destroy(&value); }

    // Each vector goes out as x then y, so n vectors make 2n bare doubles. A failure between the
    // two leaves half a vector in the object.
    template <class S>
    static c_Int32 pushVectors(carca_archiveObjectSave* object, const cmath_vect* vectors, c_Int32 n) {
        c_Int32 result = 0;
        for (c_Int32 i = 0; i < n && result >= 0; ++i) {
            result = S::pushDouble(object, &vectors[i].x);
            if (result >= 0) result = S::pushDouble(object, &vectors[i].y);
        }
        return result;
    }
    template <class S>
    static c_Int32 popVectors(carca_archiveObjectLoad* object, cmath_vect* vectors, c_Int32 n) {
        c_Int32 result = 0;
        for (c_Int32 i = 0; i < n && result >= 0; ++i) {
            result = S::popDouble(object, &vectors[i].x);
            if (result >= 0) result = S::popDouble(object, &vectors[i].y);
        }
        return result;
    }

    template <class S>
    c_Int32 write(carca_archiveObjectSave* object) const {
        const cmath_xformDeform& d = value;
        c_Int32 result = writeScript<S, "udddddd" "d">(object, head);
        if (result >= 0) result = S::pushInt32(object, &count);
        // vectorList3 goes first because read needs it before the others: the init call takes that
        // list as input. All lists share the one count and carry no length of their own.
        if (result >= 0) result = pushVectors<S>(object, d.vectorList3, count);
        if (result >= 0) result = pushVectors<S>(object, d.vectorList1, count);
        if (result >= 0) result = pushVectors<S>(object, d.vectorList2, count);
        if (result >= 0) result = pushVectors<S>(object, d.vectorList4, count);
        for (c_Int32 i = 0; i < count && result >= 0; ++i) result = S::pushBool(object, &d.flagList[i]);
        for (c_Int32 i = 0; i < count && result >= 0; ++i) result = S::pushDouble(object, &d.numberList1[i]);
        for (c_Int32 i = 0; i < count && result >= 0; ++i) result = S::pushDouble(object, &d.numberList2[i]);
        for (int i = 0; i < 12 && result >= 0; ++i) result = S::pushDouble(object, &d.inlineNumbers[i]);
        // Row by row, with count columns in each row. With a count of 0 the outer loop still runs
        // for the extra rows, but no number is written.
        for (c_Int32 r = 0; r < count + CMATH_XFORMDEFORM_EXTRA_ROWS && result >= 0; ++r) {
            for (c_Int32 c = 0; c < count && result >= 0; ++c) result = S::pushDouble(object, &d.matrixRows[r][c]);
        }
        if (result >= 0) result = S::pushBool(object, &d.flag);
        return result;
    }

    template <class S>
    c_Int32 read(carca_archiveObjectLoad* object) {
        cmath_xformDeform& d = value;
        // The cleanup entry stays uncounted until the scratch block exists, so a failure before
        // that leaves the cleanup call with nothing to release.
        csys_cleanupEntry cleanup[1] = {};
        c_Int32 cleanupCount = 0;
        void* scratch = nullptr;
        c_Int32 result = readScript<S, "udddddd" "d">(object, head);
        if (result >= 0) result = S::popInt32(object, &count);
        // The first list is read into a scratch block, not into the value, whose lists are filled
        // only after init has been given these vectors. Each vector is two doubles, 16 bytes, so 3
        // vectors take 48.
        if (result >= 0) result = csys_memory_alloc_internal(std::int64_t{count} * 16, &scratch);
        if (result >= 0) {
            // The entry holds the address of the pointer, not the block, because the free function
            // takes a pointer to the pointer.
            cleanup[0] = {0, csysCleanupKindMemoryBlock, &scratch, &csys_memory_free_internal};
            cleanupCount = 1;
            result = popVectors<S>(object, static_cast<cmath_vect*>(scratch), count);
        }
        if (result >= 0) result = cmath_xformDeform_init(&d, static_cast<cmath_vect*>(scratch), count, head[7].number);
        // These reads depend on init having succeeded with the same count. The order of lists 1, 2
        // and 4 must match write, since nothing in the bytes tells one list from another.
        if (result >= 0) result = popVectors<S>(object, d.vectorList1, count);
        if (result >= 0) result = popVectors<S>(object, d.vectorList2, count);
        if (result >= 0) result = popVectors<S>(object, d.vectorList4, count);
        for (c_Int32 i = 0; i < count && result >= 0; ++i) result = S::popBool(object, &d.flagList[i]);
        for (c_Int32 i = 0; i < count && result >= 0; ++i) result = S::popDouble(object, &d.numberList1[i]);
        for (c_Int32 i = 0; i < count && result >= 0; ++i) result = S::popDouble(object, &d.numberList2[i]);
        for (int i = 0; i < 12 && result >= 0; ++i) result = S::popDouble(object, &d.inlineNumbers[i]);
        // The matrix held after init is given back before one of the size being read takes its
        // place; allocating over the pointer first would lose the old rows.
        if (result >= 0) result = cmath_xformDeform_deallocateMatrix_(&d.matrixRows);
        if (result >= 0) {
            result = cmath_xformDeform_allocateMatrix_(&d.matrixRows, count + CMATH_XFORMDEFORM_EXTRA_ROWS, count);
        }
        for (c_Int32 r = 0; r < count + CMATH_XFORMDEFORM_EXTRA_ROWS && result >= 0; ++r) {
            for (c_Int32 c = 0; c < count && result >= 0; ++c) result = S::popDouble(object, &d.matrixRows[r][c]);
        }
        if (result >= 0) result = S::popBool(object, &d.flag);
        // Reached on success and on failure alike, as no step above returns early; this is what
        // frees the scratch block.
        S::cleanup(cleanup, &cleanupCount, &result, -1);
        return result;
    }
};

// ---- the frame ---------------------------------------------------------------

template <class S, class T>
c_Int32 floorNestedSave(carca_archiveObjectSave* object, const FloorPayload<T>& payload) {
    // The object may already hold earlier records, so the start is remembered and the length is
    // measured from it, preamble included.
    c_Int32 startSize = 0;
    c_Int32 result = S::getSize(&object->vector, &startSize);
    if (result >= 0) result = S::writePreamble(object, ZELARMT_RECORD_VERSION, zelarmt::Traits<T>::tag);
    if (result >= 0) result = payload.template write<S>(object);
    c_UInt8* begin = nullptr;
    // Fetched only after the last push, because a buffer that grows can move and leave an earlier
    // pointer dangling.
    if (result >= 0) result = S::getBegin(&object->vector, &begin);
    c_Int32 endSize = 0;
    if (result >= 0) result = S::getSize(&object->vector, &endSize);
    if (result >= 0) {
        const std::uint32_t length = static_cast<std::uint32_t>(endSize - startSize);
        c_UInt8* lengthBytes = begin + startSize + 4;
        // Lowest byte first, by shifts, so the order does not depend on the machine. A record from
        // 100 to 400 has length 300, stored as 44, 1, 0, 0 at offsets 104 to 107.
        lengthBytes[0] = static_cast<c_UInt8>(length);
        lengthBytes[1] = static_cast<c_UInt8>(length >> 8);
        lengthBytes[2] = static_cast<c_UInt8>(length >> 16);
        lengthBytes[3] = static_cast<c_UInt8>(length >> 24);
    }
    return result;
}

template <class S, class T>
c_Int32 floorNestedLoad(carca_archiveObjectLoad* object, FloorPayload<T>& payload) {
    // Taken before the preamble is read, because the stored length counts from there.
    const std::uint64_t start = object->readPosition;
    c_Int32 version = 0;
    c_Int32 tag = 0;
    c_Int32 length = 0;
    c_Int32 result = S::readPreamble(object, &version, &tag, &length);
    if (result < 0) return result;
    // Any version but 0 is accepted, while the tag must match the type exactly.
    if (version == 0 || tag != zelarmt::Traits<T>::tag) return -1;
    // Read as unsigned and added in 64 bits, so a length with its top bit set does not move the
    // end backwards.
    const std::uint64_t end = start + static_cast<std::uint32_t>(length);
    // A length too short to cover the preamble already read is refused before the payload is
    // touched.
    if (end < object->readPosition) return -1;
    result = payload.template read<S>(object);
    if (result < 0) return result;
    // The payload has read past the record's stated end, so the length and the contents disagree.
    if (end < object->readPosition) return -1;
    // Moves to the stated end even if the payload stopped earlier: with start 0, length 40 and
    // reading stopped at 32, the next record is sought at 40.
    object->readPosition = end;
    return result;
}

template <class S, class T>
c_Int32 floorTopLevelSave(typename S::ArchiveSave* archive, const FloorPayload<T>& payload) {
    csys_cleanupEntry cleanup[1] = {};
    c_Int32 cleanupCount = 0;
    carca_archiveObjectSave object;
    c_Int32 result = S::saveConstruct(&object);
    if (result >= 0) {
        // Registered only once construction has succeeded, so an object that was never made is not
        // destructed.
        cleanup[0] = {0, csysCleanupKindArchiveObject, &object, S::saveDestruct};
        cleanupCount = 1;
        result = floorNestedSave<S>(&object, payload);
        // A record that failed part way is not appended, and the append must come before the
        // cleanup, which destructs the object.
        if (result >= 0) result = S::appendObject(archive, &object);
    }
    S::cleanup(cleanup, &cleanupCount, &result, -1);
    return result;
}

template <class S, class T>
c_Int32 floorTopLevelLoad(typename S::ArchiveLoad* archive, FloorPayload<T>& payload) {
    csys_cleanupEntry cleanup[1] = {};
    c_Int32 cleanupCount = 0;
    carca_archiveObjectLoad object;
    c_Int32 result = S::loadConstruct(&object);
    if (result >= 0) {
        cleanup[0] = {0, csysCleanupKindArchiveObject, &object, S::loadDestruct};
        cleanupCount = 1;
        // Fills the temporary object from the archive. One record is then read from its current
        // position, and whatever follows in that object is dropped with it.
        result = S::popFrontObject(archive, &object);
        if (result >= 0) result = floorNestedLoad<S>(&object, payload);
    }
    S::cleanup(cleanup, &cleanupCount, &result, -1);
    return result;
}

}  // namespace bench

#endif
