"""What no Python program can do to the package: read a half-made instance, race a writer across threads, lose
errors' context; and what a dropped writer and a failed file operation tell."""
import errno
import gc
import io
import os
import pickle
import subprocess
import threading
import warnings

import pytest

import zelarmt

# Every method of a class made by __new__ alone, with arguments that would be right for a made one.
CALLS = {
    "value": [repr, lambda v: v.to_dict(), lambda v: v == v, lambda v: v.__reduce__(), lambda v: zelarmt.to_bytes([v]),
              lambda v: [getattr(v, member) for member in type(v).members]],
    "Archive": [len, lambda a: a[0], lambda a: list(a), lambda a: a.close(), lambda a: a.__enter__()],
    "Writer": [len, lambda w: w.write(zelarmt.Vect()), lambda w: w.write_object([]), lambda w: w.commit(),
               lambda w: w.discard(), lambda w: w.closed],
}


@pytest.mark.parametrize("cls", list(zelarmt.TYPES) + [zelarmt.Archive, zelarmt.Writer], ids=lambda c: c.__name__)
def test_an_instance_made_without_init_is_refused_by_every_method(cls):
    half = cls.__new__(cls)
    for call in CALLS.get(cls.__name__, CALLS["value"]):
        with pytest.raises(TypeError, match="made by __new__ without __init__"):
            call(half)
    if cls in zelarmt.TYPES:  # the same through the pickle opcodes that call __new__ alone
        made = pickle.loads(b"\x80\x02czelarmt\n" + cls.__name__.encode() + b"\n)\x81.")
        with pytest.raises(TypeError, match="made by __new__ without __init__"):
            repr(made)


def test_failed_file_operations_are_oserrors_naming_the_file(tmp_path):
    missing = tmp_path / "missing.zar"
    cases = [
        (lambda: zelarmt.open(missing), FileNotFoundError, errno.ENOENT, missing),
        (lambda: zelarmt.load(str(missing)), FileNotFoundError, errno.ENOENT, missing),
        (lambda: zelarmt.read_array(missing, zelarmt.Vect), FileNotFoundError, errno.ENOENT, missing),
        (lambda: zelarmt.Writer(tmp_path / "no" / "x.zar"), FileNotFoundError, errno.ENOENT, tmp_path / "no" / "x.zar"),
    ]
    for action, cls, number, path in cases:
        with pytest.raises(cls) as raised:
            action()
        error = raised.value
        assert isinstance(error, zelarmt.Error) and isinstance(error, OSError)
        assert (error.errno, error.filename, error.name) == (number, str(path), "carcaResultIo")
        assert str(error) == f"[Errno {number}] {os.strerror(number)}: '{path}'"
    with pytest.raises(zelarmt.Error) as raised:
        zelarmt.Writer(tmp_path)  # a folder: refused before anything is written, not a failure of the system
    assert (raised.value.name, raised.value.filename) == ("carcaResultNotRegularFile", str(tmp_path))
    assert not isinstance(raised.value, OSError) and str(raised.value).startswith(f"{tmp_path}: ")


def test_a_damaged_file_names_the_object_and_byte(sample, tool, tmp_path):
    data = bytearray(sample.read_bytes())
    data[200] ^= 0x40
    path = tmp_path / "d.zar"
    path.write_bytes(bytes(data))
    checked = subprocess.run([tool, "check", str(path)], capture_output=True, text=True)
    for source, filename in ((path, str(path)), (bytes(data), None), (io.BytesIO(bytes(data)), None)):
        with pytest.raises(zelarmt.Error) as raised:
            zelarmt.load(source)
        error = raised.value
        assert (error.name, error.filename) == ("carcaResultChecksumMismatch", filename)
        place = f"object {error.object}, byte {error.offset}"
        assert f"{path}: {place}: " in checked.stderr  # where the tool finds it
        assert str(error) == (f"{filename}: " if filename else "") + f"{place}: {error.text} ({error.name})"


def test_a_writer_to_a_file_like_object_and_one_dropped_uncommitted(tmp_path):
    out = io.BytesIO()
    with zelarmt.Writer(out) as writer:
        writer.write(zelarmt.Vect(1, 2))
        writer.write_object([zelarmt.Radian(3), b"\x01"])
    assert out.getvalue() == zelarmt.to_bytes([zelarmt.Vect(1, 2), [zelarmt.Radian(3), b"\x01"]])
    dropped = zelarmt.Writer(tmp_path / "never.zar")
    dropped.write(zelarmt.Vect())
    with pytest.warns(ResourceWarning, match="dropped without commit"):
        del dropped
        gc.collect()
    assert not (tmp_path / "never.zar").exists()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        zelarmt.Writer(tmp_path / "discarded.zar").discard()  # closed on purpose: no warning
        gc.collect()


def test_a_writer_and_an_archive_used_from_several_threads(tmp_path, sample):
    """A commit runs without the interpreter's lock; a discard or a write from another thread meanwhile must be
    refused (RuntimeError), never free the save under the commit."""
    for round in range(20):
        path = tmp_path / f"t{round}.zar"
        writer = zelarmt.Writer(path)
        for _ in range(200):
            writer.write(zelarmt.Vect(1, 2))
        go = threading.Event()

        def meddle():
            go.wait()  # returns once the main thread lets go of the interpreter's lock: inside the commit
            while not writer.closed:
                try:
                    writer.discard()
                except RuntimeError as error:
                    assert "in use by another thread" in str(error)
        other = threading.Thread(target=meddle)
        other.start()
        go.set()
        try:
            writer.commit()
        except ValueError:
            pass  # the discard came first
        other.join()
        assert writer.closed
        assert not path.exists() or len(zelarmt.open(path)) == 200
    with zelarmt.open(sample) as archive:
        results = []
        threads = [threading.Thread(target=lambda: results.append(len(list(_safe(archive))))) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert len(results) == 4


def _safe(archive):
    """The objects of the archive, or as many as this thread got before another's call was refused."""
    for index in range(len(archive)):
        try:
            yield archive[index]
        except RuntimeError as error:
            assert "in use by another thread" in str(error)
            return


def test_want_of_memory_in_the_library_is_a_memory_error():
    """A deformable transform of 2^20 points: 88 MB of lists, then a matrix of 8 TiB that cannot be had."""
    with pytest.raises(MemoryError) as raised:
        zelarmt.XformDeform(count=2 ** 20)
    error = raised.value
    assert isinstance(error, zelarmt.OutOfMemory) and isinstance(error, zelarmt.Error)
    assert error.name == "cnlxfResultOutOfMemory" and str(error) == f"{error.text} ({error.name})"
