"""The exceptions of zelarmt, made by the compiled module through `make`.

Every failure of the library is a zelarmt.Error. One of a file that could not be opened, read or written is also the
OSError subclass that open() raises for the same errno (FileNotFoundError, PermissionError, IsADirectoryError, ...),
with .errno, .strerror and .filename as open() gives them. Want of memory is a MemoryError that is also a
zelarmt.Error, whichever service ran out.
"""
import os as _os


class Error(Exception):
    """A call of the library failed.

    .code is its result code (negative); .name and .text the code's name and text from the library's result lists
    (None for a code none of them holds); .filename the path read or written (None for bytes and streams); .object
    the index of the archive object at fault and .offset the byte in the archive where the fault was found (None
    when they do not apply). The message names them: "d.zar: object 3, byte 2351: <text> (<name>)".
    """
    code = None
    name = None
    text = None
    filename = None
    object = None
    offset = None

    def __str__(self):
        return self.args[0] if len(self.args) == 1 and isinstance(self.args[0], str) else super().__str__()


class OutOfMemory(Error, MemoryError):
    """Memory ran out in the library (a MemoryError too)."""


Error.__module__ = OutOfMemory.__module__ = "zelarmt"


# errno -> the class raised for it: Error joined with the OSError subclass that errno maps to.
_os_classes = {}


def _os_class(number):
    probe = OSError(number, "")
    base = type(probe)
    if base not in _os_classes:
        _os_classes[base] = type(base.__name__, (Error, base), {
            "__module__": __name__.rpartition(".")[0],
            "__doc__": f"A file could not be opened, read or written: both zelarmt.Error and {base.__name__}.",
            "__str__": OSError.__str__,
            "filename": OSError.__dict__["filename"],
        })
    return _os_classes[base]


def _where(filename, object, offset):
    """"d.zar: object 3, byte 2351", "object 3, byte 2351", "d.zar" or ""."""
    place = ", ".join(([f"object {object}"] if object is not None else []) +
                      ([f"byte {offset}"] if offset is not None else []))
    if filename is None:
        return place
    return f"{_os.fsdecode(filename)}: {place}" if place else _os.fsdecode(filename)


def make(code, name, text, *, what=None, filename=None, object=None, offset=None, errno=None, out_of_memory=False):
    """The exception for a failed call: `what` names the call when nothing else places the failure."""
    described = f"{text} ({name})" if text else f"result code {code}"
    if errno:
        error = _os_class(errno)(errno, _os.strerror(errno), _os.fsdecode(filename) if filename is not None else None)
    else:
        where = _where(filename, object, offset) or what
        message = f"{where}: {described}" if where else described
        error = (OutOfMemory if out_of_memory else Error)(message)
        error.filename = _os.fsdecode(filename) if filename is not None else None
    error.code, error.name, error.text = code, name, text
    error.object, error.offset = object, offset
    return error

