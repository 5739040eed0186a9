// Writes the package's type stubs: `zelarmt_python_stub TEMPLATE OUTPUT
// [ALLOWLIST_TEMPLATE ALLOWLIST]` copies the template, putting the value
// classes, made from the library's description of each type
// (zelarmt_members.hpp), in place of @VALUE_CLASSES@ and the union of them in
// place of @VALUE_UNION@; and copies stubtest's allowlist, putting the value
// classes' names, separated by '|', in place of @VALUE_CLASS_NAMES@.
#include <cstddef>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <type_traits>

#include "zelarmt.hpp"

namespace {

// The Python name of a type: the C name without "cmath_", its first letter a capital ("XformLinear").
template <class T>
std::string className() {
    // Adding 6 moves the pointer past the "cmath_" prefix without checking that it is there, so
    // each type's name has to start with it and have at least one more character.
    std::string text = zelarmt::Traits<T>::name + 6;
    // Plain ASCII arithmetic, right only for a lower-case letter: 'x' is 120 - 97 + 65 = 88, 'X'.
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// A member's type as an attribute and as an argument of the constructor.
struct Typed {
    std::string attribute;
    std::string argument;
    // Makes writeClass emit a property and leave the member out of the constructor, so argument is
    // then ignored.
    bool readOnly = false;
};

const std::string flagType = "bool | int";
const std::string floats = "npt.NDArray[numpy.float64]";

// Overload resolution on the descriptor's type picks the Python types; the descriptor's value is
// never read. A descriptor kind with no overload here stops the build.
template <class D>
Typed typed(const zelarmt::item::Bare<D>&) {
    return {"float", "float"};
}
template <class D>
Typed typed(const zelarmt::item::Framed<D>&) {
    return {"float", "float"};
}
template <class I>
Typed typed(const zelarmt::item::Int32<I>&) {
    return {"int", "int"};
}
template <class B>
Typed typed(const zelarmt::item::Boolean<B>&) {
    return {flagType, flagType};
}
template <class I>
Typed typed(const zelarmt::item::Count<I>&) {
    return {"int", "int", true};
}
template <class V>
Typed typed(const zelarmt::item::Nested<V>&) {
    // Const is stripped because writeClass walks a const value, while className looks up Traits by
    // the plain type.
    const std::string name = className<std::remove_const_t<V>>();
    return {name, name};
}
template <class A>
Typed typed(const zelarmt::item::BareArray<A>&) {
    return {floats, "ArrayLike"};
}
template <class A>
Typed typed(const zelarmt::item::FramedArray<A>&) {
    return {floats, "ArrayLike"};
}
template <class I, class P, bool R>
Typed typed(const zelarmt::item::List<I, P, R>&) {
    using E = std::remove_const_t<std::remove_pointer_t<std::remove_const_t<P>>>;
    // E is the bare element type: for P = const c_Bool* const, the outer const, the pointer and
    // the inner const go in turn, leaving c_Bool.
    if constexpr (std::is_same_v<E, c_Bool>) {
        return {"npt.NDArray[numpy.bool_] | npt.NDArray[numpy.int32]", "ArrayLike"};
    } else {
        return {floats, "ArrayLike"};
    }
}
template <class I, class P>
Typed typed(const zelarmt::item::Rows<I, P>&) {
    return {floats, "ArrayLike"};
}

template <class T>
void writeClass(std::ostream& out) {
    using Traits = zelarmt::Traits<T>;
    const std::string name = className<T>();
    out << "class " << name << "(_Value):\n";
    out << "    \"\"\"" << Traits::name << ", tag " << Traits::tag << ".\"\"\"\n";
    out << "    tag: ClassVar[int]  # " << Traits::tag << "\n";
    out << "    name: ClassVar[str]  # '" << Traits::name << "'\n";
    out << "    members: ClassVar[tuple[str, ...]]\n";
    out << "    dtype: ClassVar[" << (zelarmt::ownsLists<T> ? "None" : "numpy.dtype[numpy.void]") << "]\n";
    std::string arguments;
    // Exists only so that forEachMember has an object to describe; its contents don't reach the
    // output.
    static const T value{};
    zelarmt::forEachMember(value, [&](const auto& member) {
        const Typed type = typed(member);
        if (type.readOnly) {
            out << "    @property\n    def " << member.name << "(self) -> " << type.attribute << ": ...\n";
        } else {
            out << "    " << member.name << ": " << type.attribute << "\n";
        }
        // Each piece brings its own leading comma, so it can follow "self" directly and a type
        // with no arguments still gives a valid "(self)". The "= ..." makes every argument
        // optional.
        arguments += std::string(", ") + member.name + ": " + type.argument + " = ...";
    });
    out << "    def __init__(self" << arguments << ") -> None: ...\n";
    out << "    @staticmethod\n    def from_dict(d: dict[str, Any]) -> " << name << ": ...\n\n";
}

std::string valueClasses() {
    std::ostringstream out;
    zelarmt::forEachType([&](auto type) { writeClass<typename decltype(type)::type>(out); });
    std::string text = out.str();
    // Needs at least one type, since pop_back on an empty string is undefined.
    text.pop_back();  // the template's own line ends the last class
    return text;
}

// "Value = Union[A, B, ...]", wrapped before 120 columns.
std::string valueUnion() {
    std::string text = "Value = Union[";
    std::size_t lineStart = 0;
    bool first = true;
    zelarmt::forEachType([&](auto type) {
        const std::string name = className<typename decltype(type)::type>();
        std::string piece = first ? name : ", " + name;
        // The 2 keeps room for the closing "," or "]". With 100 characters on the line, a piece of
        // 16 gives 118 and stays, while one of 17 gives 119 and wraps.
        if (text.size() - lineStart + piece.size() + 2 > 118) {
            text += ",\n";
            lineStart = text.size();
            text += "              ";
            // The comma has already ended the previous line, so the piece loses its ", ". The 14
            // spaces align the name with the text after "Value = Union[".
            piece = name;
        }
        text += piece;
        first = false;
    });
    return text + "]";
}

std::string valueClassNames() {
    std::string text;
    zelarmt::forEachType([&](auto type) {
        if (!text.empty()) text += '|';
        text += className<typename decltype(type)::type>();
    });
    return text;
}

// Replaces the first occurrence only; returns false and leaves text unchanged if the marker is
// absent.
bool replace(std::string& text, const std::string& marker, const std::string& with) {
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return false;
    text.replace(at, marker.size(), with);
    return true;
}

// Binary mode keeps the line endings as they are. An empty file counts as read.
bool readText(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || !in.is_open()) {
        std::cerr << "zelarmt_python_stub: cannot read " << path << "\n";
        return false;
    }
    return true;
}

bool writeText(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so a late write error shows in the stream's state before it is
    // tested.
    out.close();
    if (!out) std::cerr << "zelarmt_python_stub: cannot write " << path << "\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::cerr << "usage: zelarmt_python_stub TEMPLATE OUTPUT [ALLOWLIST_TEMPLATE ALLOWLIST]\n";
        return 2;
    }
    std::string text;
    if (!readText(argv[1], text)) return 2;
    // Both markers must be found before anything is written, so a bad template leaves OUTPUT
    // untouched.
    if (!replace(text, "@VALUE_UNION@", valueUnion()) || !replace(text, "@VALUE_CLASSES@", valueClasses())) {
        std::cerr << "zelarmt_python_stub: " << argv[1] << " lacks @VALUE_UNION@ or @VALUE_CLASSES@\n";
        return 2;
    }
    if (!writeText(argv[2], text)) return 2;
    // The stub is already written here, so a failure with the allowlist returns 2 but leaves the
    // new stub in place.
    if (argc == 5) {
        std::string allowlist;
        if (!readText(argv[3], allowlist)) return 2;
        if (!replace(allowlist, "@VALUE_CLASS_NAMES@", valueClassNames())) {
            std::cerr << "zelarmt_python_stub: " << argv[3] << " lacks @VALUE_CLASS_NAMES@\n";
            return 2;
        }
        if (!writeText(argv[4], allowlist)) return 2;
    }
    return 0;
}
