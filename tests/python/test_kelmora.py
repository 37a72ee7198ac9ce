# SPDX-License-Identifier: MIT
# The Python module: the bytes of kelmora-convert by file and in memory, paths and options checked
# as Python's own functions check them, errors that are OSErrors with the converter's codes, and
# conversions that run at once on two threads.
import ast
import errno
import inspect
import json
import os
import pathlib
import pickle
import pydoc
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import pytest
from PIL import Image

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


def test_the_options_are_keyword_parameters_with_their_defaults():
    defaults = {name: option.default for name, option in kelmora._OPTIONS.items()}
    file_only = {"no_clobber"}
    for function, positional, names in [
            (kelmora.convert, ["source", "target"], list(defaults)),
            (kelmora.convert_bytes, ["data"],
             [name for name in defaults if name not in file_only])]:
        parameters = inspect.signature(function).parameters.values()
        assert [p.name for p in parameters if p.kind == p.POSITIONAL_OR_KEYWORD] == positional
        keywords = [p for p in parameters if p.kind != p.POSITIONAL_OR_KEYWORD]
        assert [(p.name, p.kind, p.default) for p in keywords] == [
            (name, inspect.Parameter.KEYWORD_ONLY, defaults[name]) for name in names]
        shown = pydoc.render_doc(function)
        for name in names:
            assert f"{name}={defaults[name]!r}" in shown
            assert re.search(rf"^    {name}: \S", inspect.getdoc(function), re.MULTILINE), name
    # The stub gives the same parameters with the same defaults.
    with open(os.path.join(os.path.dirname(kelmora.__file__), "__init__.pyi")) as stub:
        tree = ast.parse(stub.read())
    stubbed = {node.name: node.args for node in tree.body if isinstance(node, ast.FunctionDef)}
    for function in [kelmora.convert, kelmora.convert_bytes]:
        arguments = stubbed[function.__name__]
        parameters = inspect.signature(function).parameters.values()
        assert [a.arg for a in arguments.args] == [
            p.name for p in parameters if p.kind == p.POSITIONAL_OR_KEYWORD]
        assert [(a.arg, ast.literal_eval(d)) for a, d in
                zip(arguments.kwonlyargs, arguments.kw_defaults)] == [
            (p.name, p.default) for p in parameters if p.kind == p.KEYWORD_ONLY]


class Index:
    """An integer of another type, as numpy's are: it has __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize("options,arguments", [
    ({"quality": 1, "smoothing": 100}, ["-q", "1", "--smooth=100"]),
    ({"quality": Index(100)}, ["-q", "100"]),
    ({"background": 0x204080}, ["--background=#204080"]),
    ({"background": "white", "max_size": [20, 10]}, ["--background=white", "--max-size=20x10"]),
    ({"background": "#A0b0C0", "sample": "2x1"}, ["--background=#a0b0c0", "--sample=2x1"]),
])
def test_options_at_their_edges_give_the_command_lines_jpeg(pictures, options, arguments):
    with open(pictures["a.png"], "rb") as picture:
        data = picture.read()
    assert kelmora.convert_bytes(data, **options) == command_line(arguments, pictures["a.png"])


def option_table():
    """The command line's conversion options, as the C++ table gives them: each one's names,
    kind, range, choices, the defaults of its fields and its help."""
    done = subprocess.run([os.environ["KELMORA_OPTION_TABLE"]], capture_output=True, check=True)
    return json.loads(done.stdout)


# Options of Python's own: a damaged source is refused unless allowed, where the command line
# converts it unless --strict.
PYTHON_ONLY = {"allow_damaged"}


def test_the_options_take_the_values_and_defaults_of_the_command_lines_table():
    table = {row["keyword"]: row for row in option_table() if row["keyword"] is not None}
    assert set(kelmora._OPTIONS) == set(table) | PYTHON_ONLY
    with open(os.path.join(os.path.dirname(kelmora.__file__), "__init__.pyi")) as stub:
        tree = ast.parse(stub.read())
    stubbed = {argument.arg: argument.annotation for node in tree.body
               if isinstance(node, ast.FunctionDef) and node.name == "convert"
               for argument in node.args.kwonlyargs}
    for keyword, row in table.items():
        option = kelmora._OPTIONS[keyword]

        def check(value):
            return option.check(keyword, value)

        low, high, kind = row["lowest"], row["highest"], row["kind"]
        if kind in ("set", "clear"):
            # A flag's value is its field's.
            assert check(option.default) == bool(row["default"][0]), keyword
        elif kind == "number":
            assert check(option.default) == row["default"][0], keyword
            assert (check(low), check(high)) == (low, high), keyword
            for outside in (low - 1, high + 1):
                with pytest.raises(ValueError):
                    check(outside)
            assert f"{low} to {high}" in option.help, keyword
        elif kind == "choice":
            assert check(option.default) == tuple(row["default"]), keyword
            for choice in row["choices"]:
                assert check(choice["name"]) == tuple(choice["values"]), keyword
                assert choice["name"] in option.help, keyword
            with pytest.raises(ValueError):
                check("0x0")
            # The stub's Literal names the same choices.
            literal = stubbed[keyword].slice
            assert [ast.literal_eval(element) for element in literal.elts] == [
                choice["name"] for choice in row["choices"]], keyword
        elif kind == "colour":
            assert option.default is None and check(None) is None, keyword
            assert row["default"][0] == 0, keyword
            for choice in row["choices"]:
                assert check(choice["name"]) == choice["values"][0], keyword
                assert choice["name"] in option.help, keyword
            assert check("#a0B0c0") == 0xA0B0C0
        elif kind == "box":
            assert option.default is None and check(None) == tuple(row["default"]), keyword
            assert check((low, low)) == (low, low), keyword
            for outside in [(low - 1, low), (low, low - 1)]:
                with pytest.raises(ValueError):
                    check(outside)
        else:
            pytest.fail(f"{keyword}: a kind of option this test does not know: {kind}")


def test_each_keyword_converts_as_its_command_line_option(tmp_path):
    """The module's mapping of each keyword onto the library's fields, held to the command line:
    every value of the table's, at the ends of a range, into bytes alike."""
    source = tmp_path / "clear.png"
    picture = gradient(41, 23).convert("RGBA")
    picture.putalpha(Image.linear_gradient("L").resize((41, 23)))
    picture.save(source)
    data = source.read_bytes()
    taken = inspect.signature(kelmora.convert_bytes).parameters
    cases = []
    for row in option_table():
        keyword, flag = row["keyword"], "--" + row["name"]
        if keyword is None or keyword not in taken:
            continue
        kind = row["kind"]
        if kind == "set":
            cases.append(({keyword: True}, [flag]))
        elif kind == "clear":
            cases.append(({keyword: False}, [flag]))
        elif kind == "number":
            cases += [({keyword: value}, [f"{flag}={value}"])
                      for value in (row["lowest"], row["highest"])]
        elif kind in ("choice", "colour"):
            cases += [({keyword: choice["name"]}, [f"{flag}={choice['name']}"])
                      for choice in row["choices"]]
        elif kind == "box":
            width, height = max(row["lowest"], 20), max(row["lowest"], 10)
            cases.append(({keyword: (width, height)}, [f"{flag}={width}x{height}"]))
    assert len(cases) > len(kelmora._OPTIONS)
    for options, arguments in cases:
        assert kelmora.convert_bytes(data, **options) == command_line(arguments, str(source)), \
            arguments


@pytest.mark.parametrize("option,value,error,says", [
    ("quality", "75", TypeError, "from 1 to 100"),
    ("quality", 75.9, TypeError, "from 1 to 100"),
    ("quality", True, TypeError, "from 1 to 100"),
    ("quality", 2**40, ValueError, "from 1 to 100"),
    ("quality", 0, ValueError, "from 1 to 100"),
    ("quality", 101, ValueError, "from 1 to 100"),
    ("smoothing", False, TypeError, "from 0 to 100"),
    ("smoothing", -1, ValueError, "from 0 to 100"),
    ("smoothing", 101, ValueError, "from 0 to 100"),
    ("grayscale", 1, TypeError, "True or False"),
    ("optimize", None, TypeError, "True or False"),
    ("progressive", "yes", TypeError, "True or False"),
    ("keep_metadata", 0, TypeError, "True or False"),
    ("sample", "3x3", ValueError, "'2x2', '2x1' or '1x1'"),
    ("sample", (2, 2), TypeError, "'2x2', '2x1' or '1x1'"),
    ("max_size", 20, TypeError, "(width, height)"),
    ("max_size", (20,), ValueError, "(width, height)"),
    ("max_size", (20, 0), ValueError, "(width, height)"),
    ("max_size", (2**40, 20), ValueError, "(width, height)"),
    ("max_size", (20.0, 20), TypeError, "(width, height)"),
    ("max_size", (True, 20), TypeError, "(width, height)"),
    ("background", "red", ValueError, "'#rrggbb', 'white', 'black'"),
    ("background", "#12345g", ValueError, "'#rrggbb', 'white', 'black'"),
    ("background", "#-12345", ValueError, "'#rrggbb', 'white', 'black'"),
    ("background", 0x1000000, ValueError, "0 to 0xFFFFFF"),
    ("background", -1, ValueError, "0 to 0xFFFFFF"),
    ("background", True, TypeError, "0 to 0xFFFFFF"),
    ("background", 1.0, TypeError, "0 to 0xFFFFFF"),
])
def test_an_option_of_the_wrong_type_or_range_is_refused_before_converting(
        pictures, tmp_path, option, value, error, says):
    target = tmp_path / "out.jpg"
    for call in [lambda: kelmora.convert(pictures["a.png"], target, **{option: value}),
                 lambda: kelmora.convert_bytes(b"not a picture", **{option: value})]:
        with pytest.raises(error) as raised:
            call()
        assert not isinstance(raised.value, kelmora.ConversionError)
        assert type(raised.value) is error
        assert str(raised.value).startswith(f"{option} must be"), raised.value
        assert says in str(raised.value), raised.value
    assert not target.exists()


@pytest.mark.parametrize("call,says", [
    (lambda source, target: kelmora.convert(source, target, qualty=90),
     "convert() got an unexpected keyword argument 'qualty'"),
    (lambda source, target: kelmora.convert_bytes(b"", qualty=90),
     "convert_bytes() got an unexpected keyword argument 'qualty'"),
    (lambda source, target: kelmora.convert_bytes(b"", no_clobber=True),
     "convert_bytes() got an unexpected keyword argument 'no_clobber'"),
    (lambda source, target: kelmora.convert(source, target, 90),
     "convert() takes 2 positional arguments but 3 were given"),
    (lambda source, target: kelmora.convert_bytes("text"),
     "convert_bytes() needs a bytes-like object, not str"),
], ids=["misspelt", "misspelt for bytes", "a file's option for bytes", "positional", "str"])
def test_a_misspelt_or_positional_option_names_the_public_function(pictures, tmp_path, call,
                                                                    says):
    target = tmp_path / "out.jpg"
    with pytest.raises(TypeError) as raised:
        call(pictures["a.png"], target)
    assert str(raised.value) == says
    assert not target.exists()


FAILURES = ["missing source", "not a picture", "target in a missing folder",
            "bytes target in a missing folder", "kept target", "empty source path",
            "bytes not a picture", "no bytes"]


def failure_cases(pictures, tmp_path):
    """(call, code, errno, builtin, filename, str) of failures the library reports; builtin
    None for a ConversionError that is no other, OSError where the detail may make it one."""
    words = tmp_path / "words.txt"
    words.write_text("not a picture")
    kept = tmp_path / "kept.jpg"
    kept.write_bytes(b"old")
    absent = str(tmp_path / "absent.bmp")
    folderless = str(tmp_path / "none" / "x.jpg")
    bmp = pictures["a.bmp"]
    return dict(zip(FAILURES, [
        (lambda: kelmora.convert(absent, tmp_path / "x.jpg"), kelmora.SOURCE_MISSING,
         errno.ENOENT, FileNotFoundError, absent,
         f"{absent}: cannot be opened: No such file or directory"),
        (lambda: kelmora.convert(words, tmp_path / "x.jpg"), kelmora.SOURCE_UNREADABLE, 0,
         OSError, str(words), f"{words}: no reader knows this format"),
        (lambda: kelmora.convert(bmp, folderless), kelmora.TARGET_NOT_WRITTEN, errno.ENOENT,
         FileNotFoundError, folderless, f"{folderless}: cannot make a new file in its folder: "
         "No such file or directory"),
        (lambda: kelmora.convert(bmp, os.fsencode(folderless)), kelmora.TARGET_NOT_WRITTEN,
         errno.ENOENT, FileNotFoundError, os.fsencode(folderless), f"{folderless}: cannot"),
        (lambda: kelmora.convert(bmp, kept, no_clobber=True), kelmora.TARGET_NOT_WRITTEN, 0,
         None, str(kept), f"{kept}: already exists"),
        (lambda: kelmora.convert("", tmp_path / "x.jpg"), kelmora.INVALID_ARGUMENTS, 0,
         ValueError, None, "a source and a target are needed"),
        (lambda: kelmora.convert_bytes(b"not a picture"), kelmora.SOURCE_UNREADABLE, 0, OSError,
         None, "no reader knows this format"),
        (lambda: kelmora.convert_bytes(b""), kelmora.SOURCE_UNREADABLE, 0, OSError, None,
         "empty"),
    ], strict=True))


@pytest.mark.parametrize("case", FAILURES)
def test_failures_are_os_errors_with_the_converters_code_and_the_file_that_failed(
        pictures, tmp_path, case):
    call, code, error, builtin, filename, text = failure_cases(pictures, tmp_path)[case]
    with pytest.raises(OSError) as raised:
        call()
    failure = raised.value
    assert isinstance(failure, kelmora.ConversionError), failure
    assert (failure.code, failure.errno, failure.filename) == (code, error, filename), failure
    assert failure.reason and failure.detail in range(6)
    assert failure.strerror == (os.strerror(error) if error else failure.reason)
    assert str(failure).startswith(text), failure
    assert str(failure).endswith(f": {os.strerror(error)}" if error else failure.reason)
    if builtin is not None:
        assert isinstance(failure, builtin), failure
    else:
        assert type(failure) is kelmora.ConversionError, failure
    # It crosses processes (from a Dask worker) whole, as the same class.
    again = pickle.loads(pickle.dumps(failure))
    assert type(again) is type(failure)
    assert ((again.code, again.reason, again.errno, again.strerror, again.filename, again.detail,
             again.source, str(again), again.args) ==
            (failure.code, failure.reason, failure.errno, failure.strerror, failure.filename,
             failure.detail, failure.source, str(failure), failure.args))
    assert (tmp_path / "kept.jpg").read_bytes() == b"old"
    assert not (tmp_path / "x.jpg").exists()


# Root opens any file: the refusals are tried by a child that runs as nobody.
REFUSED = """
import json, pickle, sys, kelmora
try:
    kelmora.convert(sys.argv[1], sys.argv[2])
except OSError as failure:
    again = pickle.loads(pickle.dumps(failure))
    print(json.dumps([isinstance(again, PermissionError),
                      isinstance(again, kelmora.ConversionError), again.code, again.errno,
                      again.filename, str(again)]))
"""


@pytest.mark.parametrize("refused", ["source", "target"])
def test_a_refused_path_is_a_permission_error(pictures, refused):
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)
        source = os.path.join(folder, "a.png")
        shutil.copy(pictures["a.png"], source)
        target = os.path.join(folder, "shut", "x.jpg")
        os.mkdir(os.path.dirname(target), 0o755)
        os.chmod(source if refused == "source" else os.path.dirname(target), 0)
        child = {"user": 65534, "group": 65534, "extra_groups": []} if os.geteuid() == 0 else {}
        done = subprocess.run([sys.executable, "-c", REFUSED, source, target],
                              capture_output=True, text=True, check=True, **child)
    code, filename = ((kelmora.SOURCE_UNREADABLE, source) if refused == "source"
                      else (kelmora.TARGET_NOT_WRITTEN, target))
    *shape, text = json.loads(done.stdout)
    assert shape == [True, True, code, errno.EACCES, filename]
    assert text.startswith(f"{filename}: ") and text.endswith(": Permission denied"), text


@pytest.mark.parametrize("code,error,detail,builtins", [
    (kelmora.SOURCE_MISSING, errno.ENOENT, 0, {FileNotFoundError}),
    (kelmora.SOURCE_MISSING, errno.ENOTDIR, 0, {FileNotFoundError}),
    (kelmora.SOURCE_UNREADABLE, errno.EACCES, 0, {PermissionError}),
    (kelmora.TARGET_NOT_WRITTEN, errno.EPERM, 0, {PermissionError}),
    (kelmora.TARGET_NOT_WRITTEN, errno.ENOENT, 0, {FileNotFoundError}),
    (kelmora.TARGET_NOT_WRITTEN, errno.ENOSPC, 0, set()),
    (kelmora.SOURCE_UNREADABLE, 0, kelmora.DETAIL_UNKNOWN_FORMAT, {ValueError}),
    (kelmora.SOURCE_UNREADABLE, 0, kelmora.DETAIL_UNSUPPORTED_KIND, set()),
    (kelmora.SOURCE_UNREADABLE, 0, kelmora.DETAIL_OVER_CAPS, set()),
    (kelmora.INVALID_ARGUMENTS, 0, 0, {ValueError}),
])
def test_each_failure_is_also_the_builtin_error_it_is(code, error, detail, builtins):
    failure = kelmora._failure(code, "why", error, detail, "s.png", "t.jpg")
    others = {FileNotFoundError, PermissionError, ValueError} - builtins
    assert isinstance(failure, kelmora.ConversionError) and isinstance(failure, OSError)
    assert all(isinstance(failure, builtin) for builtin in builtins), type(failure)
    assert not any(isinstance(failure, other) for other in others), type(failure)
    assert failure.detail == detail
    assert failure.filename == ("t.jpg" if code == kelmora.TARGET_NOT_WRITTEN else
                                None if code == kelmora.INVALID_ARGUMENTS else "s.png")
    again = pickle.loads(pickle.dumps(failure))
    assert (type(again), again.detail, str(again)) == (type(failure), detail, str(failure))


# The library tells bytes no reader knows from other refusals by the result's detail.
def test_bytes_no_reader_knows_are_a_value_error(tmp_path):
    words = tmp_path / "words.txt"
    words.write_text("not a picture")
    for call in [lambda: kelmora.convert_bytes(b"not a picture"),
                 lambda: kelmora.convert(words, tmp_path / "x.jpg")]:
        with pytest.raises(ValueError) as raised:
            call()
        assert isinstance(raised.value, kelmora.ConversionError)
        assert raised.value.detail == kelmora.DETAIL_UNKNOWN_FORMAT


# A damaged source raises, as Pillow raises for a truncated file, and writes nothing; allowed, it
# converts as the command line converts it, and its reader's warnings come back.
def test_a_damaged_source_raises_unless_allowed(pictures, tmp_path):
    whole = pathlib.Path(pictures["a.jpg"]).read_bytes()
    cut = tmp_path / "cut.jpg"
    cut.write_bytes(whole[:len(whole) * 2 // 3])
    target = tmp_path / "x.jpg"
    for call in [lambda **allowed: kelmora.convert(cut, target, **allowed),
                 lambda **allowed: kelmora.convert_bytes(cut.read_bytes(), **allowed)]:
        with pytest.raises(kelmora.DamagedSourceError) as raised:
            call()
        assert isinstance(raised.value, OSError)
        assert (raised.value.code, raised.value.detail, raised.value.reason) == (
            kelmora.SOURCE_UNREADABLE, kelmora.DETAIL_DAMAGED, "Premature end of JPEG file")
        assert not target.exists()
        with pytest.warns(kelmora.DamagedSourceWarning, match="Premature end of JPEG file"):
            answer = call(allow_damaged=True)
        if isinstance(answer, bytes):
            assert answer == command_line([], cut)
        else:
            assert answer[0] == "Premature end of JPEG file"
            assert target.read_bytes() == command_line([], cut)
            target.unlink()
    # A sound source gives no warning.
    assert kelmora.convert(pictures["a.jpg"], target, allow_damaged=True) == []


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
