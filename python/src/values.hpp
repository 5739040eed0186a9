// The value classes: one Python class per type, made from the member table.
// The plain types are bound as the C struct itself, so that a member that is
// a value (`t.vector`) is that part of the struct, in place. The polynomial
// and deformable transforms are bound as zelarmt::Value<T>, which owns the
// lists that the non-linear transform service makes and releases.
#ifndef ZELARMT_PYTHON_VALUES_HPP
#define ZELARMT_PYTHON_VALUES_HPP

#include <array>
#include <string>
#include <utility>

#include "members.hpp"

namespace zelarmt_python {

/* The C++ object of a pybind11 instance of class C, refused with TypeError when C's __init__ never ran on it
 * (an instance made by C.__new__ alone), so that no method reads a value that was never made. */
template <class C>
C& made(py::handle self) {
    if (!py::isinstance<C>(self)) {
        throw py::type_error(std::string("expected a ") + py::type::of<C>().attr("__name__").template cast<std::string>() +
                             ", not " + Py_TYPE(self.ptr())->tp_name);
    }
    auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
    auto holder = instance->get_value_and_holder(py::detail::get_type_info(typeid(C)));
    // A value made by __init__ has its holder; a part of another value (t.vector) is a reference that owns nothing.
    if (!holder || holder.value_ptr() == nullptr || (instance->owned && !holder.holder_constructed())) {
        throw py::type_error(py::type::handle_of(self).attr("__name__").template cast<std::string>() +
                             " was made by __new__ without __init__; it holds nothing");
    }
    return *holder.template value_ptr<C>();
}

template <class T>
using Held = std::conditional_t<counted<T>, zelarmt::Value<T>, T>;

template <class T>
T& valueOf(Held<T>& held) {
    if constexpr (counted<T>) return held.get();
    else return held;
}

/* The Python name of a type: the C name without "cmath_", its first letter a capital ("XformLinear"). */
template <class T>
const char* className() {
    static const std::string name = [] {
        std::string text = zelarmt::Traits<T>::name + 6;
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
        return text;
    }();
    return name.c_str();
}

namespace detail {
template <class Tuple, class F, std::size_t... I>
void visitAt(const Tuple& members, std::size_t index, F& f, std::index_sequence<I...>) {
    (void)((index == I ? (f(std::get<I>(members)), true) : false) || ...);
}
}  // namespace detail

/* f(member) for every member of T, in memory order (zelarmt::memoryOrder). */
template <class T, class F>
void forEachMember(F&& f) {
    for (const std::size_t index : zelarmt::memoryOrder<T>()) {
        detail::visitAt(Members<T>::list, index, f, std::make_index_sequence<zelarmt::memberCount<T>>{});
    }
}

template <class T>
py::object toDict(const T& value) {
    py::dict dict;
    forEachMember<T>([&](const auto& member) { dict[member.name] = member.toJson(value); });
    return dict;
}

template <class T>
bool equalValues(const T& a, const T& b) {
    bool equal = true;
    forEachMember<T>([&](const auto& member) { equal = equal && member.equal(a, b); });
    return equal;
}

template <class M>
concept ListMember = requires(const M& m) { m.rows(0); };

/* The count that the arguments of a new counted value give it: `count` when it is given, else the length of the
 * first list given (0 when none is). */
template <class T>
c_Int32 countOf(const py::dict& given, const std::string& path) {
    if (given.contains("count")) return toInt32(given["count"], path + ".count");
    std::optional<c_Int32> count;
    forEachMember<T>([&](const auto& member) {
        if constexpr (ListMember<std::decay_t<decltype(member)>>) {
            if (!count && given.contains(member.name)) {
                count = member.impliedCount(given[member.name], path + "." + member.name);
            }
        }
    });
    return count.value_or(0);
}

/* Every member of `dict` (a dict, with every member and no other key), for from_dict. A counted value is reshaped
 * to its count only once every list in `dict` is seen to have the length the count gives, so that no count asks for
 * more memory than the lists given could fill. */
template <class T>
void fromDict(T& value, py::handle dict, const std::string& path) {
    if (!PyDict_Check(dict.ptr())) typeError(path, "a dict", dict);
    py::dict members = py::reinterpret_borrow<py::dict>(dict);
    std::size_t known = 0;
    forEachMember<T>([&](const auto& member) {
        if (!members.contains(member.name)) valueError(path, std::string("the member '") + member.name + "' is missing");
        ++known;
    });
    if (members.size() != known) {
        for (auto item : members) {
            bool isMember = false;
            forEachMember<T>([&](const auto& member) {
                isMember = isMember || (py::isinstance<py::str>(item.first) && item.first.cast<std::string>() == member.name);
            });
            if (!isMember) valueError(path, py::repr(item.first).cast<std::string>() + " is not a member of " + className<T>());
        }
    }
    if constexpr (counted<T>) {
        const c_Int32 count = toInt32(members["count"], path + ".count");
        if (count < 0) valueError(path + ".count", "a count cannot be negative");
        forEachMember<T>([&](const auto& member) {
            if constexpr (ListMember<std::decay_t<decltype(member)>>) {
                py::handle list = members[member.name];
                jsonList(list, member.rows(count), path + "." + member.name);
            }
        });
        reshape(value, count);
    }
    forEachMember<T>([&](const auto& member) { member.fromJson(value, members[member.name], path + "." + member.name); });
}

/* A value of its own from a loaded one: a plain copy, or for a counted type a new value of the same count. */
template <class T>
py::object toPython(const T& value) {
    if constexpr (counted<T>) {
        Held<T> held{};
        reshape(valueOf<T>(held), value.count);
        forEachMember<T>([&](const auto& member) { member.copy(valueOf<T>(held), value); });
        return py::cast(std::move(held));
    } else {
        return py::cast(value);
    }
}

/* The structured dtype of a type of fixed size: its members named and shaped as the attributes, at their offsets
 * in the C struct and with its size, so an array of it is an array of the C values (the members that are not
 * archived, in the non-linear transforms, lie in the gaps). */
template <class T>
py::object structuredDtype() {
    py::list names, formats, offsets;
    static const T probe{};
    forEachMember<T>([&](const auto& member) {
        names.append(member.name);
        formats.append(member.format());
        offsets.append(reinterpret_cast<const char*>(&member.member(probe)) - reinterpret_cast<const char*>(&probe));
    });
    py::dict layout;
    layout["names"] = names;
    layout["formats"] = formats;
    layout["offsets"] = offsets;
    layout["itemsize"] = sizeof(T);
    return py::dtype::from_args(layout);
}

/* Assigns the arguments of a new value: positional ones in member order, then keywords. */
template <class T>
void assignArguments(Held<T>& held, const py::args& args, const py::kwargs& kwargs) {
    const std::string path = className<T>();
    py::dict given;
    std::size_t position = 0;
    constexpr std::size_t memberCount = zelarmt::memberCount<T>;
    if (args.size() > memberCount) {
        throw py::type_error(path + "() takes at most " + std::to_string(memberCount) + " arguments, " +
                             std::to_string(args.size()) + " given");
    }
    forEachMember<T>([&](const auto& member) {
        if (position < args.size()) given[member.name] = args[position++];
    });
    for (auto item : kwargs) {
        const std::string key = item.first.cast<std::string>();
        bool isMember = false;
        forEachMember<T>([&](const auto& member) { isMember = isMember || key == member.name; });
        if (!isMember) throw py::type_error(path + "() got an unexpected keyword argument '" + key + "'");
        if (given.contains(item.first)) throw py::type_error(path + "() got multiple values for argument '" + key + "'");
        given[item.first] = item.second;
    }
    T& value = valueOf<T>(held);
    if constexpr (counted<T>) {
        const c_Int32 count = countOf<T>(given, path);
        if (count < 0) valueError(path + ".count", "a count cannot be negative");
        if constexpr (std::is_same_v<T, cmath_xformDeform>) {
            if (given.contains("parameter")) value.parameter = toDouble(given["parameter"], path + ".parameter");
        }
        reshape(value, count);
        given.attr("pop")("count", py::none());
    }
    forEachMember<T>([&](const auto& member) {
        if (given.contains(member.name)) member.set(value, given[member.name], path + "." + member.name);
    });
}

/* True when a to_dict() form holds a word for a double (inf, -inf, a NaN), which no float literal gives. */
inline bool holdsWords(py::handle node) {
    if (PyUnicode_Check(node.ptr())) return true;
    if (PyDict_Check(node.ptr())) {
        for (auto item : py::reinterpret_borrow<py::dict>(node)) {
            if (holdsWords(item.second)) return true;
        }
    } else if (PyList_Check(node.ptr())) {
        for (py::handle item : py::reinterpret_borrow<py::list>(node)) {
            if (holdsWords(item)) return true;
        }
    }
    return false;
}

/* The constructor form, Vect(x=1.5, y=-2.0), which eval gives back bit for bit (a float's repr is exact); a value
 * holding an infinity or a NaN is Vect.from_dict({'x': 'nan:0x7ff8000000000001', 'y': 2.0}), which keeps every
 * payload. Either evaluates in a namespace holding the package's names. */
template <class T>
std::string reprOf(py::handle self) {
    const py::object dict = toDict(valueOf<T>(made<Held<T>>(self)));
    if (holdsWords(dict)) return std::string(className<T>()) + ".from_dict(" + py::repr(dict).cast<std::string>() + ")";
    std::string text = std::string(className<T>()) + "(";
    bool first = true;
    forEachMember<T>([&](const auto& member) {
        py::object attribute = self.attr(member.name);
        if (py::isinstance<py::array>(attribute)) attribute = attribute.attr("tolist")();
        text += (first ? "" : ", ") + std::string(member.name) + "=" + py::repr(attribute).cast<std::string>();
        first = false;
    });
    return text + ")";
}

/* The class of type T, in module `m`. */
template <class T>
void defineClass(py::module_& m) {
    using H = Held<T>;
    py::class_<H> cls(m, className<T>());
    cls.attr("__module__") = "zelarmt";
    cls.attr("tag") = zelarmt::Traits<T>::tag;
    cls.attr("name") = zelarmt::Traits<T>::name;
    py::list names;
    forEachMember<T>([&](const auto& member) { names.append(member.name); });
    cls.attr("members") = py::tuple(names);
    cls.def(py::init([](const py::args& args, const py::kwargs& kwargs) {
        H held{};
        assignArguments<T>(held, args, kwargs);
        return held;
    }));
    forEachMember<T>([&](const auto& member) {
        const std::string path = std::string(className<T>()) + "." + member.name;
        cls.def_property(
            member.name,
            py::cpp_function([member](py::handle self) { return member.get(valueOf<T>(made<H>(self)), self); }),
            py::cpp_function([member, path](py::handle self, py::handle value) {
                member.set(valueOf<T>(made<H>(self)), value, path);
            }));
    });
    cls.def("__eq__", [](py::handle self, py::handle other) -> py::object {
        if (!py::isinstance<H>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        return py::bool_(equalValues(valueOf<T>(made<H>(self)), valueOf<T>(made<H>(other))));
    });
    cls.attr("__hash__") = py::none();
    cls.def("__repr__", [](py::handle self) { return reprOf<T>(self); });
    cls.def("to_dict", [](py::handle self) { return toDict(valueOf<T>(made<H>(self))); },
            "The value as the `value` object of `zelarmt dump --json`.");
    cls.def_static(
        "from_dict",
        [](py::handle dict) {
            H held{};
            fromDict(valueOf<T>(held), dict, className<T>());
            return held;
        },
        "The value from the `value` object of `zelarmt dump --json`.");
    cls.def("__copy__", [](py::handle self) { return toPython(valueOf<T>(made<H>(self))); });
    cls.def("__deepcopy__", [](py::handle self, py::handle) { return toPython(valueOf<T>(made<H>(self))); });
    // Pickled as a call of from_dict on to_dict, which keeps every bit (NaN payloads included) at every protocol.
    cls.def("__reduce__", [](py::handle self) {
        return py::make_tuple(py::module_::import("zelarmt").attr("_rebuild"),
                              py::make_tuple(py::type::of<H>(), toDict(valueOf<T>(made<H>(self)))));
    });
    if constexpr (counted<T>) cls.attr("dtype") = py::none();
    else cls.attr("dtype") = structuredDtype<T>();
}

}  // namespace zelarmt_python

#endif
