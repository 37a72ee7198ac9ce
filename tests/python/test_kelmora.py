# SPDX-License-Identifier: MIT
# The Python module: the bytes of kelmora-convert by file and in memory, errors with the
# converter's codes, and conversions that run at once on two threads.
import errno
import os
import pathlib
import pickle
import threading
import time

import pytest

import kelmora
from conftest import command_line, gradient

OPTION_SETS = [
    ({}, []),
    ({"quality": 90, "grayscale": True}, ["-q", "90", "--grayscale"]),
    ({"progressive": True, "sample": "1x1", "optimize": False},
     ["--progressive", "--sample=1x1", "--no-optimize"]),
    ({"max_size": (20, 20), "background": "#204080", "keep_metadata": False},
     ["--max-size=20x20", "--background=#204080", "--strip"]),
]


@pytest.mark.parametrize("options,arguments", OPTION_SETS)
def test_files_and_bytes_give_the_command_lines_jpeg(pictures, tmp_path, options, arguments):
    for name, source in pictures.items():
        expected = command_line(arguments, source)
        assert expected[:2] == b"\xff\xd8", name
        with open(source, "rb") as picture:
            assert kelmora.convert_bytes(picture.read(), **options) == expected, name
        target = tmp_path / "out.jpg"
        kelmora.convert(source, target, **options)
        assert target.read_bytes() == expected, name
    # Any contiguous bytes-like object will do.
    with open(pictures["a.png"], "rb") as picture:
        data = bytearray(picture.read())
    assert kelmora.convert_bytes(memoryview(data)) == command_line([], pictures["a.png"])


class AsPath:
    """An os.PathLike, as pathlib's are, that may also give bytes."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


PATH_KINDS = [str, os.fsencode, pathlib.Path, lambda path: AsPath(os.fsencode(path))]


@pytest.mark.parametrize("kind", PATH_KINDS, ids=["str", "bytes", "Path", "PathLike-bytes"])
def test_paths_of_every_kind(pictures, tmp_path, kind):
    target = tmp_path / "out.jpg"
    kelmora.convert(kind(pictures["a.png"]), kind(str(target)))
    assert target.read_bytes() == command_line([], pictures["a.png"])


@pytest.mark.parametrize("source,target,refused,error", [
    ("a.png", "x\0.jpg", "target", ValueError),
    ("a.png", b"x\0.jpg", "target", ValueError),
    ("a.png", AsPath("x\0.jpg"), "target", ValueError),
    ("a.png\0.txt", "x.jpg", "source", ValueError),
    ("a.png", 3.5, "target", TypeError),
    (None, "x.jpg", "source", TypeError),
])
def test_a_path_that_names_no_file_is_refused_before_converting(pictures, tmp_path, monkeypatch,
                                                                source, target, refused, error):
    monkeypatch.chdir(tmp_path)
    before = sorted(os.listdir(tmp_path))
    with pytest.raises(error) as raised:
        kelmora.convert(source, target)
    assert not isinstance(raised.value, kelmora.ConversionError)
    assert sorted(os.listdir(tmp_path)) == before
    # open() refuses the same path the same way.
    with pytest.raises(error):
        open(source if refused == "source" else target, "rb")


def test_failures_raise_with_the_converters_code(pictures, tmp_path):
    words = tmp_path / "words.txt"
    words.write_text("not a picture")
    kept = tmp_path / "kept.jpg"
    kept.write_bytes(b"old")
    cases = [
        (lambda: kelmora.convert(tmp_path / "absent.bmp", tmp_path / "x.jpg"),
         kelmora.SOURCE_MISSING, errno.ENOENT),
        (lambda: kelmora.convert(words, tmp_path / "x.jpg"), kelmora.SOURCE_UNREADABLE, 0),
        (lambda: kelmora.convert(pictures["a.bmp"], tmp_path / "none" / "x.jpg"),
         kelmora.TARGET_NOT_WRITTEN, errno.ENOENT),
        (lambda: kelmora.convert(pictures["a.bmp"], kept, no_clobber=True),
         kelmora.TARGET_NOT_WRITTEN, 0),
        (lambda: kelmora.convert(pictures["a.bmp"], tmp_path / "x.jpg", quality=0),
         kelmora.INVALID_ARGUMENTS, 0),
        (lambda: kelmora.convert_bytes(b"not a picture"), kelmora.SOURCE_UNREADABLE, 0),
        (lambda: kelmora.convert_bytes(b""), kelmora.SOURCE_UNREADABLE, 0),
    ]
    for call, code, error in cases:
        with pytest.raises(kelmora.ConversionError) as raised:
            call()
        assert (raised.value.code, raised.value.errno) == (code, error), raised.value
        assert raised.value.reason
        again = pickle.loads(pickle.dumps(raised.value))
        assert (again.code, again.reason, str(again)) == (code, raised.value.reason,
                                                          str(raised.value))
    assert kept.read_bytes() == b"old"
    assert not (tmp_path / "x.jpg").exists()
    with pytest.raises(ValueError):
        kelmora.convert_bytes(b"", sample="3x3")


def test_the_module_says_its_version_and_ships_its_types():
    assert kelmora.__version__ == os.environ["KELMORA_VERSION"]
    folder = os.path.dirname(kelmora.__file__)
    assert os.path.exists(os.path.join(folder, "__init__.pyi"))
    assert os.path.exists(os.path.join(folder, "py.typed"))


# The GIL is released while a picture converts: two threads take less wall time than the same
# two conversions one after the other. The ratio is printed, not held to a figure (the machine
# may have one core free or none); both results must be right. A GIF is decoded and encoded on
# the caller's thread alone, so the threads are all the parallelism there is.
def test_two_threads_convert_at_once(tmp_path):
    source = tmp_path / "large.gif"
    gradient(2000, 1500, seed=3).save(source, "GIF")
    data = source.read_bytes()
    expected = command_line([], str(source))
    kelmora.convert_bytes(data)  # the first conversion also pays for warming up
    rounds = 3

    start = time.perf_counter()
    one_after_the_other = [kelmora.convert_bytes(data) for _ in range(2 * rounds)]
    sequential = time.perf_counter() - start

    results = [[], []]

    def work(slot):
        results[slot] = [kelmora.convert_bytes(data) for _ in range(rounds)]

    threads = [threading.Thread(target=work, args=(slot,)) for slot in range(2)]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    parallel = time.perf_counter() - start

    assert one_after_the_other == [expected] * (2 * rounds)
    assert results == [[expected] * rounds] * 2
    print(f"two threads / one after the other: {parallel / sequential:.2f} "
          f"({parallel * 1000:.0f} ms / {sequential * 1000:.0f} ms, "
          f"{kelmora.available_cores()} cores)")
