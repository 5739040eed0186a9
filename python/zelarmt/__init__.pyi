"""Type stubs of zelarmt; docs/python.md describes the interface."""
import os
from typing import Any, ClassVar, Iterable, Iterator, Protocol, Sequence, Union, overload

import numpy
import numpy.typing as npt
from numpy.typing import ArrayLike

__version__: str

class _Readable(Protocol):
    def read(self, size: int = ..., /) -> bytes: ...

class _Writable(Protocol):
    def write(self, data: memoryview, /) -> int | None: ...

Source = Union[str, os.PathLike[str], os.PathLike[bytes], bytes, bytearray, memoryview, _Readable]
Path = Union[str, os.PathLike[str], os.PathLike[bytes]]
Target = Union[Path, _Writable]
Value = Union[Radian, Vect, Matrix, XformLinear, Vect3, Matrix3, Xform3Linear, Vect1, Matrix1, XformLinear1,
              XformPerspective, XformPoly, XformPolar, XformDeform]
#: One archive object: the values of its records, or its bytes when they are not records.
Object = Union[list[Value], bytes]

class Error(Exception):
    """A call of the library failed: the result code (negative), its name and text (None for an unknown code), the
    file, the archive object and the byte in the file where it failed (None where they do not apply)."""
    code: int | None
    name: str | None
    text: str | None
    filename: str | None
    object: int | None
    offset: int | None

class OutOfMemory(Error, MemoryError):
    """Memory ran out in the library."""

class _Value:
    """What every value class has (not a class of the package)."""
    tag: ClassVar[int]
    name: ClassVar[str]
    members: ClassVar[tuple[str, ...]]
    shape: ClassVar[tuple[int, ...] | None]
    def to_dict(self) -> dict[str, Any]: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Any: ...
    def __deepcopy__(self, memo: Any) -> Any: ...

class Radian(_Value):
    """cmath_radian, tag 133."""
    tag: ClassVar[int]  # 133
    name: ClassVar[str]  # 'cmath_radian'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[numpy.dtype[numpy.void]]
    angle: float
    def __init__(self, angle: float = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> Radian: ...

class Vect(_Value):
    """cmath_vect, tag 129."""
    tag: ClassVar[int]  # 129
    name: ClassVar[str]  # 'cmath_vect'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[numpy.dtype[numpy.void]]
    x: float
    y: float
    def __init__(self, x: float = ..., y: float = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> Vect: ...

class Matrix(_Value):
    """cmath_matrix, tag 130."""
    tag: ClassVar[int]  # 130
    name: ClassVar[str]  # 'cmath_matrix'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[numpy.dtype[numpy.void]]
    element: npt.NDArray[numpy.float64]
    def __init__(self, element: ArrayLike = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> Matrix: ...

class XformLinear(_Value):
    """cmath_xformLinear, tag 161."""
    tag: ClassVar[int]  # 161
    name: ClassVar[str]  # 'cmath_xformLinear'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[numpy.dtype[numpy.void]]
    vector: Vect
    matrix: Matrix
    def __init__(self, vector: Vect = ..., matrix: Matrix = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> XformLinear: ...

class Vect3(_Value):
    """cmath_vect3, tag 131."""
    tag: ClassVar[int]  # 131
    name: ClassVar[str]  # 'cmath_vect3'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[numpy.dtype[numpy.void]]
    x: float
    y: float
    z: float
    def __init__(self, x: float = ..., y: float = ..., z: float = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> Vect3: ...

class Matrix3(_Value):
    """cmath_matrix3, tag 132."""
    tag: ClassVar[int]  # 132
    name: ClassVar[str]  # 'cmath_matrix3'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[numpy.dtype[numpy.void]]
    element: npt.NDArray[numpy.float64]
    def __init__(self, element: ArrayLike = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> Matrix3: ...

class Xform3Linear(_Value):
    """cmath_xform3Linear, tag 135."""
    tag: ClassVar[int]  # 135
    name: ClassVar[str]  # 'cmath_xform3Linear'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[numpy.dtype[numpy.void]]
    vector: Vect3
    matrix: Matrix3
    def __init__(self, vector: Vect3 = ..., matrix: Matrix3 = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> Xform3Linear: ...

class Vect1(_Value):
    """cmath_vect1, tag 138."""
    tag: ClassVar[int]  # 138
    name: ClassVar[str]  # 'cmath_vect1'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[numpy.dtype[numpy.void]]
    x: float
    def __init__(self, x: float = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> Vect1: ...

class Matrix1(_Value):
    """cmath_matrix1, tag 139."""
    tag: ClassVar[int]  # 139
    name: ClassVar[str]  # 'cmath_matrix1'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[numpy.dtype[numpy.void]]
    element: npt.NDArray[numpy.float64]
    def __init__(self, element: ArrayLike = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> Matrix1: ...

class XformLinear1(_Value):
    """cmath_xformLinear1, tag 140."""
    tag: ClassVar[int]  # 140
    name: ClassVar[str]  # 'cmath_xformLinear1'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[numpy.dtype[numpy.void]]
    vector: Vect1
    matrix: Matrix1
    def __init__(self, vector: Vect1 = ..., matrix: Matrix1 = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> XformLinear1: ...

class XformPerspective(_Value):
    """cmath_xformPerspective, tag 193."""
    tag: ClassVar[int]  # 193
    name: ClassVar[str]  # 'cmath_xformPerspective'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[numpy.dtype[numpy.void]]
    linear: XformLinear
    matrix3: Matrix3
    def __init__(self, linear: XformLinear = ..., matrix3: Matrix3 = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> XformPerspective: ...

class XformPoly(_Value):
    """cmath_xformPoly, tag 196."""
    tag: ClassVar[int]  # 196
    name: ClassVar[str]  # 'cmath_xformPoly'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[None]
    linear: XformLinear
    integer1: int
    integer2: int
    @property
    def count(self) -> int: ...
    numberList: npt.NDArray[numpy.float64]
    integer3: int
    integer4: int
    integer5: int
    flag1: bool | int
    linear2: XformLinear
    flag2: bool | int
    linear3: XformLinear
    def __init__(self, linear: XformLinear = ..., integer1: int = ..., integer2: int = ..., count: int = ..., numberList: ArrayLike = ..., integer3: int = ..., integer4: int = ..., integer5: int = ..., flag1: bool | int = ..., linear2: XformLinear = ..., flag2: bool | int = ..., linear3: XformLinear = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> XformPoly: ...

class XformPolar(_Value):
    """cmath_xformPolar, tag 197."""
    tag: ClassVar[int]  # 197
    name: ClassVar[str]  # 'cmath_xformPolar'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[numpy.dtype[numpy.void]]
    linear: XformLinear
    number1: float
    number2: float
    number3: float
    number4: float
    number5: float
    number6: float
    flag1: bool | int
    flag2: bool | int
    number7: float
    number8: float
    number9: float
    number10: float
    number11: float
    number12: float
    flag3: bool | int
    flag4: bool | int
    def __init__(self, linear: XformLinear = ..., number1: float = ..., number2: float = ..., number3: float = ..., number4: float = ..., number5: float = ..., number6: float = ..., flag1: bool | int = ..., flag2: bool | int = ..., number7: float = ..., number8: float = ..., number9: float = ..., number10: float = ..., number11: float = ..., number12: float = ..., flag3: bool | int = ..., flag4: bool | int = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> XformPolar: ...

class XformDeform(_Value):
    """cmath_xformDeform, tag 195."""
    tag: ClassVar[int]  # 195
    name: ClassVar[str]  # 'cmath_xformDeform'
    members: ClassVar[tuple[str, ...]]
    dtype: ClassVar[None]
    linear: XformLinear
    parameter: float
    @property
    def count(self) -> int: ...
    vectorList1: npt.NDArray[numpy.float64]
    vectorList2: npt.NDArray[numpy.float64]
    vectorList3: npt.NDArray[numpy.float64]
    vectorList4: npt.NDArray[numpy.float64]
    flagList: npt.NDArray[numpy.bool_] | npt.NDArray[numpy.int32]
    numberList1: npt.NDArray[numpy.float64]
    numberList2: npt.NDArray[numpy.float64]
    inlineNumbers: npt.NDArray[numpy.float64]
    matrixRows: npt.NDArray[numpy.float64]
    flag: bool | int
    def __init__(self, linear: XformLinear = ..., parameter: float = ..., count: int = ..., vectorList1: ArrayLike = ..., vectorList2: ArrayLike = ..., vectorList3: ArrayLike = ..., vectorList4: ArrayLike = ..., flagList: ArrayLike = ..., numberList1: ArrayLike = ..., numberList2: ArrayLike = ..., inlineNumbers: ArrayLike = ..., matrixRows: ArrayLike = ..., flag: bool | int = ...) -> None: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> XformDeform: ...

TYPES: tuple[type[Value], ...]

class Archive(Sequence[Object]):
    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> Object: ...
    @overload
    def __getitem__(self, index: slice) -> list[Object]: ...
    def __iter__(self) -> Iterator[Object]: ...
    def close(self) -> None: ...
    @property
    def closed(self) -> bool: ...
    def __enter__(self) -> Archive: ...
    def __exit__(self, *args: object) -> None: ...

class Writer:
    def __init__(self, target: Target) -> None: ...
    def write(self, value: Value) -> None: ...
    def write_object(self, values: Iterable[Value | bytes] | bytes) -> None: ...
    def commit(self) -> None: ...
    def discard(self) -> None: ...
    @property
    def closed(self) -> bool: ...
    def __len__(self) -> int: ...
    def __enter__(self) -> Writer: ...
    def __exit__(self, *args: object) -> bool: ...

def open(source: Source) -> Archive: ...
def load(source: Source) -> list[Object]: ...
def to_bytes(objects: Iterable[Value | bytes | Iterable[Value | bytes]]) -> bytes: ...
def read_array(source: Source, type: type[Value], *, start: int = 0, stop: int | None = None,
               skip_other: bool = False, plain: bool = False) -> npt.NDArray[Any]: ...
def write_array(target: Target, array: ArrayLike, type: type[Value]) -> None: ...
def result_name(code: int) -> str | None: ...
def result_text(code: int) -> str | None: ...
