"""read_array and write_array: numpy structured arrays of the fixed-size types, with no Python object per value."""
import ast
import io
import pathlib

import numpy
import pytest

import zelarmt

FIXED = [t for t in zelarmt.TYPES if t.dtype is not None]


def random_array(value_type, count, seed):
    """An array of `count` values of random bits: NaNs with payloads, subnormals and -0.0 among them."""
    generator = numpy.random.default_rng(seed)
    array = numpy.zeros(count, value_type.dtype)
    for name in value_type.dtype.names:
        field = array[name]
        for leaf in (field,) if field.dtype.names is None else [field[n] for n in field.dtype.names]:
            stack = [leaf]
            while stack:
                item = stack.pop()
                if item.dtype.names:
                    stack += [item[n] for n in item.dtype.names]
                elif item.dtype == numpy.float64:
                    item[...] = generator.integers(0, 2 ** 64, item.shape, dtype=numpy.uint64).view(numpy.float64)
                else:
                    item[...] = generator.integers(-2 ** 31, 2 ** 31, item.shape, dtype=numpy.int64)
    return array


def test_fixed_types_have_dtypes_laid_out_as_the_c_values():
    assert [t.__name__ for t in zelarmt.TYPES if t.dtype is None] == ["XformPoly", "XformDeform"]
    assert zelarmt.Vect.dtype == numpy.dtype([("x", "<f8"), ("y", "<f8")])
    assert zelarmt.Matrix3.dtype["element"] == numpy.dtype(("<f8", (3, 3)))
    assert zelarmt.XformLinear.dtype.names == ("vector", "matrix")
    assert zelarmt.XformPerspective.dtype.itemsize == 176 and zelarmt.XformPerspective.dtype.fields["linear"][1] == 8
    assert zelarmt.XformPolar.dtype["flag1"] == numpy.dtype("<i4")


@pytest.mark.parametrize("value_type", FIXED, ids=lambda t: t.__name__)
def test_write_array_and_read_array_round_trip_bit_for_bit(value_type, tmp_path):
    array = random_array(value_type, 300, value_type.tag)
    path = tmp_path / "array.zar"
    zelarmt.write_array(path, array, value_type)
    back = zelarmt.read_array(path, value_type)
    assert back.dtype == value_type.dtype and back.tobytes() == array.tobytes()
    assert zelarmt.read_array(path.read_bytes(), value_type).tobytes() == array.tobytes()
    # The same archive as one value object at a time, both ways.
    values = [records[0] for records in zelarmt.load(path)]
    assert len(values) == 300 and all(type(v) is value_type for v in values)
    assert zelarmt.to_bytes(values) == path.read_bytes()


def test_read_array_of_a_mixed_archive_ranges_and_other_types(sample):
    data = sample.read_bytes()
    with pytest.raises(zelarmt.Error) as raised:
        zelarmt.read_array(sample, zelarmt.Radian)  # the second object is a Vect
    error = raised.value
    assert (error.name, error.filename, error.object) == ("resultWrongTag", str(sample), 1)
    assert str(error).startswith(f"{sample}: object 1, byte {error.offset}: a record of another type")
    index = {t: i for i, t in enumerate(zelarmt.TYPES)}
    for value_type in FIXED:
        one = zelarmt.read_array(data, value_type, start=index[value_type], stop=index[value_type] + 1)
        written = io.BytesIO()
        zelarmt.write_array(written, one, value_type)
        assert zelarmt.load(written.getvalue()) == [zelarmt.load(data)[index[value_type]]]
        skipping = zelarmt.read_array(io.BytesIO(data), value_type, skip_other=True)
        assert [skipping[name].tobytes() for name in value_type.members] == [one[name].tobytes() for name in value_type.members]
    assert zelarmt.read_array(data, zelarmt.Vect, start=3, stop=3).shape == (0,)
    several = zelarmt.to_bytes([zelarmt.Vect(1, 2), [zelarmt.Vect(3, 4), zelarmt.Radian(9), zelarmt.Vect(5, 6)],
                                b"\x01\x02", zelarmt.Vect(7, 8)])
    assert zelarmt.read_array(several, zelarmt.Vect, skip_other=True, plain=True).tolist() == \
        [[1, 2], [3, 4], [5, 6], [7, 8]]
    assert zelarmt.read_array(several, zelarmt.Vect, start=3, plain=True).tolist() == [[7, 8]]
    with pytest.raises(zelarmt.Error, match="object 1, byte .*: a record of another type"):
        zelarmt.read_array(several, zelarmt.Vect)
    damaged = zelarmt.to_bytes([zelarmt.Vect(1, 2), [zelarmt.Vect(3, 4), b"\xaa\xbb"]])
    with pytest.raises(zelarmt.Error) as raised:
        zelarmt.read_array(damaged, zelarmt.Vect, skip_other=True)
    assert (raised.value.name, raised.value.object) == ("carcaResultReadPastEnd", 1)  # damage is never skipped


def test_read_array_refusals(tmp_path):
    two = zelarmt.to_bytes([zelarmt.Vect(), [zelarmt.Vect(), zelarmt.Vect()]])
    with pytest.raises(TypeError, match="XformPoly has lists whose length varies"):
        zelarmt.read_array(two, zelarmt.XformPoly)
    with pytest.raises(TypeError, match="expected one of zelarmt.TYPES"):
        zelarmt.read_array(two, numpy.float64)
    with pytest.raises(TypeError, match="XformLinear.* has no plain shape"):
        zelarmt.read_array(two, zelarmt.XformLinear, plain=True)
    empty = zelarmt.read_array(zelarmt.to_bytes([]), zelarmt.Vect)
    assert empty.shape == (0,) and empty.dtype == zelarmt.Vect.dtype


@pytest.mark.parametrize("value_type", [t for t in FIXED if t.shape is not None], ids=lambda t: t.__name__)
def test_plain_arrays_give_the_bytes_of_the_structured_ones(value_type, tmp_path):
    structured = random_array(value_type, 7, value_type.tag)
    plain = structured.view(numpy.float64).reshape((7,) + value_type.shape)
    out = io.BytesIO()
    zelarmt.write_array(out, plain, value_type)
    zelarmt.write_array(tmp_path / "s.zar", structured, value_type)
    assert out.getvalue() == (tmp_path / "s.zar").read_bytes()
    back = zelarmt.read_array(out.getvalue(), value_type, plain=True)
    assert back.shape == (7,) + value_type.shape and back.tobytes() == plain.tobytes()


def test_write_array_refusals_and_conversions(tmp_path):
    path = tmp_path / "v.zar"
    with pytest.raises(TypeError, match="expected a contiguous array of Vect.dtype, not of float64"):
        zelarmt.write_array(path, numpy.zeros(3), zelarmt.Vect)
    with pytest.raises(ValueError, match="expected a one-dimensional array of Vect.dtype, not one of shape \\(2, 2\\)"):
        zelarmt.write_array(path, numpy.zeros((2, 2), zelarmt.Vect.dtype), zelarmt.Vect)
    with pytest.raises(ValueError, match="not one of shape \\(2, 3\\)"):
        zelarmt.write_array(path, numpy.zeros((2, 3)), zelarmt.Vect)  # not (N,) + Vect.shape
    with pytest.raises(TypeError, match="XformDeform has lists"):
        zelarmt.write_array(path, numpy.zeros(2), zelarmt.XformDeform)
    with pytest.raises(TypeError, match="expected a contiguous array of Vect.dtype"):
        zelarmt.write_array(path, numpy.zeros(2, zelarmt.Vect3.dtype), zelarmt.Vect)
    assert not path.exists()
    # Fields of the same names in another layout, and a strided view, are converted first.
    packed = numpy.array([(1.0, 2.0), (3.0, 4.0)], dtype=[("x", "<f4"), ("y", "<f8")])
    zelarmt.write_array(path, packed, zelarmt.Vect)
    assert zelarmt.load(path) == [[zelarmt.Vect(1, 2)], [zelarmt.Vect(3, 4)]]
    every_other = numpy.zeros(6, zelarmt.Vect.dtype)
    every_other["x"] = range(6)
    zelarmt.write_array(path, every_other[::2], zelarmt.Vect)
    assert zelarmt.read_array(path, zelarmt.Vect)["x"].tolist() == [0, 2, 4]


def test_the_stubs_name_every_class_and_member():
    stubs = ast.parse((pathlib.Path(zelarmt.__file__).parent / "__init__.pyi").read_text())
    classes = {node.name: node for node in stubs.body if isinstance(node, ast.ClassDef)}
    for value_type in zelarmt.TYPES:
        annotated = [node.target.id if isinstance(node, ast.AnnAssign) else node.name
                     for node in classes[value_type.__name__].body if isinstance(node, (ast.AnnAssign, ast.FunctionDef))]
        assert [name for name in annotated if name in value_type.members] == list(value_type.members), value_type
    functions = {node.name for node in stubs.body if isinstance(node, ast.FunctionDef)}
    assert {"open", "load", "to_bytes", "read_array", "write_array"} <= functions
    assert {"Archive", "Writer", "Error"} <= set(classes)
