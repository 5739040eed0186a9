"""Read and write zelarmt archives from Python, with numpy arrays for the numbers.

The package is a thin layer over the zelarmt library itself: every record is
saved and loaded by the library's own functions. docs/python.md describes the
whole interface; in short:

    with zelarmt.open("shapes.zar") as archive:    # a path, or the bytes of an archive
        for records in archive:                    # one archive object at a time
            ...                                    # a list of values, or bytes
    with zelarmt.Writer("out.zar") as writer:      # put in place when the block ends normally
        writer.write(zelarmt.Vect(1.5, -2.0))
    points = zelarmt.read_array("points.zar", zelarmt.Vect)   # numpy array of Vect.dtype
"""
import numpy as _numpy

from ._zelarmt import TYPES, Archive, Error, Writer, __version__, open, result_name, result_text, to_bytes
from ._zelarmt import read_array as _read_array
from ._zelarmt import write_array as _write_array

# The fourteen classes, by their names (Radian, Vect, ...), in the order of TYPES: the library's list of the types.
globals().update({_type.__name__: _type for _type in TYPES})

__all__ = ["TYPES", "Archive", "Error", "Writer", "load", "open", "read_array", "result_name", "result_text",
           "to_bytes", "write_array", "__version__"] + [_type.__name__ for _type in TYPES]


def load(source):
    """Every object of an archive (a path or bytes): a list with, per object, a list of its values or its bytes."""
    with open(source) as archive:
        return list(archive)


def read_array(source, type):
    """The values of an archive whose every object holds one record of `type`, as an array of `type.dtype`.

    The records are loaded by the library straight into the array, with no Python object per value. An object
    of another type raises zelarmt.Error (resultWrongTag), an object of more than one record ValueError."""
    return _read_array(source, type)


def write_array(path, array, type):
    """Writes an archive file of one object per element of `array`, each holding one record of `type`.

    `array` is one-dimensional, of `type.dtype` or of a structured dtype with the same fields (converted
    first). The file is put in place when every value is written, or left as it was."""
    array = _numpy.asarray(array)
    dtype = getattr(type, "dtype", None)
    if dtype is not None and array.ndim == 1:
        if array.dtype != dtype and array.dtype.names is not None and array.dtype.names == dtype.names:
            array = array.astype(dtype)
        array = _numpy.ascontiguousarray(array)
    _write_array(path, array, type)
