"""The value classes: their members, ==, repr, to_dict and from_dict, against the C tool's JSON."""
import copy
import inspect
import itertools
import json
import math
import pathlib
import pickle
import struct
import subprocess

import hypothesis
import hypothesis.strategies
import numpy
import pytest

import zelarmt

NAMES = ["Radian", "Vect", "Matrix", "XformLinear", "Vect3", "Matrix3", "Xform3Linear", "Vect1", "Matrix1",
         "XformLinear1", "XformPerspective", "XformPoly", "XformPolar", "XformDeform"]


def bits(number):
    return struct.pack("<d", float(number))


def same_json(ours, theirs, path="value"):
    """Strict comparison of a to_dict() result with the tool's JSON: keys in order, bools as bools, and every double
    to the bit (the tool writes an integral double as a JSON integer)."""
    if isinstance(theirs, dict):
        assert isinstance(ours, dict) and list(ours) == list(theirs), path
        for key in theirs:
            same_json(ours[key], theirs[key], f"{path}.{key}")
    elif isinstance(theirs, list):
        assert isinstance(ours, list) and len(ours) == len(theirs), path
        for index, (a, b) in enumerate(zip(ours, theirs)):
            same_json(a, b, f"{path}[{index}]")
    elif isinstance(theirs, (bool, str)) or isinstance(ours, (bool, str)):
        assert type(ours) is type(theirs) and ours == theirs, f"{path}: {ours!r} != {theirs!r}"
    elif isinstance(ours, int) and isinstance(theirs, int):
        assert ours == theirs, f"{path}: {ours!r} != {theirs!r}"
    else:
        assert bits(ours) == bits(theirs), f"{path}: {ours!r} != {theirs!r}"


SPECIAL_DOUBLES = ["nan:0x7ff0000000000001", -0.0, "inf", 5e-324, "-nan", 1.7976931348623157e308, "-inf",
                   "nan:0xfff8000000000123", 0.1, "nan", -2.5e-310, 123456789012345683968.0, 1e16]
SPECIAL_INTEGERS = [-2147483648, 2147483647, 0, -1]
SPECIAL_FLAGS = [7, True, -1, False, -2147483648]


def replace_leaves(node, flag, integer, double):
    """A to_dict() tree with each flag, integer and double made anew by flag(), integer() and double(), in order;
    a list's count is kept, so the tree still describes a value."""
    if isinstance(node, dict):
        return {k: (node[k] if k == "count" else replace_leaves(node[k], flag, integer, double)) for k in node}
    if isinstance(node, list):
        return [replace_leaves(item, flag, integer, double) for item in node]
    if isinstance(node, bool):
        return flag()
    if isinstance(node, int):
        return integer()
    return double()


def hardened(value):
    """The to_dict() of a value with every double, integer and flag replaced in turn by one that a sloppy binding
    would lose: NaN payloads, -0.0, infinities, subnormals, the ends of the 32-bit range, flags that are not 0 or 1."""
    doubles, integers, flags = (itertools.cycle(table) for table in (SPECIAL_DOUBLES, SPECIAL_INTEGERS, SPECIAL_FLAGS))
    return replace_leaves(value.to_dict(), lambda: next(flags), lambda: next(integers), lambda: next(doubles))


@pytest.fixture(scope="module")
def sample_values(sample):
    return [records[0] for records in zelarmt.load(sample)]


def test_types_are_listed_in_the_order_of_the_golden_archive_with_their_c_names():
    # The golden archive of every type holds one record of each, in the order of the library's list of the types.
    golden = pathlib.Path(__file__).parents[2] / "tests" / "support" / "golden" / "all-types.zar"
    assert [type(records[0]) for records in zelarmt.load(golden)] == list(zelarmt.TYPES)
    assert sorted(t.__name__ for t in zelarmt.TYPES) == sorted(NAMES)
    for t in zelarmt.TYPES:
        assert t.name == "cmath_" + t.__name__[0].lower() + t.__name__[1:]
        assert getattr(zelarmt, t.__name__) is t
    assert (zelarmt.Vect.tag, zelarmt.XformDeform.tag) == (129, 195)
    for t in zelarmt.TYPES:  # real signatures: the members in order, defaults those of a new value
        signature = inspect.signature(t)
        assert tuple(signature.parameters) == t.members and t.__doc__.startswith(f"{t.__name__}(")
        assert all(getattr(t, name).__doc__.startswith(f"{t.__name__}.{name}: ") for name in t.members)
        assert t(**{name: p.default for name, p in signature.parameters.items() if name != "count"}) == t()
    assert str(inspect.signature(zelarmt.Vect)) == "(x=0.0, y=0.0)"
    assert [tuple(inspect.signature(f).parameters) for f in (zelarmt.open, zelarmt.read_array, zelarmt.Writer)] == \
        [("source",), ("source", "type", "start", "stop", "skip_other", "plain"), ("target",)]


def test_sample_values_are_the_tools_json_bit_for_bit(sample, sample_values, dump_json):
    lines = dump_json(sample)
    assert [line["type"] for line in lines] == [type(value).name for value in sample_values]
    for value, line in zip(sample_values, lines):
        same_json(value.to_dict(), line["value"])
        assert type(value).from_dict(line["value"]) == value


@pytest.mark.parametrize("index", range(len(NAMES)), ids=lambda i: NAMES[i])
def test_every_type_round_trips_through_the_tool_bit_for_bit(index, sample_values, tool, dump_json, tmp_path):
    value_type = getattr(zelarmt, NAMES[index])
    template = next(v for v in sample_values if type(v) is value_type)
    expected = hardened(template)
    value = value_type.from_dict(expected)
    same_json(value.to_dict(), expected)

    # Python writes, the tool reads.
    path = tmp_path / "python.zar"
    with zelarmt.Writer(path) as writer:
        writer.write(value)
    [line] = dump_json(path)
    assert (line["type"], line["tag"], line["version"]) == (value_type.name, value_type.tag, 1)
    same_json(line["value"], expected)

    # The tool writes, Python reads: the same value and the same bytes.
    jsonl = tmp_path / "tool.jsonl"
    jsonl.write_text(json.dumps(line) + "\n")
    subprocess.run([tool, "from-json", str(jsonl), str(tmp_path / "tool.zar")], check=True)
    assert zelarmt.load(tmp_path / "tool.zar") == [[value]]
    assert (tmp_path / "tool.zar").read_bytes() == path.read_bytes() == zelarmt.to_bytes([value])


def test_equality_is_bit_for_bit():
    nan1, nan2 = (struct.unpack("<d", struct.pack("<Q", b))[0] for b in (0x7FF8000000000001, 0x7FF8000000000002))
    assert zelarmt.Vect(nan1, 0.0) == zelarmt.Vect(nan1, 0.0)
    assert zelarmt.Vect(nan1, 0.0) != zelarmt.Vect(nan2, 0.0)
    assert zelarmt.Vect(0.0, 0.0) != zelarmt.Vect(-0.0, 0.0)
    assert zelarmt.Vect(1.0, 2.0) != zelarmt.Vect1(1.0)
    assert zelarmt.Vect(1.0, 2.0) != (1.0, 2.0)
    poly = zelarmt.XformPoly(numberList=[1.0, nan1])
    assert poly == copy.copy(poly) == pickle.loads(pickle.dumps(poly))
    assert poly != zelarmt.XformPoly(numberList=[1.0, nan2])
    assert poly != zelarmt.XformPoly(numberList=[1.0])
    deform = zelarmt.XformDeform(count=2)
    other = copy.deepcopy(deform)
    assert deform == other
    other.matrixRows = numpy.ones((5, 2))
    assert deform != other
    with pytest.raises(TypeError):
        hash(zelarmt.Vect())


def test_members_are_numbers_values_and_numpy_arrays():
    t = zelarmt.XformLinear()
    assert type(t.vector) is zelarmt.Vect and type(t.vector.x) is float
    t.vector.x = 3  # the member in place
    t.matrix.element[0, 1] = 7.5  # a view of the value's own storage
    assert t.to_dict() == {"vector": {"x": 3.0, "y": 0.0}, "matrix": {"element": [[0.0, 7.5], [0.0, 0.0]]}}
    assert (t.matrix.element.dtype, t.matrix.element.shape) == (numpy.float64, (2, 2))
    assert zelarmt.XformDeform().inlineNumbers.shape == (12,)

    poly = zelarmt.XformPoly(integer1=5, count=3, flag1=True)
    assert (poly.count, poly.integer1, poly.flag1, poly.numberList.shape) == (3, 5, True, (3,))
    poly.numberList = [1.0, 2.0]  # reassigning resizes, and count follows
    assert poly.count == 2 and poly.numberList.tolist() == [1.0, 2.0]
    with pytest.raises(ValueError):
        poly.numberList[0] = 5.0  # lists are copies, read-only

    deform = zelarmt.XformDeform(vectorList1=[[1, 2], [3, 4], [5, 6]], parameter=0.5)
    assert deform.count == 3 and deform.parameter == 0.5
    assert deform.vectorList1.tolist() == [[1, 2], [3, 4], [5, 6]] and deform.vectorList2.shape == (3, 2)
    assert deform.matrixRows.shape == (6, 3)
    assert deform.flagList.dtype == numpy.bool_
    deform.flagList = [1, 7, 0]  # a c_Bool keeps any 32-bit value
    assert deform.flagList.dtype == numpy.int32 and deform.flagList.tolist() == [1, 7, 0]
    assert deform.to_dict()["flagList"] == [True, 7, False]

    polar = zelarmt.XformPolar(flag1=7, flag2=True)
    assert (polar.flag1, polar.flag2, polar.flag3) == (7, True, False)


def test_repr_is_readable():
    assert repr(zelarmt.Vect(1.5, -2.0)) == "Vect(x=1.5, y=-2.0)"
    assert repr(zelarmt.Matrix1(element=[[2.5]])) == "Matrix1(element=[[2.5]])"
    assert repr(zelarmt.XformLinear1()) == "XformLinear1(vector=Vect1(x=0.0), matrix=Matrix1(element=[[0.0]]))"
    assert repr(zelarmt.XformPoly(numberList=[1.0])).startswith("XformPoly(linear=XformLinear(")
    # Infinities and NaNs have no float literal: the form of from_dict keeps them, payloads included.
    assert repr(zelarmt.Vect(math.inf, 1.0)) == "Vect.from_dict({'x': 'inf', 'y': 1.0})"
    assert repr(zelarmt.Vect1.from_dict({"x": "nan:0x7ff0000000000001"})) == "Vect1.from_dict({'x': 'nan:0x7ff0000000000001'})"


REFUSED = [
    # (what is done, the exception, words of its message)
    (lambda: zelarmt.Vect("1", 2), TypeError, "Vect.x: expected a number, not str"),
    (lambda: zelarmt.Vect(True, 2), TypeError, "Vect.x: expected a number, not bool"),
    (lambda: zelarmt.Vect(1, 2, 3), TypeError, "at most 2 arguments"),
    (lambda: zelarmt.Vect(z=1), TypeError, "unexpected keyword argument 'z'"),
    (lambda: zelarmt.Vect(1, x=1), TypeError, "multiple values for argument 'x'"),
    (lambda: zelarmt.Vect(10 ** 400), ValueError, "Vect.x: the number is too large"),
    (lambda: zelarmt.Matrix(element=[[1, 2], [3]]), ValueError, "Matrix.element"),
    (lambda: zelarmt.Matrix(element=[1, 2, 3, 4]), ValueError, "Matrix.element: expected shape (2, 2), not (4,)"),
    (lambda: zelarmt.Matrix(element=[["a", "b"], ["c", "d"]]), TypeError, "Matrix.element: expected numbers"),
    (lambda: zelarmt.XformLinear(vector=(1, 2)), TypeError, "XformLinear.vector: expected a Vect, not tuple"),
    (lambda: zelarmt.XformLinear(vector=zelarmt.Vect3()), TypeError, "XformLinear.vector: expected a Vect"),
    (lambda: zelarmt.XformPoly(integer1=2 ** 31), ValueError, "XformPoly.integer1: 2147483648 is out of the range"),
    (lambda: zelarmt.XformPoly(integer1=1.0), TypeError, "XformPoly.integer1: expected an int, not float"),
    (lambda: zelarmt.XformPoly(count=-1), ValueError, "XformPoly.count: a count cannot be negative"),
    (lambda: zelarmt.XformPoly(numberList=[[1.0]]), ValueError, "XformPoly.numberList: expected shape (1,)"),
    (lambda: zelarmt.XformPolar(flag1="yes"), TypeError, "XformPolar.flag1: expected a bool, not str"),
    (lambda: zelarmt.XformDeform(count=2, vectorList1=[[1, 2]]), ValueError,
     "XformDeform.vectorList1: expected shape (2, 2), not (1, 2)"),
    (lambda: zelarmt.XformDeform(flagList=[2 ** 40]), ValueError, "XformDeform.flagList[0]"),
    (lambda: zelarmt.XformDeform(matrixRows="abc"), TypeError, "XformDeform.matrixRows: expected a list"),
    (lambda: setattr(zelarmt.XformDeform(count=1), "numberList1", [1.0, 2.0]), ValueError,
     "XformDeform.numberList1: expected shape (1,), not (2,)"),
    (lambda: setattr(zelarmt.XformPoly(), "count", 3), AttributeError, "XformPoly.count is the length of the lists"),
    (lambda: zelarmt.Vect.from_dict([1, 2]), TypeError, "Vect: expected a dict, not list"),
    (lambda: zelarmt.Vect.from_dict({"x": 1}), ValueError, "Vect: the member 'y' is missing"),
    (lambda: zelarmt.Vect.from_dict({"x": 1, "y": 2, "z": 3}), ValueError, "'z' is not a member of Vect"),
    (lambda: zelarmt.Vect.from_dict({"x": "nan:0x0000000000000001", "y": 2}), ValueError,
     "Vect.x: 'nan:0x0000000000000001' has the bits of a number"),
    (lambda: zelarmt.Vect.from_dict({"x": "NaN", "y": 2}), ValueError, "Vect.x: 'NaN' is not a number"),
    (lambda: zelarmt.XformLinear.from_dict({"vector": {"x": 1, "y": 2}, "matrix": {"element": [[1, 2], [3]]}}),
     ValueError, "XformLinear.matrix.element[1]: expected 2 elements, not 1"),
    (lambda: zelarmt.XformPoly.from_dict(dict(zelarmt.XformPoly(count=2).to_dict(), count=3)), ValueError,
     "XformPoly.numberList: expected 3 elements, not 2"),
    (lambda: zelarmt.XformDeform.from_dict(dict(zelarmt.XformDeform().to_dict(), count=10 ** 9)), ValueError,
     "XformDeform.vectorList1: expected 1000000000 elements, not 0"),
]


@pytest.mark.parametrize("action, error, words", REFUSED, ids=[case[2] for case in REFUSED])
def test_wrong_arguments_are_refused_naming_the_member(action, error, words):
    with pytest.raises(error) as raised:
        action()
    assert words in str(raised.value)


def double_form(pattern):
    """A double of any 64-bit pattern in the form of to_dict: a float, inf, -inf or nan:0x<bits>."""
    number = struct.unpack("<d", struct.pack("<Q", pattern))[0]
    if math.isnan(number):
        return f"nan:0x{pattern:016x}"
    return {math.inf: "inf", -math.inf: "-inf"}.get(number, number)


@hypothesis.strategies.composite
def any_value(draw, value_type):
    """A value of `value_type` with every double of any bit pattern, every integer and flag of any 32 bits."""
    counted = "count" in value_type.members
    template = value_type(count=draw(st.integers(0, 3))) if counted else value_type()
    int32 = st.integers(-2 ** 31, 2 ** 31 - 1)

    return value_type.from_dict(replace_leaves(template.to_dict(),
                                               lambda: draw(st.one_of(st.booleans(), int32)),
                                               lambda: draw(int32),
                                               lambda: double_form(draw(st.integers(0, 2 ** 64 - 1)))))


st = hypothesis.strategies


@pytest.mark.parametrize("value_type", zelarmt.TYPES, ids=lambda t: t.__name__)
@hypothesis.settings(max_examples=25, deadline=None, database=None)
@hypothesis.given(data=st.data())
def test_every_value_pickles_copies_and_evals_its_repr_bit_for_bit(value_type, data):
    value = data.draw(any_value(value_type))
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        back = pickle.loads(pickle.dumps(value, protocol=protocol))
        assert type(back) is value_type and back == value, protocol
        assert zelarmt.to_bytes([back]) == zelarmt.to_bytes([value])
    assert copy.copy(value) == value and copy.deepcopy(value) == value
    again = eval(repr(value), vars(zelarmt))
    assert type(again) is value_type and again == value, repr(value)
