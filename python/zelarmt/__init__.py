"""Read and write zelarmt archives from Python, with numpy arrays for the numbers.

The package is a thin layer over the zelarmt library itself: every record is
saved and loaded by the library's own functions. docs/python.md describes the
whole interface; in short:

    with zelarmt.open("shapes.zar") as archive:    # a path, bytes, or a binary file-like object
        for records in archive:                    # one archive object at a time; archive[i], len(archive)
            ...                                    # a list of values, or bytes
    with zelarmt.Writer("out.zar") as writer:      # put in place when the block ends normally
        writer.write(zelarmt.Vect(1.5, -2.0))
    points = zelarmt.read_array("points.zar", zelarmt.Vect)   # numpy array of Vect.dtype
"""
import inspect as _inspect
import operator as _operator

import numpy as _numpy

from ._errors import Error, OutOfMemory
from . import _zelarmt
from ._zelarmt import TYPES, Archive, Writer, __version__
from ._zelarmt import read_array as _read_array
from ._zelarmt import write_array as _write_array

# The fourteen classes, by their names (Radian, Vect, ...), in the order of TYPES: the library's list of the types.
globals().update({_type.__name__: _type for _type in TYPES})

__all__ = ["TYPES", "Archive", "Error", "OutOfMemory", "Writer", "load", "open", "read_array", "result_name",
           "result_text", "to_bytes", "write_array", "__version__"] + [_type.__name__ for _type in TYPES]


def _rebuild(type, members):
    """Unpickles a value: type.from_dict(members)."""
    return type.from_dict(members)


def _shape(dtype):
    """The shape of a plain float64 array of one value: a dtype of one member of doubles (of its shape), or of
    members that are all single doubles; None for the others."""
    if dtype is None:
        return None
    fields = [dtype.fields[name] for name in dtype.names]
    if any(field[0].base != _numpy.float64 or field[0].base.names for field in fields):
        return None
    if len(fields) == 1 and fields[0][1] == 0 and dtype.itemsize == fields[0][0].itemsize:
        return fields[0][0].shape
    if all(field[0].shape == () for field in fields) and [field[1] for field in fields] == \
            [8 * i for i in range(len(fields))] and dtype.itemsize == 8 * len(fields):
        return (len(fields),)
    return None


def _member_kind(default, name):
    """What a member is, from its value in a new value."""
    if name == "count":
        return "int, read-only: the length of the lists (make a new value for another)"
    if isinstance(default, bool):
        return "a c_Bool: False or True, or the int it holds when that is neither 0 nor 1"
    if isinstance(default, int):
        return "a c_Int32: an int of 32 bits"
    if isinstance(default, float):
        return "a double: a float"
    if isinstance(default, _numpy.ndarray):
        if default.flags.writeable:
            return f"a fixed array: a {default.dtype} numpy array of shape {default.shape}, a view of the value's storage"
        return ("a list: a read-only numpy copy whose length follows `count`; assign a whole new list to change it")
    return f"a {type(default).__name__}, in place: changing it changes this value"


def _document(value_type):
    """The class's signature, from its members in declaration order with the values of a new value as defaults,
    and a docstring that names them."""
    made = value_type()
    parameters = []
    for name in value_type.members:
        default = getattr(made, name)
        parameters.append(_inspect.Parameter(name, _inspect.Parameter.POSITIONAL_OR_KEYWORD,
                                             default=default.tolist() if isinstance(default, _numpy.ndarray) else default))
    value_type.__signature__ = _inspect.Signature(parameters)
    for name in value_type.members:
        value_type.__dict__[name].__doc__ = f"{value_type.__name__}.{name}: " + _member_kind(getattr(made, name), name)
    counted = ("; `count` is the length of its lists, given or implied by the first list given"
               if "count" in value_type.members else "")
    value_type.__doc__ = (
        f"{value_type.__name__}({', '.join(value_type.members)})\n\n"
        f"A value of the C type {value_type.name} (record tag {value_type.tag}), its members as attributes under "
        f"their C names{counted}. Made with the members as positional arguments in declaration order or as "
        f"keywords, the others as in a new C value. == compares bit for bit; to_dict() and from_dict() give and take "
        f"the value object of `zelarmt dump --json`; " +
        (f"{value_type.__name__}.dtype is the numpy dtype of the C struct." if value_type.dtype is not None else
         "its lists vary in length, so it has no dtype."))


for _type in TYPES:
    _type.shape = _shape(_type.dtype)
    _document(_type)

Writer.__signature__ = _inspect.Signature([_inspect.Parameter("target", _inspect.Parameter.POSITIONAL_OR_KEYWORD)])


def open(source):
    """An Archive, the sequence of an archive's objects.

    `source` is a path (str or os.PathLike), the bytes of an archive (any bytes-like object), or a binary file-like
    object (anything with read(): io.BytesIO, an open file, a socket's makefile('rb')); one that is not seekable is
    read through its own read() by the library's stream load, one object at a time, in bounded memory. archive[i]
    goes to its object without reading the objects before it (a stream goes forward only). A damaged archive raises zelarmt.Error naming the
    object and the byte, a file that cannot be read the matching OSError (FileNotFoundError, ...)."""
    return _zelarmt.open(source)


def to_bytes(objects):
    """The bytes of an archive of these objects: each a value (one record), bytes (an object of bare fields, as
    they are), or an iterable of values and bytes (one record per value)."""
    return _zelarmt.to_bytes(objects)


def result_name(code):
    """The name of a result code of the library ("carcaResultIo", ...), or None for a code none of its lists holds."""
    return _zelarmt.result_name(code)


def result_text(code):
    """The one-line text of a result code of the library, or None for a code none of its lists holds."""
    return _zelarmt.result_text(code)


def _getitem(self, index):
    if isinstance(index, slice):
        return [self._object(i) for i in range(*index.indices(len(self)))]
    index = _operator.index(index)
    count = len(self)
    if index < 0:
        index += count
    if not 0 <= index < count:
        raise IndexError("archive index out of range")
    return self._object(index)


def _iter(self):
    for index in range(len(self)):
        yield self._object(index)


Archive.__getitem__ = _getitem
Archive.__iter__ = _iter


def load(source):
    """Every object of an archive (a path, bytes or a binary file-like object): a list with, per object, a list of
    its values or, for an object of bare fields, its bytes."""
    with open(source) as archive:
        return list(archive)


def read_array(source, type, *, start=0, stop=None, skip_other=False, plain=False):
    """The records of `type` in the objects `start` to `stop` of an archive, as an array of `type.dtype`.

    `source` is a path, bytes or a binary file-like object. The records are loaded by the library straight into
    the array, with no Python object per value. A record of another type, or an object of bare fields, raises
    zelarmt.Error (resultWrongTag) naming the object, unless `skip_other` is true, when it is passed over; a
    damaged record raises zelarmt.Error as iterating over the archive does. With `plain=True` the array is of
    float64, of shape (N,) + type.shape, for the types whose members are all doubles."""
    if plain and getattr(type, "shape", None) is None:
        raise TypeError(f"read_array: {getattr(type, '__name__', type)!r} has no plain shape (its members are not "
                        "all doubles)")
    start = _operator.index(start)
    if start < 0 or (stop is not None and _operator.index(stop) < 0):
        raise ValueError("read_array: start and stop count objects from the first, and cannot be negative")
    array = _read_array(source, type, start=start, stop=stop, skip_other=skip_other)
    if plain:
        return _numpy.ascontiguousarray(array).view(_numpy.float64).reshape((len(array),) + type.shape)
    return array


def write_array(target, array, type):
    """Writes an archive of one object per element of `array`, each holding one record of `type`.

    `target` is a path (the file is put in place when every value is written, or left as it was) or a binary
    writable file-like object. `array` is one-dimensional, of `type.dtype` or of a structured dtype with the same
    fields (converted first), or a plain array of numbers of shape (N,) + type.shape for the types whose members
    are all doubles (Vect (N, 2), Matrix3 (N, 3, 3), Radian (N,), ...), which gives the same bytes."""
    array = _numpy.asarray(array)
    dtype = getattr(type, "dtype", None)
    shape = getattr(type, "shape", None)
    if dtype is not None and array.dtype.names is None and shape is not None and array.ndim == 1 + len(shape) \
            and array.shape[1:] == shape:
        if array.dtype.kind not in "fiu":
            raise TypeError(f"write_array: expected an array of numbers, not of {array.dtype}")
        plain = _numpy.ascontiguousarray(array, dtype=_numpy.float64).reshape(len(array), -1)
        array = plain.view(dtype).reshape(len(array))
    elif dtype is not None and array.ndim == 1:
        if array.dtype != dtype and array.dtype.names is not None and array.dtype.names == dtype.names:
            array = array.astype(dtype)
        array = _numpy.ascontiguousarray(array)
    _write_array(target, array, type)
