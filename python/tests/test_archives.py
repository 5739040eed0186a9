"""Archives: reading from paths and bytes, objects of several records or of bare bytes, the writer, damage."""
import os
import pathlib

import pytest

import zelarmt

CODES = {name: code for code in range(-130, 0) if (name := zelarmt.result_name(code))}


def test_the_sample_is_read_and_rebuilt_byte_for_byte(sample, tmp_path):
    data = sample.read_bytes()
    objects = zelarmt.load(sample)
    assert [type(records[0]) for records in objects] == list(zelarmt.TYPES)
    assert zelarmt.to_bytes(objects) == data
    with zelarmt.Writer(tmp_path / "again.zar") as writer:
        for records in objects:
            writer.write_object(records)
    assert (tmp_path / "again.zar").read_bytes() == data


@pytest.mark.parametrize("kind", ["str", "pathlib", "bytes", "bytearray", "memoryview"])
def test_sources(kind, sample):
    source = {"str": str(sample), "pathlib": pathlib.Path(sample), "bytes": sample.read_bytes(),
              "bytearray": bytearray(sample.read_bytes()), "memoryview": memoryview(sample.read_bytes())}[kind]
    with zelarmt.open(source) as archive:
        count = len(zelarmt.TYPES)  # the sample holds one object per type
        assert len(archive) == count
        first = next(archive)
        assert first == [zelarmt.Radian(0.7853981633974483)]
        assert len(list(archive)) == count - 1 and len(archive) == count
    with pytest.raises(ValueError, match="closed"):
        next(archive)


def test_objects_of_several_records_of_bytes_and_of_nothing():
    vector, angle = zelarmt.Vect(1.5, -2.0), zelarmt.Radian(0.25)
    objects = [[vector, angle, vector], [], b"\x01\x02\x03\x04\x05", [angle, b"\xaa\xbb"], angle]
    data = zelarmt.to_bytes(objects)
    back = zelarmt.load(data)
    assert back[:2] == [[vector, angle, vector], []]
    assert back[2] == b"\x01\x02\x03\x04\x05"  # too short for a preamble: bare bytes
    assert isinstance(back[3], bytes) and back[3].endswith(b"\xaa\xbb")  # a record, then bytes that are none
    assert back[4] == [angle]
    assert zelarmt.to_bytes(back) == data


def test_fields_without_preambles_come_out_as_bytes():
    # Build an object of bare fields: a record's bytes without their 12-byte preamble.
    with_preamble = zelarmt.load(zelarmt.to_bytes([[zelarmt.Vect(1.5, -2.0), b"\x00" * 3]]))[0]
    assert isinstance(with_preamble, bytes) and len(with_preamble) == 28 + 3
    bare = with_preamble[12:28]
    assert zelarmt.load(zelarmt.to_bytes([bare])) == [bare]
    unknown_tag = b"\x96\x00\x00\x00" + with_preamble[4:28]  # tag 150
    assert zelarmt.load(zelarmt.to_bytes([unknown_tag])) == [unknown_tag]


def flipped(data, index):
    changed = bytearray(data)
    changed[index] ^= 0x40
    return bytes(changed)


@pytest.mark.parametrize("damage, code", [
    (lambda data: data[:-1], "carcaResultTruncated"),
    (lambda data: data[:30], "carcaResultTruncated"),
    (lambda data: flipped(data, 60), "carcaResultChecksumMismatch"),
    (lambda data: data + b"\0", "carcaResultTrailingBytes"),
    (lambda data: b"", "carcaResultTruncated"),
    (lambda data: flipped(data, 0), "carcaResultNotAnArchive"),
], ids=["cut by one", "cut in the first object", "flipped payload", "trailing byte", "empty", "bad magic"])
def test_damaged_and_truncated_archives_raise_the_librarys_code(damage, code, sample, tmp_path):
    data = damage(sample.read_bytes())
    path = tmp_path / "damaged.zar"
    path.write_bytes(data)
    for source in (data, path):
        with pytest.raises(zelarmt.Error) as raised:
            zelarmt.load(source)
        error = raised.value
        assert (error.code, error.name) == (CODES[code], code)
        assert error.text == zelarmt.result_text(error.code) and error.text in str(error)
    with pytest.raises(zelarmt.Error) as raised:
        zelarmt.open(tmp_path / "missing.zar")
    assert raised.value.name == "carcaResultIo"


def test_damaged_records_inside_sound_archives_never_crash(sample, dump_json):
    """Every record of the sample, cut and with bytes flipped, in an archive whose checksums are right: the library
    checks each, and the object comes out as values or as its bytes, or zelarmt.Error is raised."""
    data = sample.read_bytes()
    records = [data[line["offset"]:line["offset"] + line["length"]] for line in dump_json(sample)]
    outcomes = {"values": 0, "bytes": 0}
    for record in records:
        cases = [record[:cut] for cut in (0, 4, 11, 12, 13, len(record) // 2, len(record) - 1)]
        cases += [flipped(record, index) for index in sorted({0, 4, 5, 7, 8, 11, 12, 13, 16, 49, 57, 61, len(record) - 1})
                  if index < len(record)]
        cases += [record[:4] + b"\xff\xff\xff\x7f" + record[8:], record[:8] + b"\0\0\0\0" + record[12:]]
        for case in cases:
            [back] = zelarmt.load(zelarmt.to_bytes([case]))
            outcomes["bytes" if isinstance(back, bytes) else "values"] += 1
            if isinstance(back, bytes):
                assert back == case
            else:
                zelarmt.to_bytes([back])  # what was loaded can be saved
    assert outcomes["bytes"] > 0 and outcomes["values"] > 0


def test_writer_commits_on_a_normal_exit_and_leaves_the_target_untouched_otherwise(tmp_path):
    target = tmp_path / "out.zar"
    target.write_bytes(b"old contents")
    with pytest.raises(RuntimeError):
        with zelarmt.Writer(target) as writer:
            writer.write(zelarmt.Vect(1, 2))
            raise RuntimeError("stop")
    assert target.read_bytes() == b"old contents"
    assert writer.closed
    with pytest.raises(ValueError, match="write: the writer is closed"):
        writer.write(zelarmt.Vect(1, 2))

    new = tmp_path / "new.zar"
    with pytest.raises(KeyError):
        with zelarmt.Writer(os.fspath(new)) as writer:
            raise KeyError
    assert not new.exists() and os.listdir(tmp_path) == ["out.zar"]

    with zelarmt.Writer(target) as writer:
        writer.write(zelarmt.Vect(1, 2))
        writer.write_object([zelarmt.Radian(3), zelarmt.Vect1(4)])
        assert len(writer) == 2
    assert zelarmt.load(target) == [[zelarmt.Vect(1, 2)], [zelarmt.Radian(3), zelarmt.Vect1(4)]]

    unfinished = zelarmt.Writer(new)
    unfinished.write(zelarmt.Vect())
    del unfinished  # never committed: nothing reaches the path
    assert not new.exists()


@pytest.mark.parametrize("action, error, words", [
    (lambda w: w.write(3), TypeError, "write: expected a zelarmt value (Vect, Matrix, ...), not int"),
    (lambda w: w.write(b"raw"), TypeError, "write: expected a zelarmt value"),
    (lambda w: w.write_object(zelarmt.Vect()), TypeError, "not one value (use write)"),
    (lambda w: w.write_object([zelarmt.Vect(), "text"]), TypeError, "write_object: object 0, item 1: expected a zelarmt value (Vect, Matrix, ...) or bytes, not str"),
    (lambda w: zelarmt.to_bytes([[zelarmt.Vect()], 5]), TypeError, "to_bytes: object 1: expected a zelarmt value (Vect, Matrix, ...) or bytes, not int"),
    (lambda w: zelarmt.to_bytes(zelarmt.Vect()), TypeError, "to_bytes: expected an iterable of objects, not Vect"),
    (lambda w: zelarmt.open(12), TypeError, "open: expected a path (str or os.PathLike) or a bytes-like object, not int"),
    (lambda w: zelarmt.Writer(b"x"), TypeError, "Writer: expected a path"),
    (lambda w: zelarmt.open("a\0b"), ValueError, "NUL"),
], ids=["int", "bytes", "one value", "str item", "int object", "not iterable", "open int", "writer bytes", "NUL"])
def test_writer_and_to_bytes_refuse_what_is_not_a_value(action, error, words, tmp_path):
    with zelarmt.Writer(tmp_path / "x.zar") as writer:
        with pytest.raises(error) as raised:
            action(writer)
        assert words in str(raised.value)


def test_writer_to_a_folder_raises_the_librarys_code(tmp_path):
    with pytest.raises(zelarmt.Error) as raised:
        zelarmt.Writer(tmp_path)
    assert raised.value.name == "carcaResultNotRegularFile"
