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

PyObject* makeError = nullptr;  // zelarmt._errors.make, kept alive by the module

/* Where a failed call of the library happened: the call, the file, the archive object and the byte in the file,
 * as far as they are known, and the system's errno after an input or output failure. */
struct Where {
    std::string what;
    std::optional<std::string> filename{};
    std::optional<std::uint32_t> object{};
    std::optional<std::uint64_t> offset{};
    int systemError = 0;
};

/* A failed call of the library, with where it happened. */
class Failure : public zelarmt::Error {
public:
    Failure(c_Int32 code, Where where) : zelarmt::Error(code), where_(std::move(where)) {}
    const Where& where() const noexcept { return where_; }

private:
    Where where_;
};

/* Failures for want of memory are not a fault of the bytes being read: they are raised, never taken as bytes. */
bool outOfMemory(c_Int32 code) {
    return code == csysResultOutOfMemory || code == carcaResultOutOfMemory || code == cnlxfResultOutOfMemory;
}
bool isIo(c_Int32 code) { return code == carcaResultIo; }

/* Sets the Python exception of a failure: zelarmt.Error, or the class that zelarmt._errors.make picks for it. */
void raise(c_Int32 code, const Where& where) {
    const char* name = zelarmt_resultName(code);
    const char* text = zelarmt_resultText(code);
    py::dict keywords;
    if (!where.what.empty()) keywords["what"] = where.what;
    if (where.filename) keywords["filename"] = py::bytes(*where.filename);
    if (where.object) keywords["object"] = *where.object;
    if (where.offset) keywords["offset"] = *where.offset;
    if (where.systemError != 0 && isIo(code)) keywords["errno"] = where.systemError;
    keywords["out_of_memory"] = outOfMemory(code);
    py::object made = py::reinterpret_borrow<py::object>(makeError)(
        code, name ? py::object(py::str(name)) : py::object(py::none()),
        text ? py::object(py::str(text)) : py::object(py::none()), **keywords);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(made.ptr())), made.ptr());
}

void check(c_Int32 result, Where where) {
    if (result < 0) throw Failure(result, std::move(where));
}
void check(c_Int32 result, const std::string& what) {
    if (result < 0) throw Failure(result, Where{what});
}

/* ---- the classes of the value types --------------------------------------------------- */

template <class T>
PyTypeObject*& classSlot() {
    // One slot per T, null until the module's init fills it. The exact-type pass of withValue and
    // the class lookup of withFixedType both compare against it by pointer.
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
            f(valueOf<T>(made<Held<T>>(value)));
            done = true;
        }
    });
    zelarmt::forEachType([&](auto type) {
        using T = typename decltype(type)::type;
        if (!done && py::isinstance<Held<T>>(value)) {
            f(valueOf<T>(made<Held<T>>(value)));
            done = true;
        }
    });
    return done;
}

[[noreturn]] void notAValue(const std::string& where, py::handle value, bool bytesToo) {
    throw py::type_error(where + ": expected a zelarmt value (Vect, Matrix, ...)" + (bytesToo ? " or bytes" : "") +
                         ", not " + typeName(value));
}

/* ---- sources: a path, bytes or a binary file-like object ------------------------------------ */

/* The bytes of a bytes-like object, held while they are read. */
class Bytes {
public:
    explicit Bytes(py::handle object) {
        // PyBUF_SIMPLE asks for one contiguous run of bytes; an object that can't give that leaves
        // a Python error set, which is passed on. The destructor doesn't run after a throwing
        // constructor, so a view that was never obtained is never released.
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    // Not copyable: two owners of one view would release it twice.
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    // Calls into Python, so the GIL must be held when a Bytes goes out of scope.
    ~Bytes() { PyBuffer_Release(&view_); }
    const void* data() const noexcept { return view_.buf; }
    std::uint64_t size() const noexcept { return static_cast<std::uint64_t>(view_.len); }

private:
    Py_buffer view_{};
};

bool isPath(py::handle source) { return PyUnicode_Check(source.ptr()) || py::hasattr(source, "__fspath__"); }
bool isBytes(py::handle item) { return PyObject_CheckBuffer(item.ptr()) && !PyUnicode_Check(item.ptr()); }

/* A path as the file system takes it: os.fspath, then os.fsencode. */
std::string pathOf(py::handle source, const std::string& where) {
    py::object path = py::reinterpret_steal<py::object>(PyOS_FSPath(source.ptr()));
    if (!path) throw py::error_already_set();
    // PyOS_FSPath may return str or bytes. Only str needs encoding; bytes are already in the form
    // the file system takes. A failed encoding leaves path null, which the second test turns into
    // the pending Python error.
    if (PyUnicode_Check(path.ptr())) path = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(path.ptr()));
    if (!path) throw py::error_already_set();
    std::string text = path.cast<std::string>();
    // The path goes to the library as a C string, which would end at the first NUL and so name a
    // different file: "a\0b" would open "a".
    if (text.find('\0') != std::string::npos) throw py::value_error(where + ": the path holds a NUL character");
    return text;
}

/* A binary file-like object read front to back (a pipe, a socket's makefile('rb'), any object that is not seekable),
 * read through its own read(), so that what a buffered object has read ahead is read too: the library's stream load
 * calls readPython with the interpreter's lock released, and readPython takes it for the call. An exception that
 * read() raises is kept here and the load given carcaResultIo; the caller raises the exception itself, again at
 * every later take, since the load keeps that failure. */
struct Reader {
    py::object file;
    py::object error;  // the exception read() raised, or None

    /* With the interpreter's lock held: raises the kept exception, if any. */
    void raiseKept() const {
        if (error.is_none()) return;
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        throw py::error_already_set();
    }
};

/* The most asked of read() at once: the load asks for what its buffer has room for, 1 MiB. */
constexpr std::uint64_t largestPythonRead = std::uint64_t{1} << 20;

extern "C" c_Int32 readPython(void* context, void* out, std::uint64_t most, std::uint64_t* got) noexcept {
    auto* reader = static_cast<Reader*>(context);
    py::gil_scoped_acquire locked;
    try {
        const std::uint64_t asked = most < largestPythonRead ? most : largestPythonRead;
        py::object data = reader->file.attr("read")(asked);
        if (data.is_none()) {
            throw py::value_error("read() gave None: a non-blocking stream has no bytes ready, and is read blocking "
                                  "only");
        }
        if (!isBytes(data) ) {
            throw py::type_error("expected a binary file-like object, whose read() gives bytes, not " + typeName(data));
        }
        const Bytes bytes(data);
        if (bytes.size() > asked) throw py::value_error("read(" + std::to_string(asked) + ") gave more bytes than asked");
        std::memcpy(out, bytes.data(), static_cast<std::size_t>(bytes.size()));
        *got = bytes.size();
        return 0;
    } catch (py::error_already_set& raised) {
        raised.restore();
    } catch (const std::exception& fault) {
        PyErr_SetString(PyExc_RuntimeError, fault.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "read() failed");
    }
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
    reader->error = value != nullptr ? py::reinterpret_steal<py::object>(value) : py::none();
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    errno = 0;
    return carcaResultIo;
}

bool isStream(py::handle source) {
    return !py::hasattr(source, "seekable") || !source.attr("seekable")().cast<bool>();
}

/* An archive source opened: the load, and the reader of a file-like object read front to back. */
struct Opened {
    std::unique_ptr<Reader> reader;  // declared first: the load, which calls it, goes first
    std::optional<zelarmt::ArchiveLoad> load;
    std::optional<std::string> path;  // a file

    bool stream() const { return reader != nullptr; }
    /* With the interpreter's lock held, after a failure of the load: the exception read() raised, if any. */
    void raiseKept() const {
        if (reader) reader->raiseKept();
    }
};

/* Opens an archive file by its path; a refusal says where the file is at fault, from the library's diagnosis. */
zelarmt::ArchiveLoad openPath(const std::string& path, const std::string& what) {
    carca_archiveLoad* archive = nullptr;
    c_Int32 result = 0;
    int systemError = 0;
    std::uint32_t object = 0;
    std::uint64_t offset = 0;
    c_Int32 diagnosed = 0;
    {
        py::gil_scoped_release unlocked;
        result = carca_archiveLoad_openFile(path.c_str(), &archive);
        systemError = errno;
        if (result < 0 && !isIo(result) && !outOfMemory(result) && result != carcaResultNotRegularFile) {
            diagnosed = carca_archive_diagnoseFile(path.c_str(), &object, &offset);
        }
    }
    if (result >= 0) return zelarmt::ArchiveLoad(archive);
    Where where{what, path};
    where.systemError = systemError;
    if (diagnosed < 0 && diagnosed == result) {
        where.object = object;
        where.offset = offset;
    }
    throw Failure(result, std::move(where));
}

zelarmt::ArchiveLoad openMemory(py::handle bytes, const std::string& what) {
    Bytes data(bytes);
    carca_archiveLoad* archive = nullptr;
    c_Int32 result = 0;
    std::uint32_t object = 0;
    std::uint64_t offset = 0;
    c_Int32 diagnosed = 0;
    {
        py::gil_scoped_release unlocked;
        result = carca_archiveLoad_openBuffer(data.data(), data.size(), &archive);
        if (result < 0 && !outOfMemory(result)) diagnosed = carca_archive_diagnose(data.data(), data.size(), &object, &offset);
    }
    if (result >= 0) return zelarmt::ArchiveLoad(archive);
    Where where{what};
    if (diagnosed < 0 && diagnosed == result) {
        where.object = object;
        where.offset = offset;
    }
    throw Failure(result, std::move(where));
}

Opened openSource(py::handle source, const std::string& what) {
    Opened opened;
    if (isPath(source)) {
        opened.path = pathOf(source, what);
        opened.load.emplace(openPath(*opened.path, what));
    } else if (isBytes(source)) {
        opened.load.emplace(openMemory(source, what));
    } else if (py::hasattr(source, "read")) {
        if (isStream(source)) {
            // Read as a stream through read(): the header now, each object's frame when it is taken, in bounded
            // memory (the load's buffer and at most one object).
            opened.reader.reset(new Reader{py::reinterpret_borrow<py::object>(source), py::none()});
            carca_archiveLoad* archive = nullptr;
            c_Int32 result = 0;
            int systemError = 0;
            {
                py::gil_scoped_release unlocked;
                result = carca_archiveLoad_openReader(readPython, opened.reader.get(), &archive);
                systemError = errno;
            }
            opened.raiseKept();
            Where where{what};
            where.systemError = systemError;
            if (result < 0 && !isIo(result) && !outOfMemory(result)) {
                where.object = 0;
                where.offset = 0;
            }
            check(result, std::move(where));
            opened.load.emplace(archive);
        } else {
            py::object data = source.attr("read")();
            if (!data || !isBytes(data)) {
                throw py::type_error(what + ": expected a binary file-like object, whose read() gives bytes, not " +
                                     typeName(data));
            }
            opened.load.emplace(openMemory(data, what));
        }
    } else {
        throw py::type_error(what + ": expected a path (str or os.PathLike), a bytes-like object or a binary "
                             "file-like object, not " + typeName(source));
    }
    return opened;
}

/* Moves an open source so that its next take is the object `index`, reading none of the objects between from a
 * buffer or a file; a stream goes forward only. A failure names the object at fault and its byte. */
void seek(Opened& opened, std::uint32_t index, std::uint32_t count, const std::string& what) {
    c_Int32 result = 0;
    int systemError = 0;
    {
        py::gil_scoped_release unlocked;
        result = carca_archiveLoad_seekObject(opened.load->get(), index);
        systemError = errno;
    }
    if (result >= 0) return;
    opened.raiseKept();
    if (result == carcaResultNotSeekable) {
        throw py::value_error(what + ": object " + std::to_string(index) +
                              ": a stream is read once, front to back, and this object is behind");
    }
    Where where{what, opened.path, index};
    where.systemError = systemError;
    if (opened.stream()) {
        // A skip stopped at the object at fault, and the load there gives its frame.
        std::uint32_t left = 0;
        std::uint64_t offset = 0;
        carca_archiveLoad_remainingObjects(opened.load->get(), &left);
        carca_archiveLoad_nextObjectOffset(opened.load->get(), &offset);
        where.object = count - left;
        where.offset = offset;
    }
    throw Failure(result, std::move(where));
}

/* Takes the next object out of an open source; a failure names the object, and the byte where the fault lies. */
void take(Opened& opened, carca_archiveObjectLoad& object, std::uint32_t index, const std::string& what) {
    std::uint64_t offset = 0;
    check(carca_archiveLoad_nextObjectOffset(opened.load->get(), &offset), what);
    c_Int32 result = 0;
    int systemError = 0;
    {
        py::gil_scoped_release unlocked;
        result = carca_archiveLoad_popFrontArchiveObjectLoad(opened.load->get(), &object);
        systemError = errno;
    }
    if (result >= 0) return;
    opened.raiseKept();
    if (opened.stream()) carca_archiveLoad_nextObjectOffset(opened.load->get(), &offset);
    Where where{what, opened.path, index, offset, systemError};
    throw Failure(result, std::move(where));
}

/* ---- reading: one archive object into Python ---------------------------------------------- */

/* The object's records as values, judged record by record as the tool's walk judges them (zelarmt::judgeRecord):
 * a list of values, the object's bytes for an object of bare fields, or a zelarmt.Error naming the object and the
 * byte of the record at fault. */
py::object objectToPython(carca_archiveObjectLoad& object, const Where& where, std::uint64_t objectOffset) {
    py::list records;
    for (bool first = true; object.readPosition < object.size; first = false) {
        const std::uint64_t start = object.readPosition;
        const zelarmt::Verdict verdict = zelarmt::judgeRecord(object, first, [&](auto type, const zelarmt::Preamble&) {
            using T = typename decltype(type)::type;
            zelarmt::Value<T> value;
            const c_Int32 result = zelarmt::Traits<T>::nestedLoad(&object, &value.get());
            if (result >= 0) records.append(toPython(static_cast<const T&>(value.get())));
            return result;
        });
        if (verdict.kind == zelarmt::Verdict::bareFields) {
            return py::bytes(reinterpret_cast<const char*>(object.bytes), static_cast<py::ssize_t>(object.size));
        }
        if (verdict.kind == zelarmt::Verdict::damaged) {
            Where at = where;
            at.offset = objectOffset + start;
            throw Failure(verdict.code, std::move(at));
        }
    }
    return records;
}

/* Marks an Archive or a Writer in use for the length of a call. A call can let other threads run (the library's
 * work runs with the interpreter's lock released, and reading an iterable runs Python code), so a second call
 * that comes meanwhile, from another thread, is refused with RuntimeError rather than let touch the same load or
 * save. The flag is read and set with the interpreter's lock held. */
class InUse {
public:
    InUse(bool& busy, const char* what, const char* whose) : busy_(busy) {
        if (busy_) throw std::runtime_error(std::string(what) + ": the " + whose + " is in use by another thread");
        busy_ = true;
    }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
    ~InUse() { busy_ = false; }

private:
    bool& busy_;
};

/* An archive being read: a sequence of its objects, through one load. An object other than the next one is reached
 * by moving the load (seek), which reads none of the objects between from a buffer or a file; a stream goes forward
 * only, and refuses an object behind. */
class Archive {
public:
    Archive(Opened opened) : opened_(std::move(opened)), count_(opened_.load->remainingObjects()) {}

    std::uint32_t size() const { return count_; }
    py::object at(std::uint32_t index) {
        const InUse use(busy_, "open", "archive");
        if (!opened_.load) throw py::value_error("the archive is closed");
        if (index >= count_) throw py::index_error("archive index out of range");
        if (index != next_) {
            seek(opened_, index, count_, "open");
            next_ = index;
        }
        std::uint64_t offset = 0;
        check(carca_archiveLoad_nextObjectOffset(opened_.load->get(), &offset), "open");
        take(opened_, object_.get(), index, "open");
        ++next_;
        return objectToPython(object_.get(), Where{"open", opened_.path, index}, offset);
    }
    void close() {
        const InUse use(busy_, "close", "archive");
        opened_.load.reset();
        opened_.reader.reset();
    }
    bool closed() const { return !opened_.load; }

private:
    Opened opened_;
    zelarmt::ObjectLoad object_;
    std::uint32_t count_ = 0;
    std::uint32_t next_ = 0;  // the index of the next object the load gives
    bool busy_ = false;
};

/* ---- writing --------------------------------------------------------------------------------- */

/* Appends raw bytes to an object save: an object whose bytes are not records comes back as it went. */
void appendBytes(carca_archiveObjectSave& object, py::handle bytes, const std::string& where) {
    Bytes data(bytes);
    check(carca_archiveObjectSave_pushBack_bytes(&object, static_cast<const c_UInt8*>(data.data()), data.size()), where);
}

/* Appends one archive object: a value (one record), bytes (as they are), or an iterable of values and bytes. */
void appendObject(zelarmt::ArchiveSave& archive, py::handle item, const std::string& where) {
    // A single value is saved straight into the archive as its own object; the ObjectSave below is
    // needed only when an object is put together from parts.
    const bool saved = withValue(item, [&](const auto& value) { check(zelarmt::nothrow::save(archive, value), where); });
    if (saved) return;
    zelarmt::ObjectSave object;
    // Must come before the iterable case, since bytes are iterable too and would otherwise be
    // walked as integers. Anything with the buffer protocol takes this branch, numpy arrays
    // included.
    if (isBytes(item)) {
        appendBytes(object.get(), item, where);
    } else if (!PyUnicode_Check(item.ptr()) && py::isinstance<py::iterable>(item)) {
        std::size_t index = 0;
        for (py::handle part : item) {
            // Gives places such as "write_object: object 2, item 0", with both numbers counted
            // from zero.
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
    // Reached only when every part was accepted. A bad part throws earlier and the local object is
    // discarded, so the archive never receives half an object. An empty iterable appends an object
    // without records.
    check(carca_archiveSave_appendObject(archive.get(), &object.get()), where);
}

/* An archive save's bytes as Python bytes. */
py::bytes bufferOf(zelarmt::ArchiveSave& archive, const std::string& what) {
    unsigned char* bytes = nullptr;
    std::uint64_t size = 0;
    check(carca_archiveSave_toBuffer(archive.get(), &bytes, &size), what);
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

/* Writes all of `data` into a binary file-like object, as many write() calls as it takes. */
void writeAll(py::handle file, const py::bytes& data) {
    py::object view = py::memoryview(data);
    const py::ssize_t size = static_cast<py::ssize_t>(PyBytes_GET_SIZE(data.ptr()));
    for (py::ssize_t done = 0; done < size;) {
        py::object written = file.attr("write")(view[py::slice(done, size, 1)]);
        const py::ssize_t count = written.is_none() ? size - done : written.cast<py::ssize_t>();
        if (count <= 0) throw py::value_error("write: the file-like object took no bytes");
        done += count;
    }
}

/* A writer: objects go to a temporary file beside a path, put in place by commit; or, for a binary file-like
 * object, into an archive in memory whose bytes are written into it at commit. A writer is used by one thread at
 * a time: a call while another thread's commit runs raises RuntimeError. */
class Writer {
public:
    explicit Writer(py::handle target) {
        carca_archiveSave* archive = nullptr;
        c_Int32 result = 0;
        int systemError = 0;
        if (isPath(target)) {
            path_ = pathOf(target, "Writer");
            py::gil_scoped_release unlocked;
            result = carca_archiveSave_createFile(path_->c_str(), &archive);
            systemError = errno;
        } else if (py::hasattr(target, "write")) {
            file_ = py::reinterpret_borrow<py::object>(target);
            result = carca_archiveSave_create(&archive);
        } else {
            throw py::type_error("Writer: expected a path (str or os.PathLike) or a binary writable file-like object, "
                                 "not " + typeName(target));
        }
        Where where{"Writer", path_};
        where.systemError = systemError;
        check(result, std::move(where));
        save_.emplace(archive);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    /* Dropped while still open: what was written is lost, as the caller is told by a ResourceWarning. */
    ~Writer() {
        if (!save_) return;
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        const std::string message = "zelarmt.Writer dropped without commit() or discard(): its " +
                                    std::to_string(written_) + " objects were not written";
        if (PyErr_WarnEx(PyExc_ResourceWarning, message.c_str(), 1) < 0) PyErr_WriteUnraisable(nullptr);
        PyErr_Restore(type, value, traceback);
    }
    void write(py::handle value) {
        const InUse use(busy_, "write", "writer");
        zelarmt::ArchiveSave& archive = open("write");
        const Where where{"write", path_, written_};
        if (!withValue(value, [&](const auto& v) { check(zelarmt::nothrow::save(archive, v), where); })) {
            notAValue("write", value, false);
        }
        ++written_;
    }
    void writeObject(py::handle values) {
        const InUse use(busy_, "write_object", "writer");
        zelarmt::ArchiveSave& archive = open("write_object");
        if (withValue(values, [](const auto&) {})) {
            throw py::type_error("write_object: expected an iterable of values or bytes, not one value (use write)");
        }
        appendObject(archive, values, "write_object: object " + std::to_string(written_));
        ++written_;
    }
    void commit() {
        const InUse use(busy_, "commit", "writer");
        zelarmt::ArchiveSave& archive = open("commit");
        if (file_) {
            py::bytes data = bufferOf(archive, "commit");
            save_.reset();
            py::object file = std::move(*file_);
            file_.reset();
            writeAll(file, data);
            return;
        }
        // The interpreter's lock is released for the commit; `busy_` keeps every other thread off the save.
        c_Int32 result = 0;
        int systemError = 0;
        {
            py::gil_scoped_release unlocked;
            result = carca_archiveSave_commitFile(archive.get());
            systemError = errno;
        }
        save_.reset();
        Where where{"commit", path_};
        where.systemError = systemError;
        check(result, std::move(where));
    }
    /* Drops what was written: the target stays as it was. */
    void discard() {
        const InUse use(busy_, "discard", "writer");
        save_.reset();
        file_.reset();
    }
    bool closed() const { return !save_; }
    std::uint32_t written() const { return written_; }

private:
    zelarmt::ArchiveSave& open(const char* what) {
        if (!save_) throw py::value_error(std::string(what) + ": the writer is closed");
        return *save_;
    }

    std::optional<std::string> path_;
    std::optional<py::object> file_;
    std::optional<zelarmt::ArchiveSave> save_;
    std::uint32_t written_ = 0;
    bool busy_ = false;
};

py::bytes toBytes(py::handle objects) {
    if (withValue(objects, [](const auto&) {}) || !py::isinstance<py::iterable>(objects) || isBytes(objects)) {
        throw py::type_error("to_bytes: expected an iterable of objects, not " + typeName(objects));
    }
    zelarmt::ArchiveSave archive;
    std::size_t index = 0;
    for (py::handle item : objects) appendObject(archive, item, "to_bytes: object " + std::to_string(index++));
    return bufferOf(archive, "to_bytes");
}

/* ---- bulk: numpy arrays of the fixed-size types ------------------------------------------------ */

/* Calls f(TypeTag<T>) for the class `type`, one of zelarmt.TYPES of a fixed size. */
template <class F>
void withFixedType(py::handle type, const char* where, F&& f) {
    bool found = false;
    zelarmt::forEachType([&](auto tag) {
        using T = typename decltype(tag)::type;
        // Compares the class itself by pointer, so a subclass or an instance of a value type
        // doesn't match and ends in the error below.
        if (found || type.ptr() != reinterpret_cast<PyObject*>(classSlot<T>())) return;
        found = true;
        // A compile-time branch: f is never instantiated for the types with varying lists, so the
        // bulk code only has to compile for types of fixed size.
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

/* The records of type T in objects start to stop of an archive, each judged as the tool's walk judges it: a record
 * of another type, or an object of bare fields, is refused (resultWrongTag) unless skipOther, a damaged record
 * always. The load is moved to `start` without reading the objects before it (seek); none after `stop` is taken. */
template <class T>
struct Bulk {
    T* direct = nullptr;     // the array made for one record per object, loaded into in place
    std::size_t capacity = 0;
    std::size_t count = 0;   // the records loaded
    std::vector<T> more;     // those past the capacity, from objects of several records
    c_Int32 failure = 0;
    std::uint32_t object = 0;
    std::uint64_t offset = 0;
    int systemError = 0;
    bool taking = false;  // the failure is the take's, not a record's

    void read(Opened& opened, std::uint32_t objects, std::uint32_t start, std::uint32_t stop, bool skipOther) {
        zelarmt::ObjectLoad taken;
        carca_archiveObjectLoad& load = taken.get();
        // To `start` without reading the objects before it (a stream skips them, checked, and may fail at one).
        object = start;
        failure = carca_archiveLoad_seekObject(opened.load->get(), start);
        if (failure < 0) {
            systemError = errno;
            taking = true;
            std::uint32_t left = 0;
            carca_archiveLoad_remainingObjects(opened.load->get(), &left);
            carca_archiveLoad_nextObjectOffset(opened.load->get(), &offset);
            if (opened.stream()) object = objects - left;  // the object at fault, where the skip stopped
            return;
        }
        for (; object < stop; ++object) {
            failure = carca_archiveLoad_nextObjectOffset(opened.load->get(), &offset);
            if (failure >= 0) failure = carca_archiveLoad_popFrontArchiveObjectLoad(opened.load->get(), &load);
            if (failure < 0) {
                systemError = errno;
                taking = true;
                return;
            }
            const std::uint64_t objectOffset = offset;
            for (bool first = true; load.readPosition < load.size; first = false) {
                const std::uint64_t recordStart = load.readPosition;
                bool other = false;
                const zelarmt::Verdict verdict = zelarmt::judgeRecord(load, first, [&](auto type, const zelarmt::Preamble&) {
                    using U = typename decltype(type)::type;
                    if constexpr (std::is_same_v<U, T>) {
                        T* slot = count < capacity ? direct + count : &more.emplace_back();
                        const c_Int32 result = zelarmt::Traits<T>::nestedLoad(&load, slot);
                        if (result >= 0) ++count;
                        else if (count >= capacity) more.pop_back();
                        return result;
                    } else {
                        other = true;
                        zelarmt::Value<U> value;
                        return zelarmt::Traits<U>::nestedLoad(&load, &value.get());
                    }
                });
                offset = objectOffset + recordStart;
                if (verdict.kind == zelarmt::Verdict::damaged) {
                    failure = verdict.code;
                    return;
                }
                if ((verdict.kind == zelarmt::Verdict::bareFields || other) && !skipOther) {
                    failure = resultWrongTag;
                    return;
                }
                if (verdict.kind == zelarmt::Verdict::bareFields) break;
            }
        }
    }
};

py::object readArray(py::handle source, py::handle type, std::uint32_t start, py::object stop, bool skipOther) {
    py::object result;
    withFixedType(type, "read_array", [&](auto tag) {
        using T = typename decltype(tag)::type;
        Opened opened = openSource(source, "read_array");
        const std::uint32_t count = opened.load->remainingObjects();
        const std::uint32_t end = stop.is_none() ? count : std::min(count, stop.cast<std::uint32_t>());
        // Zeroed, so the bytes of the C struct that are not members hold nothing read from elsewhere.
        py::object zeros = py::module_::import("numpy").attr("zeros");
        py::array array = zeros(start < end ? end - start : 0, type.attr("dtype"));
        Bulk<T> bulk;
        bulk.direct = static_cast<T*>(array.mutable_data());
        bulk.capacity = static_cast<std::size_t>(array.size());
        {
            py::gil_scoped_release unlocked;
            if (start < end) bulk.read(opened, count, start, end, skipOther);
        }
        if (bulk.failure < 0 && bulk.taking) opened.raiseKept();
        if (bulk.failure < 0) {
            Where where{"read_array", opened.path, bulk.object, bulk.offset, bulk.taking ? bulk.systemError : 0};
            throw Failure(bulk.failure, std::move(where));
        }
        if (bulk.count < bulk.capacity) {
            array = py::array(array[py::slice(0, static_cast<py::ssize_t>(bulk.count), 1)].attr("copy")());
        } else if (!bulk.more.empty()) {
            py::array extra = zeros(bulk.more.size(), type.attr("dtype"));
            T* values = static_cast<T*>(extra.mutable_data());
            for (std::size_t i = 0; i < bulk.more.size(); ++i) {
                forEachMember<T>([&](const auto& member) {
                    std::memcpy(&member.member(values[i]), &member.member(bulk.more[i]), sizeof(member.member(values[i])));
                });
            }
            array = py::module_::import("numpy").attr("concatenate")(py::make_tuple(array, extra));
        }
        result = std::move(array);
    });
    return result;
}

/* Writes one object of one record per element of a one-dimensional contiguous array of type.dtype. */
void writeArray(py::handle target, py::array array, py::handle type) {
    withFixedType(type, "write_array", [&](auto tag) {
        using T = typename decltype(tag)::type;
        if (array.ndim() != 1) {
            throw py::value_error("write_array: expected a one-dimensional array of " + std::string(className<T>()) +
                                  ".dtype, not one of shape " +
                                  shapeText(std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim())));
        }
        if (!array.dtype().attr("__eq__")(type.attr("dtype")).cast<bool>() ||
            !(array.flags() & py::array::c_style)) {
            throw py::type_error("write_array: expected a contiguous array of " + std::string(className<T>()) +
                                 ".dtype, not of " + py::str(array.dtype()).cast<std::string>());
        }
        const T* values = static_cast<const T*>(array.data());
        const std::size_t count = static_cast<std::size_t>(array.size());
        const bool toFile = isPath(target);
        std::optional<std::string> path;
        if (toFile) path = pathOf(target, "write_array");
        else if (!py::hasattr(target, "write")) {
            throw py::type_error("write_array: expected a path (str or os.PathLike) or a binary writable file-like "
                                 "object, not " + typeName(target));
        }
        c_Int32 failure = 0;
        int systemError = 0;
        std::size_t index = 0;
        zelarmt::ArchiveSave save(nullptr);
        {
            py::gil_scoped_release unlocked;
            carca_archiveSave* archive = nullptr;
            failure = toFile ? carca_archiveSave_createFile(path->c_str(), &archive) : carca_archiveSave_create(&archive);
            save = zelarmt::ArchiveSave(archive);
            for (; failure >= 0 && index < count; ++index) failure = zelarmt::Traits<T>::topSave(save.get(), values + index);
            if (failure >= 0 && toFile) failure = carca_archiveSave_commitFile(save.get());
            systemError = errno;
        }
        Where where{"write_array", path};
        where.systemError = systemError;
        if (failure < 0 && index > 0) where.object = static_cast<std::uint32_t>(index - 1);
        check(failure, std::move(where));
        if (!toFile) writeAll(target, bufferOf(save, "write_array"));
    });
}

}  // namespace
}  // namespace zelarmt_python

PYBIND11_MODULE(_zelarmt, m) {
    using namespace zelarmt_python;
    m.doc() = "The compiled part of zelarmt: see the package zelarmt.";

    py::module_ errors = py::module_::import("zelarmt._errors");
    m.attr("Error") = errors.attr("Error");
    m.attr("OutOfMemory") = errors.attr("OutOfMemory");
    makeError = py::object(errors.attr("make")).release().ptr();  // kept for the life of the interpreter
    py::register_exception_translator([](std::exception_ptr pointer) {
        try {
            if (pointer) std::rethrow_exception(pointer);
        } catch (const Failure& failure) {
            raise(failure.code(), failure.where());
        } catch (const zelarmt::Error& failure) {
            // The C++ layer's own context: the path, errno, object and byte it knew.
            const zelarmt::Error::Context& context = failure.context();
            Where where;
            if (!context.path.empty()) where.filename = context.path;
            if (context.hasObject) where.object = context.object;
            if (context.hasOffset) where.offset = context.offset;
            where.systemError = context.systemError;
            raise(failure.code(), where);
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
                        "An archive being read, a sequence of its objects: len() is their count, archive[i] and "
                        "slices give objects (each a list of its records' values, or bytes for an object of bare "
                        "fields), and each iteration starts from the first object.")
        .def("__len__", [](py::handle self) { return made<Archive>(self).size(); })
        .def("_object", [](py::handle self, std::uint32_t index) { return made<Archive>(self).at(index); },
             py::arg("index"))
        .def("close", [](py::handle self) { made<Archive>(self).close(); },
             "Releases the archive; reading it afterwards is a ValueError.")
        .def_property_readonly("closed", [](py::handle self) { return made<Archive>(self).closed(); })
        .def("__enter__", [](py::handle self) { made<Archive>(self); return self; })
        .def("__exit__", [](py::handle self, py::args) { made<Archive>(self).close(); });
    m.attr("Archive").attr("__module__") = "zelarmt";
    m.def(
        "open", [](py::handle source) { return std::make_unique<Archive>(openSource(source, "open")); },
        py::arg("source"),
        "open(source) -> Archive\n\nOpens an archive: a path (str or os.PathLike), the bytes of one (any bytes-like "
        "object), or a binary file-like object (read front to back through its read() by the library's stream load when "
        "it is not seekable, with at most one object held).");

    py::class_<Writer>(m, "Writer",
                       "Writer(target)\n\nWrites an archive as it goes, to a path (a temporary file put in place by "
                       "commit) or to a binary writable file-like object (written into at commit). write() and "
                       "write_object() append objects; a with block commits on a normal exit and discards after an "
                       "exception. A writer dropped without commit() or discard() raises ResourceWarning.")
        .def(py::init<py::handle>(), py::arg("target"))
        .def("write", [](py::handle self, py::handle value) { made<Writer>(self).write(value); }, py::arg("value"),
             "Appends one archive object holding one record of the value.")
        .def("write_object", [](py::handle self, py::handle values) { made<Writer>(self).writeObject(values); },
             py::arg("values"),
             "Appends one archive object holding a record of each value (bytes are appended as they are).")
        .def("commit", [](py::handle self) { made<Writer>(self).commit(); },
             "Puts the archive at its path, or writes it into the file-like object; the writer is then closed.")
        .def("discard", [](py::handle self) { made<Writer>(self).discard(); },
             "Drops what was written, leaving the target as it was; the writer is then closed.")
        .def_property_readonly("closed", [](py::handle self) { return made<Writer>(self).closed(); })
        .def("__len__", [](py::handle self) { return made<Writer>(self).written(); })
        .def("__enter__", [](py::handle self) { made<Writer>(self); return self; })
        .def("__exit__", [](py::handle self, py::handle type, py::handle, py::handle) {
            Writer& writer = made<Writer>(self);
            if (writer.closed()) return false;
            if (type.is_none()) writer.commit();
            else writer.discard();
            return false;
        });

    m.attr("Writer").attr("__module__") = "zelarmt";
    m.def("to_bytes", &toBytes, py::arg("objects"),
          "The bytes of an archive of these objects: each a value (one record), bytes, or an iterable of values.");
    m.def("read_array", &readArray, py::arg("source"), py::arg("type"), py::kw_only(), py::arg("start") = 0,
          py::arg("stop") = py::none(), py::arg("skip_other") = false);
    m.def("write_array", &writeArray, py::arg("target"), py::arg("array"), py::arg("type"));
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
