// The members of the value types as Python sees them: one table,
// Members<T>::list, made from the library's description of each type
// (zelarmt_members.hpp), gives each member its kind. Everything else in the binding is made from it: the attributes, the
// keyword arguments, to_dict and from_dict, ==, repr and the numpy dtypes.
//
// A kind knows how its member goes to and from Python:
//   get(value, self)           the attribute (a view of fixed arrays, a copy of lists)
//   set(value, python, path)   assignment; TypeError or ValueError naming `path`
//   toJson(value)              the form of `zelarmt dump --json`
//   fromJson(value, json, path)
//   equal(a, b)                bit for bit
//   copy(target, source)       for values that own lists, shaped alike by reshape
//   format()                   its numpy dtype in a structured dtype (fixed kinds only)
// The list kinds (counted types only) also give the length `count` implies,
// and the count an argument implies when a value is made.
#ifndef ZELARMT_PYTHON_MEMBERS_HPP
#define ZELARMT_PYTHON_MEMBERS_HPP

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "convert.hpp"
#include "zelarmt.hpp"

namespace zelarmt_python {
namespace py = pybind11;

/* ---- helpers shared by the kinds ---------------------------------------------- */

inline std::string shapeText(const std::vector<py::ssize_t>& shape) {
    std::string text = "(";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(shape[i]);
    }
    return text + (shape.size() == 1 ? ",)" : ")");
}

/* `value` as a C-ordered array of `Element` of exactly `shape` (any empty array when the shape holds nothing). The
 * argument's own dtype must be one of `kinds` ("fiu": numbers; "biu": booleans and integers). */
template <class Element>
py::array_t<Element> arrayOf(py::handle value, const std::vector<py::ssize_t>& shape, const char* kinds,
                             const char* expected, const std::string& path) {
    if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())) typeError(path, expected, value);
    py::array array;
    try {
        array = py::array::ensure(value);
    } catch (py::error_already_set&) {
    }
    if (!array) {
        PyErr_Clear();
        valueError(path, std::string("expected ") + expected + " of shape " + shapeText(shape) + ", not " +
                             typeName(value) + " that numpy cannot make an array of");
    }
    std::size_t size = 1;
    for (py::ssize_t extent : shape) size *= static_cast<std::size_t>(extent);
    std::vector<py::ssize_t> given(array.shape(), array.shape() + array.ndim());
    if (!(given == shape || (size == 0 && array.size() == 0))) {
        valueError(path, "expected shape " + shapeText(shape) + ", not " + shapeText(given));
    }
    const char kind = array.dtype().kind();
    if (array.size() > 0 && std::strchr(kinds, kind) == nullptr) {
        typeError(path, expected, py::str("an array of dtype " + py::str(array.dtype()).cast<std::string>()));
    }
    auto converted = py::array_t<Element, py::array::c_style | py::array::forcecast>::ensure(array);
    if (!converted) throw py::error_already_set();
    return converted.reshape(shape);
}

/* A list (or tuple) of exactly `length` elements, for from_dict. */
inline py::sequence jsonList(py::handle value, std::size_t length, const std::string& path) {
    if (!PyList_Check(value.ptr()) && !PyTuple_Check(value.ptr())) typeError(path, "a list", value);
    py::sequence list = py::reinterpret_borrow<py::sequence>(value);
    if (list.size() != length) {
        valueError(path, "expected " + std::to_string(length) + " elements, not " + std::to_string(list.size()));
    }
    return list;
}

inline std::string indexed(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

/* A copy, read-only: lists are not views, for assigning a list may move its storage. */
template <class Element>
py::array readOnly(const Element* data, std::vector<py::ssize_t> shape) {
    py::array_t<Element> array(shape);
    if (array.size() > 0) std::memcpy(array.mutable_data(), data, static_cast<std::size_t>(array.size()) * sizeof(Element));
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

template <class T>
py::object toDict(const T& value);
template <class T>
void fromDict(T& value, py::handle dict, const std::string& path);
template <class T>
bool equalValues(const T& a, const T& b);

/* ---- kinds of members with a fixed size ------------------------------------------- */

template <class T, class M>
struct Real {
    const char* name;
    M member;
    py::object get(T& v, py::handle) const { return py::float_(member(v)); }
    void set(T& v, py::handle x, const std::string& path) const { member(v) = toDouble(x, path); }
    py::object toJson(const T& v) const { return doubleToJson(member(v)); }
    void fromJson(T& v, py::handle x, const std::string& path) const { member(v) = doubleFromJson(x, path); }
    bool equal(const T& a, const T& b) const { return sameBits(&(member(a)), &(member(b)), 1); }
    void copy(T& to, const T& from) const { member(to) = member(from); }
    py::object format() const { return py::dtype("<f8"); }
};

template <class T, class M>
struct Integer {
    const char* name;
    M member;
    py::object get(T& v, py::handle) const { return py::int_(member(v)); }
    void set(T& v, py::handle x, const std::string& path) const { member(v) = toInt32(x, path); }
    py::object toJson(const T& v) const { return py::int_(member(v)); }
    void fromJson(T& v, py::handle x, const std::string& path) const { member(v) = toInt32(x, path); }
    bool equal(const T& a, const T& b) const { return member(a) == member(b); }
    void copy(T& to, const T& from) const { member(to) = member(from); }
    py::object format() const { return py::dtype("<i4"); }
};

/* A c_Bool: False or True, or the number it holds when that is neither 0 nor 1. In a dtype: int32, whole. */
template <class T, class M>
struct Flag {
    const char* name;
    M member;
    py::object get(T& v, py::handle) const { return flagToPython(member(v)); }
    void set(T& v, py::handle x, const std::string& path) const { member(v) = flagFromPython(x, path); }
    py::object toJson(const T& v) const { return flagToPython(member(v)); }
    void fromJson(T& v, py::handle x, const std::string& path) const { member(v) = flagFromPython(x, path); }
    bool equal(const T& a, const T& b) const { return member(a) == member(b); }
    void copy(T& to, const T& from) const { member(to) = member(from); }
    py::object format() const { return py::dtype("<i4"); }
};

/* A member that is itself one of the value types: the attribute is that value, in place. */
template <class T, class U, class M>
struct Nested {
    const char* name;
    M member;
    py::object get(T& v, py::handle self) const {
        return py::cast(&(member(v)), py::return_value_policy::reference_internal, self);
    }
    void set(T& v, py::handle x, const std::string& path) const {
        if (!py::isinstance<U>(x)) {
            typeError(path, std::string("a ") + py::str(py::type::of<U>().attr("__name__")).cast<std::string>(), x);
        }
        member(v) = x.cast<const U&>();
    }
    py::object toJson(const T& v) const { return toDict(member(v)); }
    void fromJson(T& v, py::handle x, const std::string& path) const { fromDict(member(v), x, path); }
    bool equal(const T& a, const T& b) const { return equalValues(member(a), member(b)); }
    void copy(T& to, const T& from) const { member(to) = member(from); }
    py::object format() const { return py::type::of<U>().attr("dtype"); }
};

/* A fixed array of doubles (a matrix's `element`, the twelve `inlineNumbers`): the attribute is a float64 view
 * of the value's own storage, so `m.element[0, 1] = 2.0` changes the value. */
template <class T, class Array, class M>
struct Doubles {
    const char* name;
    M member;
    static constexpr std::size_t rank = std::rank_v<Array>;
    static constexpr std::size_t count = sizeof(Array) / sizeof(double);
    static std::vector<py::ssize_t> shape() {
        if constexpr (rank == 1) return {std::extent_v<Array, 0>};
        else return {std::extent_v<Array, 0>, std::extent_v<Array, 1>};
    }
    static double* data(T& v, const M& m) { return reinterpret_cast<double*>(&m(v)); }
    static const double* data(const T& v, const M& m) { return reinterpret_cast<const double*>(&m(v)); }

    py::object get(T& v, py::handle self) const {
        std::vector<py::ssize_t> strides;
        if constexpr (rank == 1) strides = {sizeof(double)};
        else strides = {static_cast<py::ssize_t>(sizeof(double) * std::extent_v<Array, 1>), sizeof(double)};
        return py::array_t<double>(shape(), strides, data(v, member), self);
    }
    void set(T& v, py::handle x, const std::string& path) const {
        auto array = arrayOf<double>(x, shape(), "fiu", "numbers", path);
        std::memcpy(data(v, member), array.data(), sizeof(Array));
    }
    py::object toJson(const T& v) const {
        const double* values = data(v, member);
        if constexpr (rank == 1) {
            py::list list(count);
            for (std::size_t i = 0; i < count; ++i) list[i] = doubleToJson(values[i]);
            return list;
        } else {
            constexpr std::size_t rows = std::extent_v<Array, 0>, columns = std::extent_v<Array, 1>;
            py::list list(rows);
            for (std::size_t r = 0; r < rows; ++r) {
                py::list row(columns);
                for (std::size_t c = 0; c < columns; ++c) row[c] = doubleToJson(values[r * columns + c]);
                list[r] = row;
            }
            return list;
        }
    }
    void fromJson(T& v, py::handle x, const std::string& path) const {
        double* values = data(v, member);
        if constexpr (rank == 1) {
            py::sequence list = jsonList(x, count, path);
            for (std::size_t i = 0; i < count; ++i) values[i] = doubleFromJson(list[i], indexed(path, i));
        } else {
            constexpr std::size_t rows = std::extent_v<Array, 0>, columns = std::extent_v<Array, 1>;
            py::sequence list = jsonList(x, rows, path);
            for (std::size_t r = 0; r < rows; ++r) {
                py::sequence row = jsonList(list[r], columns, indexed(path, r));
                for (std::size_t c = 0; c < columns; ++c) {
                    values[r * columns + c] = doubleFromJson(row[c], indexed(indexed(path, r), c));
                }
            }
        }
    }
    bool equal(const T& a, const T& b) const { return sameBits(data(a, member), data(b, member), count); }
    void copy(T& to, const T& from) const { std::memcpy(data(to, member), data(from, member), sizeof(Array)); }
    py::object format() const {
        py::list extents;
        for (py::ssize_t extent : shape()) extents.append(extent);
        return py::dtype::from_args(py::make_tuple("<f8", py::tuple(extents)));
    }
};

/* ---- the counted types: members whose length is `count` ----------------------------- */

inline std::size_t elements(c_Int32 count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

/* The length of an argument given for a list, which is what it makes the count of a new value. */
inline c_Int32 listLength(py::handle x, const std::string& path) {
    if (PyUnicode_Check(x.ptr()) || PyBytes_Check(x.ptr()) || !PySequence_Check(x.ptr())) {
        typeError(path, "a list or an array", x);
    }
    const std::size_t length = py::len(x);
    if (length > static_cast<std::size_t>(INT32_MAX - CMATH_XFORMDEFORM_EXTRA_ROWS)) valueError(path, "too many elements for a count");
    return static_cast<c_Int32>(length);
}

/* The types whose lists are as long as their count (zelarmt::ownsLists, from the description), and how a value of
 * them is given a count: the polynomial transform's list resized through the system service, keeping its other
 * members; the deformable transform initialised anew for that many control vectors (every list and the matrix
 * zeroed), as its load does. */
template <class T>
inline constexpr bool counted = zelarmt::ownsLists<T>;

inline void reshape(cmath_xformPoly& value, c_Int32 count) {
    zelarmt::check(csys_memory_realloc_internal(static_cast<int64_t>(elements(count)) * 8, &value.numberList));
    value.count = count;
}
inline void reshape(cmath_xformDeform& value, c_Int32 count) {
    std::vector<cmath_vect> zeros(elements(count));
    zelarmt::check(cmath_xformDeform_init(&value, zeros.data(), count, value.parameter));
}

/* `count`: read-only, for it is the length of the lists; a new value takes it as an argument. */
template <class T, class M>
struct Count {
    const char* name;
    M member;
    py::object get(T& v, py::handle) const { return py::int_(member(v)); }
    void set(T&, py::handle, const std::string& path) const {
        throw py::attribute_error(path + " is the length of the lists: assign a list, or make a new value with count=N");
    }
    py::object toJson(const T& v) const { return py::int_(member(v)); }
    void fromJson(T&, py::handle, const std::string&) const {}  // taken by reshape, before any list
    bool equal(const T& a, const T& b) const { return member(a) == member(b); }
    void copy(T&, const T&) const {}
};

/* A list of planar vectors (the deformable transform's four): shape (count, 2), float64. */
template <class T, class M>
struct VectList {
    const char* name;
    M member;
    static std::vector<py::ssize_t> shape(std::size_t n) { return {static_cast<py::ssize_t>(n), 2}; }
    std::size_t rows(c_Int32 count) const { return elements(count); }
    std::optional<c_Int32> impliedCount(py::handle x, const std::string& path) const { return listLength(x, path); }
    py::object get(T& v, py::handle) const {
        return readOnly(reinterpret_cast<const double*>(member(v)), shape(elements(v.count)));
    }
    void set(T& v, py::handle x, const std::string& path) const {
        auto array = arrayOf<double>(x, shape(elements(v.count)), "fiu", "numbers", path);
        if (array.size() > 0) std::memcpy(member(v), array.data(), static_cast<std::size_t>(array.size()) * sizeof(double));
    }
    py::object toJson(const T& v) const {
        const std::size_t n = elements(v.count);
        py::list list(n);
        for (std::size_t i = 0; i < n; ++i) list[i] = toDict((member(v))[i]);
        return list;
    }
    void fromJson(T& v, py::handle x, const std::string& path) const {
        const std::size_t n = elements(v.count);
        py::sequence list = jsonList(x, n, path);
        for (std::size_t i = 0; i < n; ++i) fromDict((member(v))[i], list[i], indexed(path, i));
    }
    bool equal(const T& a, const T& b) const {
        return a.count == b.count &&
               sameBits(reinterpret_cast<const double*>(member(a)), reinterpret_cast<const double*>(member(b)),
                        2 * elements(a.count));
    }
    void copy(T& to, const T& from) const {
        const std::size_t n = elements(from.count);
        if (n > 0) std::memcpy(member(to), member(from), n * sizeof(cmath_vect));
    }
};

/* The deformable transform's flags: shape (count,), bool when every flag is 0 or 1, else int32 holding them whole. */
template <class T, class M>
struct FlagList {
    const char* name;
    M member;
    std::size_t rows(c_Int32 count) const { return elements(count); }
    std::optional<c_Int32> impliedCount(py::handle x, const std::string& path) const { return listLength(x, path); }
    py::object get(T& v, py::handle) const {
        const std::size_t n = elements(v.count);
        const c_Bool* flags = member(v);
        bool plain = true;
        for (std::size_t i = 0; i < n && plain; ++i) plain = flags[i] == 0 || flags[i] == 1;
        if (!plain) return readOnly(flags, {static_cast<py::ssize_t>(n)});
        py::array_t<bool> array(static_cast<py::ssize_t>(n));
        bool* out = array.mutable_data();
        for (std::size_t i = 0; i < n; ++i) out[i] = flags[i] == 1;
        array.attr("setflags")(py::arg("write") = false);
        return array;
    }
    void set(T& v, py::handle x, const std::string& path) const {
        const std::size_t n = elements(v.count);
        auto array = arrayOf<long long>(x, {static_cast<py::ssize_t>(n)}, "biu", "bools", path);
        const long long* in = array.data();
        for (std::size_t i = 0; i < static_cast<std::size_t>(array.size()); ++i) {
            if (in[i] < INT32_MIN || in[i] > INT32_MAX) valueError(indexed(path, i), std::to_string(in[i]) + " is out of the range of a 32-bit integer");
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(array.size()); ++i) (member(v))[i] = static_cast<c_Bool>(in[i]);
    }
    py::object toJson(const T& v) const {
        const std::size_t n = elements(v.count);
        py::list list(n);
        for (std::size_t i = 0; i < n; ++i) list[i] = flagToPython((member(v))[i]);
        return list;
    }
    void fromJson(T& v, py::handle x, const std::string& path) const {
        const std::size_t n = elements(v.count);
        py::sequence list = jsonList(x, n, path);
        for (std::size_t i = 0; i < n; ++i) (member(v))[i] = flagFromPython(list[i], indexed(path, i));
    }
    bool equal(const T& a, const T& b) const {
        return a.count == b.count &&
               (elements(a.count) == 0 || std::memcmp(member(a), member(b), elements(a.count) * sizeof(c_Bool)) == 0);
    }
    void copy(T& to, const T& from) const {
        const std::size_t n = elements(from.count);
        if (n > 0) std::memcpy(member(to), member(from), n * sizeof(c_Bool));
    }
};

/* A list of `count` doubles, shape (count,), float64. The polynomial transform's list can be assigned at any
 * length (`Resizes`: the value is reshaped to it); the deformable transform's must keep its count. */
template <class T, bool Resizes, class M>
struct NumberList {
    const char* name;
    M member;
    std::size_t rows(c_Int32 count) const { return elements(count); }
    std::optional<c_Int32> impliedCount(py::handle x, const std::string& path) const { return listLength(x, path); }
    py::object get(T& v, py::handle) const { return readOnly(member(v), {static_cast<py::ssize_t>(elements(v.count))}); }
    void set(T& v, py::handle x, const std::string& path) const {
        if constexpr (Resizes) {
            auto array = arrayOf<double>(x, {static_cast<py::ssize_t>(listLength(x, path))}, "fiu", "numbers", path);
            reshape(v, static_cast<c_Int32>(array.size()));
            if (array.size() > 0) std::memcpy(member(v), array.data(), static_cast<std::size_t>(array.size()) * sizeof(double));
        } else {
            auto array = arrayOf<double>(x, {static_cast<py::ssize_t>(elements(v.count))}, "fiu", "numbers", path);
            if (array.size() > 0) std::memcpy(member(v), array.data(), static_cast<std::size_t>(array.size()) * sizeof(double));
        }
    }
    py::object toJson(const T& v) const {
        const std::size_t n = elements(v.count);
        py::list list(n);
        for (std::size_t i = 0; i < n; ++i) list[i] = doubleToJson((member(v))[i]);
        return list;
    }
    void fromJson(T& v, py::handle x, const std::string& path) const {
        const std::size_t n = elements(v.count);
        py::sequence list = jsonList(x, n, path);
        for (std::size_t i = 0; i < n; ++i) (member(v))[i] = doubleFromJson(list[i], indexed(path, i));
    }
    bool equal(const T& a, const T& b) const {
        return a.count == b.count && sameBits(member(a), member(b), elements(a.count));
    }
    void copy(T& to, const T& from) const {
        const std::size_t n = elements(from.count);
        if (n > 0) std::memcpy(member(to), member(from), n * sizeof(double));
    }
};

/* The deformable transform's matrix: count + 3 rows of count doubles, shape (count + 3, count), float64. */
template <class T, class M>
struct MatrixRows {
    const char* name;
    M member;
    static std::vector<py::ssize_t> shape(std::size_t n) {
        return {static_cast<py::ssize_t>(n + CMATH_XFORMDEFORM_EXTRA_ROWS), static_cast<py::ssize_t>(n)};
    }
    std::size_t rows(c_Int32 count) const { return elements(count) + CMATH_XFORMDEFORM_EXTRA_ROWS; }
    std::optional<c_Int32> impliedCount(py::handle x, const std::string& path) const {
        const c_Int32 length = listLength(x, path);
        if (length < CMATH_XFORMDEFORM_EXTRA_ROWS) return std::nullopt;
        return length - CMATH_XFORMDEFORM_EXTRA_ROWS;
    }
    py::object get(T& v, py::handle) const {
        const std::size_t n = elements(v.count);
        py::array_t<double> array(shape(n));
        double* out = array.mutable_data();
        for (std::size_t r = 0; n > 0 && r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            std::memcpy(out + r * n, (member(v))[r], n * sizeof(double));
        }
        array.attr("setflags")(py::arg("write") = false);
        return array;
    }
    void set(T& v, py::handle x, const std::string& path) const {
        const std::size_t n = elements(v.count);
        auto array = arrayOf<double>(x, shape(n), "fiu", "numbers", path);
        for (std::size_t r = 0; n > 0 && r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            std::memcpy((member(v))[r], array.data() + r * n, n * sizeof(double));
        }
    }
    py::object toJson(const T& v) const {
        const std::size_t n = elements(v.count);
        py::list list(n + CMATH_XFORMDEFORM_EXTRA_ROWS);
        for (std::size_t r = 0; r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            py::list row(n);
            for (std::size_t c = 0; c < n; ++c) row[c] = doubleToJson((member(v))[r][c]);
            list[r] = row;
        }
        return list;
    }
    void fromJson(T& v, py::handle x, const std::string& path) const {
        const std::size_t n = elements(v.count);
        py::sequence list = jsonList(x, n + CMATH_XFORMDEFORM_EXTRA_ROWS, path);
        for (std::size_t r = 0; r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            py::sequence row = jsonList(list[r], n, indexed(path, r));
            for (std::size_t c = 0; c < n; ++c) (member(v))[r][c] = doubleFromJson(row[c], indexed(indexed(path, r), c));
        }
    }
    bool equal(const T& a, const T& b) const {
        if (a.count != b.count) return false;
        const std::size_t n = elements(a.count);
        for (std::size_t r = 0; n > 0 && r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            if (!sameBits((member(a))[r], (member(b))[r], n)) return false;
        }
        return true;
    }
    void copy(T& to, const T& from) const {
        const std::size_t n = elements(from.count);
        for (std::size_t r = 0; n > 0 && r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            std::memcpy((member(to))[r], (member(from))[r], n * sizeof(double));
        }
    }
};

/* ---- the table, made from the library's description of each type ------------------------ */
// Member names are the C names (zelarmt_members.hpp); forEachMember visits them in memory order, that of the
// tool's dump.

/* The I-th member of the description (zelarmt::membersOf, archive order) of a T. */
template <class T, std::size_t I>
struct Access {
    auto& operator()(T& v) const { return std::get<I>(zelarmt::membersOf(v)).value; }
    auto& operator()(const T& v) const { return std::get<I>(zelarmt::membersOf(v)).value; }
};

namespace detail {
/* The kind of a member, from its item in the description. */
template <class T, std::size_t I, class Item>
struct KindOf;
template <class T, std::size_t I, class D>
struct KindOf<T, I, zelarmt::item::Bare<D>> {
    using type = Real<T, Access<T, I>>;
};
template <class T, std::size_t I, class D>
struct KindOf<T, I, zelarmt::item::Framed<D>> {
    using type = Real<T, Access<T, I>>;
};
template <class T, std::size_t I, class V>
struct KindOf<T, I, zelarmt::item::Int32<V>> {
    using type = Integer<T, Access<T, I>>;
};
template <class T, std::size_t I, class V>
struct KindOf<T, I, zelarmt::item::Boolean<V>> {
    using type = Flag<T, Access<T, I>>;
};
template <class T, std::size_t I, class V>
struct KindOf<T, I, zelarmt::item::Count<V>> {
    using type = Count<T, Access<T, I>>;
};
template <class T, std::size_t I, class U>
struct KindOf<T, I, zelarmt::item::Nested<U>> {
    using type = Nested<T, U, Access<T, I>>;
};
template <class T, std::size_t I, class A>
struct KindOf<T, I, zelarmt::item::BareArray<A>> {
    using type = Doubles<T, A, Access<T, I>>;
};
template <class T, std::size_t I, class A>
struct KindOf<T, I, zelarmt::item::FramedArray<A>> {
    using type = Doubles<T, A, Access<T, I>>;
};
template <class T, std::size_t I, class C, class P, bool Resizes>
struct KindOf<T, I, zelarmt::item::List<C, P, Resizes>> {
    using E = std::remove_pointer_t<P>;
    static_assert(std::is_same_v<E, cmath_vect> || std::is_same_v<E, c_Bool> || std::is_same_v<E, double>,
                  "a list holds vectors, booleans or doubles");
    using type = std::conditional_t<
        std::is_same_v<E, cmath_vect>, VectList<T, Access<T, I>>,
        std::conditional_t<std::is_same_v<E, c_Bool>, FlagList<T, Access<T, I>>, NumberList<T, Resizes, Access<T, I>>>>;
};
template <class T, std::size_t I, class C, class P>
struct KindOf<T, I, zelarmt::item::Rows<C, P>> {
    using type = MatrixRows<T, Access<T, I>>;
};

template <class T, std::size_t... I>
auto makeList(std::index_sequence<I...>) {
    constexpr auto names = zelarmt::memberNames<T>();
    return std::tuple{typename KindOf<T, I, std::tuple_element_t<I, zelarmt::Members<T>>>::type{names[I], {}}...};
}
}  // namespace detail

/* Members<T>::list: the kinds of T's members, in the description's (archive) order. */
template <class T>
struct Members {
    static inline const auto list = detail::makeList<T>(std::make_index_sequence<zelarmt::memberCount<T>>{});
};

}  // namespace zelarmt_python

#endif
