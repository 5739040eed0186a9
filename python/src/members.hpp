// The members of the fourteen types as Python sees them: one table,
// Members<T>::list, names each member of a type in declaration order with its
// kind. Everything else in the binding is made from it: the attributes, the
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
struct Members;
template <class T>
py::object toDict(const T& value);
template <class T>
void fromDict(T& value, py::handle dict, const std::string& path);
template <class T>
bool equalValues(const T& a, const T& b);

/* ---- kinds of members with a fixed size ------------------------------------------- */

template <class T>
struct Real {
    const char* name;
    double T::* member;
    py::object get(T& v, py::handle) const { return py::float_(v.*member); }
    void set(T& v, py::handle x, const std::string& path) const { v.*member = toDouble(x, path); }
    py::object toJson(const T& v) const { return doubleToJson(v.*member); }
    void fromJson(T& v, py::handle x, const std::string& path) const { v.*member = doubleFromJson(x, path); }
    bool equal(const T& a, const T& b) const { return sameBits(&(a.*member), &(b.*member), 1); }
    void copy(T& to, const T& from) const { to.*member = from.*member; }
    py::object format() const { return py::dtype("<f8"); }
};

template <class T>
struct Integer {
    const char* name;
    c_Int32 T::* member;
    py::object get(T& v, py::handle) const { return py::int_(v.*member); }
    void set(T& v, py::handle x, const std::string& path) const { v.*member = toInt32(x, path); }
    py::object toJson(const T& v) const { return py::int_(v.*member); }
    void fromJson(T& v, py::handle x, const std::string& path) const { v.*member = toInt32(x, path); }
    bool equal(const T& a, const T& b) const { return a.*member == b.*member; }
    void copy(T& to, const T& from) const { to.*member = from.*member; }
    py::object format() const { return py::dtype("<i4"); }
};

/* A c_Bool: False or True, or the number it holds when that is neither 0 nor 1. In a dtype: int32, whole. */
template <class T>
struct Flag {
    const char* name;
    c_Bool T::* member;
    py::object get(T& v, py::handle) const { return flagToPython(v.*member); }
    void set(T& v, py::handle x, const std::string& path) const { v.*member = flagFromPython(x, path); }
    py::object toJson(const T& v) const { return flagToPython(v.*member); }
    void fromJson(T& v, py::handle x, const std::string& path) const { v.*member = flagFromPython(x, path); }
    bool equal(const T& a, const T& b) const { return a.*member == b.*member; }
    void copy(T& to, const T& from) const { to.*member = from.*member; }
    py::object format() const { return py::dtype("<i4"); }
};

/* A member that is itself one of the value types: the attribute is that value, in place. */
template <class T, class U>
struct Nested {
    const char* name;
    U T::* member;
    py::object get(T& v, py::handle self) const {
        return py::cast(&(v.*member), py::return_value_policy::reference_internal, self);
    }
    void set(T& v, py::handle x, const std::string& path) const {
        if (!py::isinstance<U>(x)) {
            typeError(path, std::string("a ") + py::str(py::type::of<U>().attr("__name__")).cast<std::string>(), x);
        }
        v.*member = x.cast<const U&>();
    }
    py::object toJson(const T& v) const { return toDict(v.*member); }
    void fromJson(T& v, py::handle x, const std::string& path) const { fromDict(v.*member, x, path); }
    bool equal(const T& a, const T& b) const { return equalValues(a.*member, b.*member); }
    void copy(T& to, const T& from) const { to.*member = from.*member; }
    py::object format() const { return py::type::of<U>().attr("dtype"); }
};

/* A fixed array of doubles (a matrix's `element`, the twelve `inlineNumbers`): the attribute is a float64 view
 * of the value's own storage, so `m.element[0, 1] = 2.0` changes the value. */
template <class T, class Array>
struct Doubles {
    const char* name;
    Array T::* member;
    static constexpr std::size_t rank = std::rank_v<Array>;
    static constexpr std::size_t count = sizeof(Array) / sizeof(double);
    static std::vector<py::ssize_t> shape() {
        if constexpr (rank == 1) return {std::extent_v<Array, 0>};
        else return {std::extent_v<Array, 0>, std::extent_v<Array, 1>};
    }
    static double* data(T& v, Array T::* m) { return reinterpret_cast<double*>(&(v.*m)); }
    static const double* data(const T& v, Array T::* m) { return reinterpret_cast<const double*>(&(v.*m)); }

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

/* The two types whose lists are as long as their count, and how a value of them is given a count: the polynomial
 * transform's list resized through the system service, keeping its other members; the deformable transform
 * initialised anew for that many control vectors (every list and the matrix zeroed), as its load does. */
template <class T>
inline constexpr bool counted = std::is_same_v<T, cmath_xformPoly> || std::is_same_v<T, cmath_xformDeform>;

inline void reshape(cmath_xformPoly& value, c_Int32 count) {
    zelarmt::check(csys_memory_realloc_internal(static_cast<int64_t>(elements(count)) * 8, &value.numberList));
    value.count = count;
}
inline void reshape(cmath_xformDeform& value, c_Int32 count) {
    std::vector<cmath_vect> zeros(elements(count));
    zelarmt::check(cmath_xformDeform_init(&value, zeros.data(), count, value.parameter));
}

/* `count`: read-only, for it is the length of the lists; a new value takes it as an argument. */
template <class T>
struct Count {
    const char* name;
    c_Int32 T::* member;
    py::object get(T& v, py::handle) const { return py::int_(v.*member); }
    void set(T&, py::handle, const std::string& path) const {
        throw py::attribute_error(path + " is the length of the lists: assign a list, or make a new value with count=N");
    }
    py::object toJson(const T& v) const { return py::int_(v.*member); }
    void fromJson(T&, py::handle, const std::string&) const {}  // taken by reshape, before any list
    bool equal(const T& a, const T& b) const { return a.*member == b.*member; }
    void copy(T&, const T&) const {}
};

/* A list of planar vectors (the deformable transform's four): shape (count, 2), float64. */
template <class T>
struct VectList {
    const char* name;
    cmath_vect* T::* member;
    static std::vector<py::ssize_t> shape(std::size_t n) { return {static_cast<py::ssize_t>(n), 2}; }
    std::size_t rows(c_Int32 count) const { return elements(count); }
    std::optional<c_Int32> impliedCount(py::handle x, const std::string& path) const { return listLength(x, path); }
    py::object get(T& v, py::handle) const {
        return readOnly(reinterpret_cast<const double*>(v.*member), shape(elements(v.count)));
    }
    void set(T& v, py::handle x, const std::string& path) const {
        auto array = arrayOf<double>(x, shape(elements(v.count)), "fiu", "numbers", path);
        if (array.size() > 0) std::memcpy(v.*member, array.data(), static_cast<std::size_t>(array.size()) * sizeof(double));
    }
    py::object toJson(const T& v) const {
        const std::size_t n = elements(v.count);
        py::list list(n);
        for (std::size_t i = 0; i < n; ++i) list[i] = toDict((v.*member)[i]);
        return list;
    }
    void fromJson(T& v, py::handle x, const std::string& path) const {
        const std::size_t n = elements(v.count);
        py::sequence list = jsonList(x, n, path);
        for (std::size_t i = 0; i < n; ++i) fromDict((v.*member)[i], list[i], indexed(path, i));
    }
    bool equal(const T& a, const T& b) const {
        return a.count == b.count &&
               sameBits(reinterpret_cast<const double*>(a.*member), reinterpret_cast<const double*>(b.*member),
                        2 * elements(a.count));
    }
    void copy(T& to, const T& from) const {
        const std::size_t n = elements(from.count);
        if (n > 0) std::memcpy(to.*member, from.*member, n * sizeof(cmath_vect));
    }
};

/* The deformable transform's flags: shape (count,), bool when every flag is 0 or 1, else int32 holding them whole. */
template <class T>
struct FlagList {
    const char* name;
    c_Bool* T::* member;
    std::size_t rows(c_Int32 count) const { return elements(count); }
    std::optional<c_Int32> impliedCount(py::handle x, const std::string& path) const { return listLength(x, path); }
    py::object get(T& v, py::handle) const {
        const std::size_t n = elements(v.count);
        const c_Bool* flags = v.*member;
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
        for (std::size_t i = 0; i < static_cast<std::size_t>(array.size()); ++i) (v.*member)[i] = static_cast<c_Bool>(in[i]);
    }
    py::object toJson(const T& v) const {
        const std::size_t n = elements(v.count);
        py::list list(n);
        for (std::size_t i = 0; i < n; ++i) list[i] = flagToPython((v.*member)[i]);
        return list;
    }
    void fromJson(T& v, py::handle x, const std::string& path) const {
        const std::size_t n = elements(v.count);
        py::sequence list = jsonList(x, n, path);
        for (std::size_t i = 0; i < n; ++i) (v.*member)[i] = flagFromPython(list[i], indexed(path, i));
    }
    bool equal(const T& a, const T& b) const {
        return a.count == b.count &&
               (elements(a.count) == 0 || std::memcmp(a.*member, b.*member, elements(a.count) * sizeof(c_Bool)) == 0);
    }
    void copy(T& to, const T& from) const {
        const std::size_t n = elements(from.count);
        if (n > 0) std::memcpy(to.*member, from.*member, n * sizeof(c_Bool));
    }
};

/* A list of `count` doubles, shape (count,), float64. The polynomial transform's list can be assigned at any
 * length (`Resizes`: the value is reshaped to it); the deformable transform's must keep its count. */
template <class T, bool Resizes>
struct NumberList {
    const char* name;
    double* T::* member;
    std::size_t rows(c_Int32 count) const { return elements(count); }
    std::optional<c_Int32> impliedCount(py::handle x, const std::string& path) const { return listLength(x, path); }
    py::object get(T& v, py::handle) const { return readOnly(v.*member, {static_cast<py::ssize_t>(elements(v.count))}); }
    void set(T& v, py::handle x, const std::string& path) const {
        if constexpr (Resizes) {
            auto array = arrayOf<double>(x, {static_cast<py::ssize_t>(listLength(x, path))}, "fiu", "numbers", path);
            reshape(v, static_cast<c_Int32>(array.size()));
            if (array.size() > 0) std::memcpy(v.*member, array.data(), static_cast<std::size_t>(array.size()) * sizeof(double));
        } else {
            auto array = arrayOf<double>(x, {static_cast<py::ssize_t>(elements(v.count))}, "fiu", "numbers", path);
            if (array.size() > 0) std::memcpy(v.*member, array.data(), static_cast<std::size_t>(array.size()) * sizeof(double));
        }
    }
    py::object toJson(const T& v) const {
        const std::size_t n = elements(v.count);
        py::list list(n);
        for (std::size_t i = 0; i < n; ++i) list[i] = doubleToJson((v.*member)[i]);
        return list;
    }
    void fromJson(T& v, py::handle x, const std::string& path) const {
        const std::size_t n = elements(v.count);
        py::sequence list = jsonList(x, n, path);
        for (std::size_t i = 0; i < n; ++i) (v.*member)[i] = doubleFromJson(list[i], indexed(path, i));
    }
    bool equal(const T& a, const T& b) const {
        return a.count == b.count && sameBits(a.*member, b.*member, elements(a.count));
    }
    void copy(T& to, const T& from) const {
        const std::size_t n = elements(from.count);
        if (n > 0) std::memcpy(to.*member, from.*member, n * sizeof(double));
    }
};

/* The deformable transform's matrix: count + 3 rows of count doubles, shape (count + 3, count), float64. */
template <class T>
struct MatrixRows {
    const char* name;
    double** T::* member;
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
            std::memcpy(out + r * n, (v.*member)[r], n * sizeof(double));
        }
        array.attr("setflags")(py::arg("write") = false);
        return array;
    }
    void set(T& v, py::handle x, const std::string& path) const {
        const std::size_t n = elements(v.count);
        auto array = arrayOf<double>(x, shape(n), "fiu", "numbers", path);
        for (std::size_t r = 0; n > 0 && r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            std::memcpy((v.*member)[r], array.data() + r * n, n * sizeof(double));
        }
    }
    py::object toJson(const T& v) const {
        const std::size_t n = elements(v.count);
        py::list list(n + CMATH_XFORMDEFORM_EXTRA_ROWS);
        for (std::size_t r = 0; r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            py::list row(n);
            for (std::size_t c = 0; c < n; ++c) row[c] = doubleToJson((v.*member)[r][c]);
            list[r] = row;
        }
        return list;
    }
    void fromJson(T& v, py::handle x, const std::string& path) const {
        const std::size_t n = elements(v.count);
        py::sequence list = jsonList(x, n + CMATH_XFORMDEFORM_EXTRA_ROWS, path);
        for (std::size_t r = 0; r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            py::sequence row = jsonList(list[r], n, indexed(path, r));
            for (std::size_t c = 0; c < n; ++c) (v.*member)[r][c] = doubleFromJson(row[c], indexed(indexed(path, r), c));
        }
    }
    bool equal(const T& a, const T& b) const {
        if (a.count != b.count) return false;
        const std::size_t n = elements(a.count);
        for (std::size_t r = 0; n > 0 && r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            if (!sameBits((a.*member)[r], (b.*member)[r], n)) return false;
        }
        return true;
    }
    void copy(T& to, const T& from) const {
        const std::size_t n = elements(from.count);
        for (std::size_t r = 0; n > 0 && r < n + CMATH_XFORMDEFORM_EXTRA_ROWS; ++r) {
            std::memcpy((to.*member)[r], (from.*member)[r], n * sizeof(double));
        }
    }
};

/* ---- the table ---------------------------------------------------------------------- */
// Member names are the C names; the order is the declaration order, which is that of the tool's dump.

#define ZELARMT_PYTHON_MEMBERS(type, ...)                   \
    template <>                                             \
    struct Members<type> {                                  \
        using T = type;                                     \
        static inline const auto list = std::tuple{__VA_ARGS__}; \
    }

ZELARMT_PYTHON_MEMBERS(cmath_radian, Real<T>{"angle", &T::angle});
ZELARMT_PYTHON_MEMBERS(cmath_vect, Real<T>{"x", &T::x}, Real<T>{"y", &T::y});
ZELARMT_PYTHON_MEMBERS(cmath_matrix, Doubles<T, double[2][2]>{"element", &T::element});
ZELARMT_PYTHON_MEMBERS(cmath_xformLinear, Nested<T, cmath_vect>{"vector", &T::vector},
                       Nested<T, cmath_matrix>{"matrix", &T::matrix});
ZELARMT_PYTHON_MEMBERS(cmath_vect3, Real<T>{"x", &T::x}, Real<T>{"y", &T::y}, Real<T>{"z", &T::z});
ZELARMT_PYTHON_MEMBERS(cmath_matrix3, Doubles<T, double[3][3]>{"element", &T::element});
ZELARMT_PYTHON_MEMBERS(cmath_xform3Linear, Nested<T, cmath_vect3>{"vector", &T::vector},
                       Nested<T, cmath_matrix3>{"matrix", &T::matrix});
ZELARMT_PYTHON_MEMBERS(cmath_vect1, Real<T>{"x", &T::x});
ZELARMT_PYTHON_MEMBERS(cmath_matrix1, Doubles<T, double[1][1]>{"element", &T::element});
ZELARMT_PYTHON_MEMBERS(cmath_xformLinear1, Nested<T, cmath_vect1>{"vector", &T::vector},
                       Nested<T, cmath_matrix1>{"matrix", &T::matrix});
ZELARMT_PYTHON_MEMBERS(cmath_xformPerspective, Nested<T, cmath_xformLinear>{"linear", &T::linear},
                       Nested<T, cmath_matrix3>{"matrix3", &T::matrix3});
ZELARMT_PYTHON_MEMBERS(cmath_xformPoly, Nested<T, cmath_xformLinear>{"linear", &T::linear},
                       Integer<T>{"integer1", &T::integer1}, Integer<T>{"integer2", &T::integer2},
                       Count<T>{"count", &T::count}, NumberList<T, true>{"numberList", &T::numberList},
                       Integer<T>{"integer3", &T::integer3}, Integer<T>{"integer4", &T::integer4},
                       Integer<T>{"integer5", &T::integer5}, Flag<T>{"flag1", &T::flag1},
                       Nested<T, cmath_xformLinear>{"linear2", &T::linear2}, Flag<T>{"flag2", &T::flag2},
                       Nested<T, cmath_xformLinear>{"linear3", &T::linear3});
ZELARMT_PYTHON_MEMBERS(cmath_xformPolar, Nested<T, cmath_xformLinear>{"linear", &T::linear},
                       Real<T>{"number1", &T::number1}, Real<T>{"number2", &T::number2},
                       Real<T>{"number3", &T::number3}, Real<T>{"number4", &T::number4},
                       Real<T>{"number5", &T::number5}, Real<T>{"number6", &T::number6},
                       Flag<T>{"flag1", &T::flag1}, Flag<T>{"flag2", &T::flag2},
                       Real<T>{"number7", &T::number7}, Real<T>{"number8", &T::number8},
                       Real<T>{"number9", &T::number9}, Real<T>{"number10", &T::number10},
                       Real<T>{"number11", &T::number11}, Real<T>{"number12", &T::number12},
                       Flag<T>{"flag3", &T::flag3}, Flag<T>{"flag4", &T::flag4});
ZELARMT_PYTHON_MEMBERS(cmath_xformDeform, Nested<T, cmath_xformLinear>{"linear", &T::linear},
                       Real<T>{"parameter", &T::parameter}, Count<T>{"count", &T::count},
                       VectList<T>{"vectorList1", &T::vectorList1}, VectList<T>{"vectorList2", &T::vectorList2},
                       VectList<T>{"vectorList3", &T::vectorList3}, VectList<T>{"vectorList4", &T::vectorList4},
                       FlagList<T>{"flagList", &T::flagList}, NumberList<T, false>{"numberList1", &T::numberList1},
                       NumberList<T, false>{"numberList2", &T::numberList2},
                       Doubles<T, double[12]>{"inlineNumbers", &T::inlineNumbers},
                       MatrixRows<T>{"matrixRows", &T::matrixRows}, Flag<T>{"flag", &T::flag});
#undef ZELARMT_PYTHON_MEMBERS

}  // namespace zelarmt_python

#endif
