// Conversions of single numbers between C and Python, with the errors that
// name the member: doubles (as attributes and in the tool's JSON form),
// 32-bit integers and 32-bit booleans.
#ifndef ZELARMT_PYTHON_CONVERT_HPP
#define ZELARMT_PYTHON_CONVERT_HPP

#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "zelarmt.h"

namespace zelarmt_python {
namespace py = pybind11;

/* "str", "NoneType": the Python type of an argument, for messages. */
inline std::string typeName(py::handle value) {
    const std::string name = Py_TYPE(value.ptr())->tp_name;
    return name.substr(name.rfind('.') + 1);
}

[[noreturn]] inline void typeError(const std::string& path, const std::string& expected, py::handle value) {
    throw py::type_error(path + ": expected " + expected + ", not " + typeName(value));
}
[[noreturn]] inline void valueError(const std::string& path, const std::string& what) {
    throw py::value_error(path + ": " + what);
}

inline std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
inline double doubleOf(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline bool sameBits(const double* a, const double* b, std::size_t count) {
    return count == 0 || std::memcmp(a, b, count * sizeof(double)) == 0;
}

/* A real number from Python: a float, an int or anything with __float__ or __index__, never a bool or a string. */
inline double toDouble(py::handle value, const std::string& path) {
    if (PyBool_Check(value.ptr()) || PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())) {
        typeError(path, "a number", value);
    }
    if (PyFloat_CheckExact(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
    const double result = PyFloat_AsDouble(value.ptr());
    if (result == -1.0 && PyErr_Occurred()) {
        if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
            PyErr_Clear();
            valueError(path, "the number is too large for a double");
        }
        PyErr_Clear();
        typeError(path, "a number", value);
    }
    return result;
}

/* A double as the tool's JSON has it: a float, or "inf", "-inf", "nan", "-nan", "nan:0x<16 hex digits>". */
inline py::object doubleToJson(double value) {
    if (std::isfinite(value)) return py::float_(value);
    if (std::isinf(value)) return py::str(value > 0 ? "inf" : "-inf");
    const std::uint64_t bits = bitsOf(value);
    if (bits == 0x7ff8000000000000u) return py::str("nan");
    if (bits == 0xfff8000000000000u) return py::str("-nan");
    char text[32];
    std::snprintf(text, sizeof text, "nan:0x%016llx", static_cast<unsigned long long>(bits));
    return py::str(text);
}

/* The reverse: a number, or one of the five words (hex digits in either case; the bits must be a NaN's). */
inline double doubleFromJson(py::handle value, const std::string& path) {
    if (!PyUnicode_Check(value.ptr())) return toDouble(value, path);
    const std::string text = value.cast<std::string>();
    if (text == "inf") return HUGE_VAL;
    if (text == "-inf") return -HUGE_VAL;
    if (text == "nan") return doubleOf(0x7ff8000000000000u);
    if (text == "-nan") return doubleOf(0xfff8000000000000u);
    if (text.size() == 22 && text.compare(0, 6, "nan:0x") == 0) {
        std::uint64_t bits = 0;
        bool hex = true;
        for (std::size_t i = 6; i < text.size(); ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) hex = false;
            bits = bits << 4 | static_cast<std::uint64_t>(digit < 0 ? 0 : digit);
        }
        if (hex && std::isnan(doubleOf(bits))) return doubleOf(bits);
        if (hex) valueError(path, "'" + text + "' has the bits of a number, not of a NaN");
    }
    valueError(path, "'" + text + "' is not a number, nor inf, -inf, nan, -nan or nan:0x followed by 16 hex digits");
}

/* A 32-bit integer: an int (or anything with __index__), never a bool or a float. */
inline c_Int32 toInt32(py::handle value, const std::string& path) {
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) typeError(path, "an int", value);
    int overflow = 0;
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    const long long result = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (result == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0 || result < INT32_MIN || result > INT32_MAX) {
        valueError(path, py::repr(value).cast<std::string>() + " is out of the range of a 32-bit integer");
    }
    return static_cast<c_Int32>(result);
}

/* A c_Bool as Python has it: False and True for 0 and 1, the number for any other value (it is kept whole). */
inline py::object flagToPython(c_Bool value) {
    if (value == 0 || value == 1) return py::bool_(value == 1);
    return py::int_(value);
}
/* The reverse: a bool, or an int of 32 bits. */
inline c_Bool flagFromPython(py::handle value, const std::string& path) {
    if (PyBool_Check(value.ptr())) return value.ptr() == Py_True ? 1 : 0;
    if (!PyIndex_Check(value.ptr())) typeError(path, "a bool", value);
    return toInt32(value, path);
}

}  // namespace zelarmt_python

#endif
