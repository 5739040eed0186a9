"""Archives: reading from paths and bytes, objects of several records or of bare bytes, the writer, damage."""
import contextlib
import io
import os
import pathlib
import re
import socket
import subprocess
import threading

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


class Endless(io.RawIOBase):
    """A stream that never ends: `data` in pieces of `piece` bytes from a generator, then zeros for ever; or, with
    `fail_at`, raising Broken once that many bytes are served."""

    def __init__(self, data, piece=1000, fail_at=None):
        self.served, self.fail_at = 0, fail_at
        self.pieces = (data[i:i + piece] for i in range(0, len(data), piece))
        self.tail = b""

    def readable(self):
        return True

    def readinto(self, buffer):
        if self.fail_at is not None and self.served >= self.fail_at:
            raise Broken(f"after {self.served} bytes")
        if not self.tail:
            self.tail = next(self.pieces, bytes(4096))
        count = min(len(buffer), len(self.tail))
        buffer[:count], self.tail = self.tail[:count], self.tail[count:]
        self.served += count
        return count


class Broken(Exception):
    pass


STREAMS = ["pipe", "buffered pipe after a read", "socket makefile", "endless raw"]


def stream_of(kind, data):
    """A file-like object, not seekable, that gives `data`: read through its own read(), front to back."""
    if kind == "endless raw":
        return Endless(data)
    if kind == "socket makefile":
        ours, theirs = socket.socketpair()
        threading.Thread(target=lambda: (theirs.sendall(data), theirs.close()), daemon=True).start()
        with ours:
            return ours.makefile("rb")
    head = b"head" if kind == "buffered pipe after a read" else b""
    reader, writer = os.pipe()
    threading.Thread(target=lambda: (os.write(writer, head + data), os.close(writer)), daemon=True).start()
    source = os.fdopen(reader, "rb", buffering=0 if kind == "pipe" else io.DEFAULT_BUFFER_SIZE)
    assert source.read(len(head)) == head  # a buffered object has read ahead past it
    return source


@pytest.mark.parametrize("kind", ["str", "pathlib", "bytes", "bytearray", "memoryview", "BytesIO", "open file"] +
                         STREAMS)
def test_sources_and_the_archive_as_a_sequence(kind, sample):
    data = sample.read_bytes()
    if kind in STREAMS:  # not seekable: read through its read(), by the stream load, front to back
        source = stream_of(kind, data)
    else:
        source = {"str": str(sample), "pathlib": pathlib.Path(sample), "bytes": data, "bytearray": bytearray(data),
                  "memoryview": memoryview(data), "BytesIO": io.BytesIO(data)}.get(kind) or sample.open("rb")
    with source if hasattr(source, "close") else contextlib.nullcontext(), zelarmt.open(source) as archive:
        count = len(zelarmt.TYPES)  # the sample holds one object per type
        assert len(archive) == count
        assert archive[0] == [zelarmt.Radian(0.7853981633974483)]
        if kind in STREAMS:
            assert type(archive[3][0]) is zelarmt.TYPES[3]  # forward over two, skipped
            assert [type(records[0]) for records in archive[4:]] == list(zelarmt.TYPES[4:])
            with pytest.raises(ValueError, match="a stream is read once"):
                archive[0]
            if kind == "endless raw":  # bounded: never read to its end, nor far past the archive
                assert source.served < len(data) + (1 << 20) + 4096
        else:
            everything = list(archive)
            assert list(archive) == everything and len(everything) == count  # each iteration from the first
            assert archive[-1] == everything[-1] and archive[3] == everything[3] and archive[1] == everything[1]
            assert archive[2:5] == everything[2:5] and archive[::3] == everything[::3] and archive[-2:] == everything[-2:]
            for outside in (count, -count - 1):
                with pytest.raises(IndexError):
                    archive[outside]
    assert archive.closed
    with pytest.raises(ValueError, match="closed"):
        archive[0]


def test_an_exception_of_read_comes_out_as_itself_at_every_later_take_too(sample):
    data = sample.read_bytes()  # fourteen small objects: 200 bytes in is an early one
    with pytest.raises(Broken, match="after 0 bytes"):
        zelarmt.open(Endless(data, fail_at=0))
    with zelarmt.open(Endless(data, piece=50, fail_at=200)) as archive:
        with pytest.raises(Broken):
            list(archive)
        with pytest.raises(Broken):
            archive[len(archive) - 1]
    with pytest.raises(Broken):
        zelarmt.read_array(Endless(data, piece=50, fail_at=200), zelarmt.Vect, start=5, skip_other=True)
    # The stream that never ends, past an archive: the objects, then nothing more is read.
    endless = Endless(zelarmt.to_bytes([zelarmt.Vect(1, 2), zelarmt.Vect(3, 4)]))
    assert zelarmt.read_array(endless, zelarmt.Vect, start=1).tolist() == [(3.0, 4.0)]
    assert endless.served < (1 << 20) + 4096


def test_objects_of_several_records_of_bytes_and_of_nothing():
    vector, angle = zelarmt.Vect(1.5, -2.0), zelarmt.Radian(0.25)
    objects = [[vector, angle, vector], [], b"\x01\x02\x03\x04\x05", angle]
    data = zelarmt.to_bytes(objects)
    back = zelarmt.load(data)
    assert back[:2] == [[vector, angle, vector], []]
    assert back[2] == b"\x01\x02\x03\x04\x05"  # too short for a preamble: bare bytes
    assert back[3] == [angle]
    assert zelarmt.to_bytes(back) == data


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


TOOL_FAULT = re.compile(r"^zelarmt: (?P<path>.*?): object (?P<object>\d+), byte (?P<offset>\d+): (?P<what>.*?)(?: \((?P<name>\w+)\))?$")


def test_python_and_the_tool_give_one_verdict_on_damaged_and_bare_objects(sample, dump_json, tool, tmp_path):
    """Every record of the sample, cut, with bytes flipped, followed by stray bytes or stripped of its preamble, in an
    archive whose checksums are right (after a sound object): where `zelarmt check` finds a fault, zelarmt.load
    raises zelarmt.Error with the same object, byte and code; where the tool counts an object of bare fields, Python
    gives its bytes; where it finds the object sound, Python gives values that save again."""
    data = sample.read_bytes()
    records = [data[line["offset"]:line["offset"] + line["length"]] for line in dump_json(sample)]
    cases = []
    for record in records:
        cases += [record[:cut] for cut in (0, 4, 11, 12, 13, len(record) // 2, len(record) - 1)]
        cases += [flipped(record, index) for index in sorted({0, 4, 5, 7, 8, 11, 12, 13, 16, 49, 57, 61, len(record) - 1})
                  if index < len(record)]
        cases += [record[:4] + b"\xff\xff\xff\x7f" + record[8:], record[:8] + b"\0\0\0\0" + record[12:],
                  record + b"\xaa\xbb", record + record[:12], record[12:], record + b"\x96\0\0\0" + record[4:]]
    paths = []
    for index, case in enumerate(cases):
        path = tmp_path / f"case{index}.zar"
        path.write_bytes(zelarmt.to_bytes([zelarmt.Vect(1, 2), case]))
        paths.append(path)
    checked = subprocess.run([tool, "check", *map(str, paths)], capture_output=True, text=True)
    verdicts = {}
    for line in checked.stdout.splitlines():
        path, _, rest = line.partition(": sound: ")
        verdicts[path] = ("bare" if "bare fields" in rest else "sound", None)
    for line in checked.stderr.splitlines():
        fault = TOOL_FAULT.match(line)
        assert fault, line
        verdicts[fault["path"]] = ("damaged", fault)
    outcomes = {"sound": 0, "bare": 0, "damaged": 0}
    for path, case in zip(paths, cases):
        kind, fault = verdicts[str(path)]
        outcomes[kind] += 1
        if kind == "damaged":
            with pytest.raises(zelarmt.Error) as raised:
                zelarmt.load(path)
            error = raised.value
            assert (error.filename, error.object, error.offset) == (str(path), int(fault["object"]), int(fault["offset"]))
            assert str(error).startswith(f"{path}: object {fault['object']}, byte {fault['offset']}: ")
            if fault["name"]:
                assert error.name == fault["name"]
        else:
            [first, back] = zelarmt.load(path)
            assert first == [zelarmt.Vect(1, 2)]
            assert isinstance(back, bytes) == (kind == "bare")
            if kind == "bare":
                assert back == case
            else:
                zelarmt.to_bytes([back])  # what was loaded can be saved
    assert all(outcomes.values()), outcomes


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
    (lambda w: zelarmt.open(12), TypeError, "open: expected a path (str or os.PathLike), a bytes-like object or a binary file-like object, not int"),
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
