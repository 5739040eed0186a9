// zelarmt._zelarmt: the compiled part of the Python package. The value classes
// (values.hpp), archives read object by object, the streamed file save, the
// archive in memory, and the bulk reads and writes into numpy arrays, all
// over the library's C functions through zelarmt.hpp.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "values.hpp"

namespace zelarmt_python {
namespace {

/* ---- errors ------------------------------------------------------------------------- */

PyObject* errorClass = nullptr;  // zelarmt.Error, kept alive by the module

/* A failed call of the library, with where it happened ("object 3"). */
class Failure : public zelarmt::Error {
public:
    Failure(c_Int32 code, std::string where) : zelarmt::Error(code), where_(std::move(where)) {}
    const std::string& where() const noexcept { return where_; }

private:
    std::string where_;
};

void raise(const zelarmt::Error& error, const std::string& where) {
    const std::string message = (where.empty() ? "" : where + ": ") + zelarmt::Error::describe(error.code());
    py::object instance = py::reinterpret_borrow<py::object>(errorClass)(message);
    instance.attr("code") = error.code();
    instance.attr("name") = error.name() ? py::object(py::str(error.name())) : py::object(py::none());
    instance.attr("text") = error.text() ? py::object(py::str(error.text())) : py::object(py::none());
    PyErr_SetObject(errorClass, instance.ptr());
}

void check(c_Int32 result, const std::string& where) {
    if (result < 0) throw Failure(result, where);
}

/* Failures for want of memory are not a fault of the bytes being read: they are raised, never taken as bytes. */
bool outOfMemory(c_Int32 code) {
    return code == csysResultOutOfMemory || code == carcaResultOutOfMemory || code == cnlxfResultOutOfMemory;
}

/* ---- the classes of the value types --------------------------------------------------- */

template <class T>
PyTypeObject*& classSlot() {
    static PyTypeObject* type = nullptr;
    return type;
}

/* Calls f(value) with the C value of a Python value of any of the types; false when `value` is none of them. */
template <class F>
bool withValue(py::handle value, F&& f) {
    bool done = false;
    zelarmt::forEachType([&](auto type) {
        using T = typename decltype(type)::type;
        if (!done && Py_TYPE(value.ptr()) == classSlot<T>()) {
            f(valueOf<T>(value.cast<Held<T>&>()));
            done = true;
        }
    });
    zelarmt::forEachType([&](auto type) {
        using T = typename decltype(type)::type;
        if (!done && py::isinstance<Held<T>>(value)) {
            f(valueOf<T>(value.cast<Held<T>&>()));
            done = true;
        }
    });
    return done;
}

[[noreturn]] void notAValue(const std::string& where, py::handle value, bool bytesToo) {
    throw py::type_error(where + ": expected a zelarmt value (Vect, Matrix, ...)" + (bytesToo ? " or bytes" : "") +
                         ", not " + typeName(value));
}

/* ---- sources: a path or bytes ------------------------------------------------------------ */

/* The bytes of a bytes-like object, held while they are read. */
class Bytes {
public:
    explicit Bytes(py::handle object) {
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() { PyBuffer_Release(&view_); }
    const void* data() const noexcept { return view_.buf; }
    std::uint64_t size() const noexcept { return static_cast<std::uint64_t>(view_.len); }

private:
    Py_buffer view_{};
};

bool isPath(py::handle source) { return PyUnicode_Check(source.ptr()) || py::hasattr(source, "__fspath__"); }

/* A path as the file system takes it: os.fspath, then os.fsencode. */
std::string pathOf(py::handle source, const std::string& where) {
    py::object path = py::reinterpret_steal<py::object>(PyOS_FSPath(source.ptr()));
    if (!path) throw py::error_already_set();
    if (PyUnicode_Check(path.ptr())) path = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(path.ptr()));
    if (!path) throw py::error_already_set();
    std::string text = path.cast<std::string>();
    if (text.find('\0') != std::string::npos) throw py::value_error(where + ": the path holds a NUL character");
    return text;
}

zelarmt::ArchiveLoad openSource(py::handle source, const std::string& where) {
    carca_archiveLoad* archive = nullptr;
    c_Int32 result = 0;
    if (isPath(source)) {
        const std::string path = pathOf(source, where);
        py::gil_scoped_release unlocked;
        result = carca_archiveLoad_openFile(path.c_str(), &archive);
    } else if (PyObject_CheckBuffer(source.ptr()) && !PyUnicode_Check(source.ptr())) {
        Bytes bytes(source);
        py::gil_scoped_release unlocked;
        result = carca_archiveLoad_openBuffer(bytes.data(), bytes.size(), &archive);
    } else {
        throw py::type_error(where + ": expected a path (str or os.PathLike) or a bytes-like object, not " +
                             typeName(source));
    }
    check(result, where);
    return zelarmt::ArchiveLoad(archive);
}

/* ---- reading: one archive object into Python ---------------------------------------------- */

/* The object's records as values, walked to its end by their preambles and nested loads; the object's bytes when
 * the walk cannot take the whole object as records (fields without preambles, an unknown tag, damage). */
py::object objectToPython(carca_archiveObjectLoad& object) {
    py::list records;
    while (object.readPosition < object.size) {
        try {
            zelarmt::loadNext(object, [&](const auto& value) { records.append(toPython(value)); });
        } catch (const zelarmt::Error& error) {
            if (outOfMemory(error.code())) throw;
            return py::bytes(reinterpret_cast<const char*>(object.bytes), static_cast<py::ssize_t>(object.size));
        }
    }
    return records;
}

/* An archive being read: its objects one at a time, through one object load. */
class Archive {
public:
    explicit Archive(zelarmt::ArchiveLoad load) : load_(std::move(load)), count_(load_->remainingObjects()) {}

    std::uint32_t size() const { return count_; }
    py::object next() {
        if (!load_) throw py::value_error("the archive is closed");
        const c_Int32 result = carca_archiveLoad_popFrontArchiveObjectLoad(load_->get(), &object_.get());
        if (result == carcaResultNoMoreObjects) throw py::stop_iteration();
        check(result, "object " + std::to_string(taken_));
        ++taken_;
        return objectToPython(object_.get());
    }
    void close() { load_.reset(); }

private:
    std::optional<zelarmt::ArchiveLoad> load_;
    zelarmt::ObjectLoad object_;
    std::uint32_t count_ = 0;
    std::uint32_t taken_ = 0;
};

/* ---- writing --------------------------------------------------------------------------------- */

/* Appends raw bytes to an object save: an object whose bytes are not records comes back as it went. */
void appendBytes(carca_archiveObjectSave& object, py::handle bytes, const std::string& where) {
    Bytes data(bytes);
    check(carca_archiveObjectSave_pushBack_bytes(&object, static_cast<const c_UInt8*>(data.data()), data.size()), where);
}

bool isBytes(py::handle item) { return PyObject_CheckBuffer(item.ptr()) && !PyUnicode_Check(item.ptr()); }

/* Appends one archive object: a value (one record), bytes (as they are), or an iterable of values and bytes. */
void appendObject(zelarmt::ArchiveSave& archive, py::handle item, const std::string& where) {
    const bool saved = withValue(item, [&](const auto& value) { check(zelarmt::nothrow::save(archive, value), where); });
    if (saved) return;
    zelarmt::ObjectSave object;
    if (isBytes(item)) {
        appendBytes(object.get(), item, where);
    } else if (!PyUnicode_Check(item.ptr()) && py::isinstance<py::iterable>(item)) {
        std::size_t index = 0;
        for (py::handle part : item) {
            const std::string partWhere = where + ", item " + std::to_string(index++);
            if (isBytes(part)) {
                appendBytes(object.get(), part, partWhere);
            } else if (!withValue(part, [&](const auto& value) {
                           check(zelarmt::nothrow::save(object, value), partWhere);
                       })) {
                notAValue(partWhere, part, true);
            }
        }
    } else {
        notAValue(where, item, true);
    }
    check(carca_archiveSave_appendObject(archive.get(), &object.get()), where);
}

/* The streamed file save: objects go to a temporary file beside the target; commit puts it in place. */
class Writer {
public:
    explicit Writer(py::handle target) : path_(pathOfTarget(target)) {
        carca_archiveSave* archive = nullptr;
        c_Int32 result = 0;
        {
            py::gil_scoped_release unlocked;
            result = carca_archiveSave_createFile(path_.c_str(), &archive);
        }
        check(result, "Writer");
        save_.emplace(archive);
    }
    void write(py::handle value) {
        zelarmt::ArchiveSave& archive = open("write");
        const std::string where = "write: object " + std::to_string(written_);
        if (!withValue(value, [&](const auto& v) { check(zelarmt::nothrow::save(archive, v), where); })) {
            notAValue("write", value, false);
        }
        ++written_;
    }
    void writeObject(py::handle values) {
        zelarmt::ArchiveSave& archive = open("write_object");
        if (withValue(values, [](const auto&) {})) {
            throw py::type_error("write_object: expected an iterable of values or bytes, not one value (use write)");
        }
        appendObject(archive, values, "write_object: object " + std::to_string(written_));
        ++written_;
    }
    void commit() {
        zelarmt::ArchiveSave& archive = open("commit");
        c_Int32 result = 0;
        {
            py::gil_scoped_release unlocked;
            result = carca_archiveSave_commitFile(archive.get());
        }
        save_.reset();
        check(result, "commit");
    }
    /* Drops what was written: the target stays as it was. */
    void discard() { save_.reset(); }
    bool closed() const { return !save_; }
    std::uint32_t written() const { return written_; }

private:
    static std::string pathOfTarget(py::handle target) {
        if (!isPath(target)) {
            throw py::type_error("Writer: expected a path (str or os.PathLike), not " + typeName(target));
        }
        return pathOf(target, "Writer");
    }
    zelarmt::ArchiveSave& open(const char* what) {
        if (!save_) throw py::value_error(std::string(what) + ": the writer is closed");
        return *save_;
    }

    std::string path_;
    std::optional<zelarmt::ArchiveSave> save_;
    std::uint32_t written_ = 0;
};

py::bytes toBytes(py::handle objects) {
    if (withValue(objects, [](const auto&) {}) || !py::isinstance<py::iterable>(objects) || isBytes(objects)) {
        throw py::type_error("to_bytes: expected an iterable of objects, not " + typeName(objects));
    }
    zelarmt::ArchiveSave archive;
    std::size_t index = 0;
    for (py::handle item : objects) appendObject(archive, item, "to_bytes: object " + std::to_string(index++));
    unsigned char* bytes = nullptr;
    std::uint64_t size = 0;
    check(carca_archiveSave_toBuffer(archive.get(), &bytes, &size), "to_bytes");
    py::bytes result;
    try {
        result = py::bytes(reinterpret_cast<const char*>(bytes), static_cast<py::ssize_t>(size));
    } catch (...) {
        csys_memory_free_internal(&bytes);
        throw;
    }
    csys_memory_free_internal(&bytes);
    return result;
}

/* ---- bulk: numpy arrays of the fixed-size types ------------------------------------------------ */

/* Calls f(TypeTag<T>) for the class `type`, one of zelarmt.TYPES of a fixed size. */
template <class F>
void withFixedType(py::handle type, const char* where, F&& f) {
    bool found = false;
    zelarmt::forEachType([&](auto tag) {
        using T = typename decltype(tag)::type;
        if (found || type.ptr() != reinterpret_cast<PyObject*>(classSlot<T>())) return;
        found = true;
        if constexpr (counted<T>) {
            throw py::type_error(std::string(where) + ": " + className<T>() +
                                 " has lists whose length varies, so it has no dtype; iterate over the archive instead");
        } else {
            f(tag);
        }
    });
    if (!found) {
        throw py::type_error(std::string(where) + ": expected one of zelarmt.TYPES, not " +
                             py::repr(type).cast<std::string>());
    }
}

py::object readArray(py::handle source, py::handle type) {
    py::object result;
    withFixedType(type, "read_array", [&](auto tag) {
        using T = typename decltype(tag)::type;
        zelarmt::ArchiveLoad archive = openSource(source, "read_array");
        const std::uint32_t count = archive.remainingObjects();
        // Zeroed, so the bytes of the C struct that are not members hold nothing read from elsewhere.
        py::array array = py::module_::import("numpy").attr("zeros")(count, type.attr("dtype"));
        T* values = static_cast<T*>(array.mutable_data());
        c_Int32 failure = 0;
        std::uint32_t index = 0;
        bool moreThanOne = false;
        {
            py::gil_scoped_release unlocked;
            zelarmt::ObjectLoad object;
            for (; index < count; ++index) {
                failure = carca_archiveLoad_popFrontArchiveObjectLoad(archive.get(), &object.get());
                if (failure >= 0) failure = zelarmt::Traits<T>::nestedLoad(&object.get(), values + index);
                if (failure < 0) break;
                if (object.get().readPosition != object.get().size) {
                    moreThanOne = true;
                    break;
                }
            }
        }
        if (failure < 0) throw Failure(failure, "read_array: object " + std::to_string(index));
        if (moreThanOne) {
            throw py::value_error("read_array: object " + std::to_string(index) + " holds more than one " +
                                  className<T>() + " record; open() reads it");
        }
        result = std::move(array);
    });
    return result;
}

void writeArray(py::handle target, py::array array, py::handle type) {
    withFixedType(type, "write_array", [&](auto tag) {
        using T = typename decltype(tag)::type;
        if (array.ndim() != 1) {
            throw py::value_error("write_array: expected a one-dimensional array, not one of shape " +
                                  shapeText(std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim())));
        }
        if (!array.dtype().attr("__eq__")(type.attr("dtype")).cast<bool>() ||
            !(array.flags() & py::array::c_style)) {
            throw py::type_error("write_array: expected a contiguous array of " + std::string(className<T>()) +
                                 ".dtype, not of " + py::str(array.dtype()).cast<std::string>());
        }
        if (!isPath(target)) throw py::type_error("write_array: expected a path (str or os.PathLike), not " + typeName(target));
        const std::string path = pathOf(target, "write_array");
        const T* values = static_cast<const T*>(array.data());
        const std::size_t count = static_cast<std::size_t>(array.size());
        c_Int32 failure = 0;
        std::size_t index = 0;
        {
            py::gil_scoped_release unlocked;
            carca_archiveSave* archive = nullptr;
            failure = carca_archiveSave_createFile(path.c_str(), &archive);
            zelarmt::ArchiveSave save(archive);
            for (; failure >= 0 && index < count; ++index) {
                failure = zelarmt::Traits<T>::topSave(save.get(), values + index);
            }
            if (failure >= 0) failure = carca_archiveSave_commitFile(save.get());
        }
        check(failure, "write_array");
    });
}

}  // namespace
}  // namespace zelarmt_python

PYBIND11_MODULE(_zelarmt, m) {
    using namespace zelarmt_python;
    m.doc() = "The compiled part of zelarmt: see the package zelarmt.";

    py::dict defaults;
    defaults["code"] = py::none();
    defaults["name"] = py::none();
    defaults["text"] = py::none();
    py::object error = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "zelarmt.Error",
        "A call of the library failed. .code is its result code (negative), .name and .text the code's name and "
        "text from the library's result lists (None for a code none of them holds).",
        PyExc_Exception, defaults.ptr()));
    if (!error) throw py::error_already_set();
    m.attr("Error") = error;
    errorClass = error.ptr();
    py::register_exception_translator([](std::exception_ptr pointer) {
        try {
            if (pointer) std::rethrow_exception(pointer);
        } catch (const Failure& failure) {
            raise(failure, failure.where());
        } catch (const zelarmt::Error& failure) {
            raise(failure, "");
        }
    });

    py::list types;
    zelarmt::forEachType([&](auto type) {
        using T = typename decltype(type)::type;
        defineClass<T>(m);
        classSlot<T>() = reinterpret_cast<PyTypeObject*>(py::type::of<Held<T>>().ptr());
        types.append(py::type::of<Held<T>>());
    });
    m.attr("TYPES") = py::tuple(types);

    py::class_<Archive>(m, "Archive",
                        "An archive being read: len() is its object count; iterating gives its objects one at a "
                        "time, each a list of its records' values, or bytes.")
        .def("__len__", &Archive::size)
        .def("__iter__", [](py::handle self) { return self; })
        .def("__next__", &Archive::next)
        .def("close", &Archive::close, "Releases the archive; iterating afterwards is a ValueError.")
        .def("__enter__", [](py::handle self) { return self; })
        .def("__exit__", [](Archive& self, py::args) { self.close(); });
    m.attr("Archive").attr("__module__") = "zelarmt";
    m.def(
        "open", [](py::handle source) { return std::make_unique<Archive>(openSource(source, "open")); },
        py::arg("source"), "Opens an archive file (a path) or an archive's bytes (a bytes-like object).");

    py::class_<Writer>(m, "Writer",
                       "Writes an archive file as it goes: write() and write_object() append objects, and the file is "
                       "put in place on a normal exit of the with block (or commit()); after an exception, or with "
                       "no commit, the target is left as it was.")
        .def(py::init<py::handle>(), py::arg("path"))
        .def("write", &Writer::write, py::arg("value"), "Appends one archive object holding one record of the value.")
        .def("write_object", &Writer::writeObject, py::arg("values"),
             "Appends one archive object holding a record of each value (bytes are appended as they are).")
        .def("commit", &Writer::commit, "Puts the archive at its path; the writer is then closed.")
        .def("discard", &Writer::discard, "Drops what was written, leaving the path as it was; the writer is then closed.")
        .def_property_readonly("closed", &Writer::closed)
        .def("__len__", &Writer::written)
        .def("__enter__", [](py::handle self) { return self; })
        .def("__exit__", [](Writer& self, py::handle type, py::handle, py::handle) {
            if (self.closed()) return false;
            if (type.is_none()) self.commit();
            else self.discard();
            return false;
        });

    m.attr("Writer").attr("__module__") = "zelarmt";
    m.def("to_bytes", &toBytes, py::arg("objects"),
          "The bytes of an archive of these objects: each a value (one record), bytes, or an iterable of values.");
    m.def("read_array", &readArray, py::arg("source"), py::arg("type"),
          "A numpy array of type.dtype from an archive whose every object holds one record of `type`.");
    m.def("write_array", &writeArray, py::arg("path"), py::arg("array"), py::arg("type"),
          "Writes one archive object of one record per element of a one-dimensional array of type.dtype.");
    m.def(
        "result_name", [](c_Int32 code) -> py::object {
            const char* name = zelarmt_resultName(code);
            return name ? py::object(py::str(name)) : py::object(py::none());
        },
        py::arg("code"));
    m.def(
        "result_text", [](c_Int32 code) -> py::object {
            const char* text = zelarmt_resultText(code);
            return text ? py::object(py::str(text)) : py::object(py::none());
        },
        py::arg("code"));
    m.attr("__version__") = ZELARMT_VERSION_STRING;
}
