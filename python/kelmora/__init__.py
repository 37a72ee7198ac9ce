# SPDX-License-Identifier: MIT
"""Pictures to JPEG, as kelmora-convert converts them, from Python.

Conversions release the GIL, so threads (a thread pool, or the threads of a Dask worker)
convert at once. The library cannot confine the process that calls it, so a flaw in a decoder
reaches whatever that process can: a service that converts untrusted pictures runs
kelmora-convert instead, which confines itself (Landlock and seccomp) once its files are open.

A conversion that fails raises ConversionError, an OSError; where the failure is also one of
Python's own kinds, the error is of that kind too: FileNotFoundError for a file that is not
there, PermissionError for a path the system refused, ValueError for bytes no reader knows and
for arguments the library refused. A damaged source (a JPEG cut short, say) raises
DamagedSourceError, as Pillow raises for a truncated file, unless allow_damaged=True: then it
is converted as far as its reader decodes it, each of the reader's warnings is given as a
DamagedSourceWarning, and convert() returns them.
"""

import errno as _errno
import inspect
import operator
import os
import re
import warnings as _warnings
from typing import Any, Callable, NamedTuple

from . import _kelmora

__version__ = _kelmora.library_version
__all__ = ["ConversionError", "MissingFileError", "PathRefusedError", "UnknownFormatError",
           "InvalidArgumentsError", "DamagedSourceError", "DamagedSourceWarning", "convert",
           "convert_bytes", "available_cores", "__version__"]

CONVERTED = _kelmora.CONVERTED
CONVERTED_DAMAGED = _kelmora.CONVERTED_DAMAGED
SOURCE_MISSING = _kelmora.SOURCE_MISSING
SOURCE_UNREADABLE = _kelmora.SOURCE_UNREADABLE
TARGET_NOT_WRITTEN = _kelmora.TARGET_NOT_WRITTEN
INVALID_ARGUMENTS = _kelmora.INVALID_ARGUMENTS

DETAIL_NONE = _kelmora.DETAIL_NONE
DETAIL_UNKNOWN_FORMAT = _kelmora.DETAIL_UNKNOWN_FORMAT
DETAIL_UNSUPPORTED_KIND = _kelmora.DETAIL_UNSUPPORTED_KIND
DETAIL_OVER_CAPS = _kelmora.DETAIL_OVER_CAPS
DETAIL_DAMAGED = _kelmora.DETAIL_DAMAGED
DETAIL_SOURCE_CHANGED = _kelmora.DETAIL_SOURCE_CHANGED


class ConversionError(OSError):
    """A conversion that failed.

    code: the converter's (-1, -3, -4 or -7); reason: which step and why; errno: the system's
    error number where it gave one, else 0; strerror: the system's text for errno, or the
    reason where there is none; filename: the file whose step failed, as it was given (the
    target for -4, the source for -1 and -3; None for bytes and for -7); source: the source's
    path as a str (None for bytes); detail: what kind of refusal it is, one of DETAIL_*.
    """

    def __init__(self, code, reason, errno=0, filename=None, detail=DETAIL_NONE, source=None):
        # OSError's own three arguments make errno, strerror and filename its attributes.
        super().__init__(errno, os.strerror(errno) if errno else reason, filename)
        self.code = code
        self.reason = reason
        self.detail = detail
        self.source = source

    def __str__(self):
        text = f"{self.reason}: {os.strerror(self.errno)}" if self.errno else self.reason
        return text if self.filename is None else f"{os.fsdecode(self.filename)}: {text}"

    def __reduce__(self):
        # Pickled whole and as its own class, so that it crosses from a Dask worker unchanged.
        return (type(self),
                (self.code, self.reason, self.errno, self.filename, self.detail, self.source))


class MissingFileError(ConversionError, FileNotFoundError):
    """A source that is not there, or a target in a folder that is not."""


class PathRefusedError(ConversionError, PermissionError):
    """A source or a target the system refused (EACCES or EPERM)."""


class UnknownFormatError(ConversionError, ValueError):
    """Bytes no reader knows: not a picture of any format the converter reads."""


class InvalidArgumentsError(ConversionError, ValueError):
    """Arguments the library refused, such as an empty path."""


class DamagedSourceError(ConversionError):
    """A damaged source, refused: its reason is the reader's first warning. Nothing was
    written; allow_damaged=True converts it as far as it decodes."""


class DamagedSourceWarning(UserWarning):
    """A reader's warning about a source converted with allow_damaged=True."""


def _failure(code, reason, error, detail, source, target):
    """The error for the library's answer, of the class that says what kind of failure it is;
    source and target are the paths as given (None for bytes)."""
    if code == INVALID_ARGUMENTS:
        kind = InvalidArgumentsError
    elif error in (_errno.EACCES, _errno.EPERM):
        kind = PathRefusedError
    elif code == SOURCE_MISSING or error == _errno.ENOENT:
        kind = MissingFileError
    elif detail == DETAIL_UNKNOWN_FORMAT:
        kind = UnknownFormatError
    elif detail == DETAIL_DAMAGED:
        kind = DamagedSourceError
    else:
        kind = ConversionError
    filename = (None if code == INVALID_ARGUMENTS else
                target if code == TARGET_NOT_WRITTEN else source)
    return kind(code, reason, error, filename, detail,
                None if source is None else os.fsdecode(source))


# The options' checks: each takes the option's name and its value, raises TypeError for a value
# of the wrong type and ValueError for one out of range, and gives the value the library takes.
# bool is an int to Python, but quality=True is a mistake; and an int is no flag.

def _whole(low, high):
    def check(name, value):
        if isinstance(value, bool) or not hasattr(type(value), "__index__"):
            raise TypeError(f"{name} must be an int from {low} to {high}, "
                            f"not {type(value).__name__}")
        number = operator.index(value)
        if not low <= number <= high:
            raise ValueError(f"{name} must be from {low} to {high}, not {number}")
        return number
    return check


def _flag(name, value):
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be True or False, not {type(value).__name__}")
    return value


_SAMPLING = {"2x2": (2, 2), "2x1": (2, 1), "1x1": (1, 1)}


def _sample(name, value):
    says = f"{name} must be '2x2', '2x1' or '1x1'"
    if not isinstance(value, str):
        raise TypeError(f"{says}, not {type(value).__name__}")
    if value not in _SAMPLING:
        raise ValueError(f"{says}, not {value!r}")
    return _SAMPLING[value]


_LARGEST_SIDE = 2**31 - 1  # the C int the library takes


def _max_size(name, value):
    says = f"{name} must be None or (width, height), each from 1 to {_LARGEST_SIDE}"
    if value is None:
        return (0, 0)
    if not isinstance(value, (tuple, list)):
        raise TypeError(f"{says}, not {type(value).__name__}")
    if len(value) != 2:
        raise ValueError(f"{says}, not {value!r}")
    for side in value:
        if isinstance(side, bool) or not hasattr(type(side), "__index__"):
            raise TypeError(f"{says}, not {value!r}")
    width, height = (operator.index(side) for side in value)
    if not (1 <= width <= _LARGEST_SIDE and 1 <= height <= _LARGEST_SIDE):
        raise ValueError(f"{says}, not {value!r}")
    return (width, height)


_NAMED_BACKGROUNDS = {"white": 0xFFFFFF, "black": 0x000000}
_HEX_COLOUR = re.compile(r"#[0-9A-Fa-f]{6}")


def _background(name, value):
    says = f"{name} must be None, '#rrggbb', 'white', 'black' or an int from 0 to 0xFFFFFF"
    if value is None:
        return None
    if isinstance(value, str):
        if value in _NAMED_BACKGROUNDS:
            return _NAMED_BACKGROUNDS[value]
        if not _HEX_COLOUR.fullmatch(value):
            raise ValueError(f"{says}, not {value!r}")
        return int(value[1:], 16)
    if isinstance(value, bool) or not hasattr(type(value), "__index__"):
        raise TypeError(f"{says}, not {type(value).__name__}")
    number = operator.index(value)
    if not 0 <= number <= 0xFFFFFF:
        raise ValueError(f"{says}, not {number:#x}")
    return number


class _Option(NamedTuple):
    default: Any
    check: Callable[[str, Any], Any]
    help: str


# Every option, once: convert and convert_bytes take them as keyword-only parameters with these
# defaults (a test holds their signatures and the stub to this table), and their help is made
# from it.
_OPTIONS = {
    "quality": _Option(75, _whole(1, 100), "the JPEG's quality, 1 to 100"),
    "grayscale": _Option(False, _flag, "a one-component (gray) JPEG"),
    "optimize": _Option(True, _flag, "optimized Huffman tables"),
    "smoothing": _Option(0, _whole(0, 100), "input smoothing, 0 to 100"),
    "progressive": _Option(False, _flag, "a progressive JPEG"),
    "sample": _Option("2x2", _sample, "the luma's sampling factors: '2x2', '2x1' or '1x1'"),
    "keep_metadata": _Option(True, _flag, "keep the source's ICC profile and EXIF block"),
    "background": _Option(None, _background,
                          "lay transparent pixels over this colour: '#rrggbb', 'white', "
                          "'black' or 0xRRGGBB"),
    "max_size": _Option(None, _max_size,
                        "(width, height): scale down to fit inside (a thumbnail)"),
    "no_clobber": _Option(False, _flag, "refuse a target that exists"),
    "threads": _Option(0, _whole(0, 1024),
                       "the threads one conversion may keep busy, 0 to 1024; 0: every "
                       "processor this process may use"),
    "allow_damaged": _Option(False, _flag,
                             "convert a damaged source as far as it decodes, instead of "
                             "raising DamagedSourceError"),
}


def _library_options(given):
    """The options as the C module takes them, from a public function's arguments (its
    locals()); one that function does not take has its default."""
    checked = {name: option.check(name, given.get(name, option.default))
               for name, option in _OPTIONS.items()}
    sample_h, sample_v = checked.pop("sample")
    max_width, max_height = checked.pop("max_size")
    return {**checked, "sample_h": sample_h, "sample_v": sample_v, "max_width": max_width,
            "max_height": max_height}


def _path(path):
    """(path as given after os.fspath, its bytes), refused as open() refuses it."""
    path = os.fspath(path)
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("embedded null byte")
    return path, encoded


def _options_help(function):
    """Ends the function's docstring with its options, from the table."""
    if function.__doc__ is None:  # python -OO
        return function
    taken = [parameter.name for parameter in inspect.signature(function).parameters.values()
             if parameter.kind is inspect.Parameter.KEYWORD_ONLY]
    # Indented as the docstring's own lines are, so that help() takes the indent off all alike.
    lines = [f"        {name}: {_OPTIONS[name].help}" for name in taken]
    function.__doc__ += ("\n\n    Options, by keyword only: a value of the wrong type raises "
                         "TypeError,\n    one out of range ValueError.\n" + "\n".join(lines))
    return function


def _said(code, heard):
    """The reader's warnings of a damaged source, each given as a DamagedSourceWarning."""
    if code == CONVERTED_DAMAGED:
        for text in heard:
            _warnings.warn(text, DamagedSourceWarning, stacklevel=3)
    return heard if code == CONVERTED_DAMAGED else []


@_options_help
def convert(source, target, *, quality=75, grayscale=False, optimize=True, smoothing=0,
            progressive=False, sample="2x2", keep_metadata=True, background=None, max_size=None,
            no_clobber=False, threads=0, allow_damaged=False):
    """Converts the picture file `source` into the JPEG file `target` (each a str, bytes or
    os.PathLike), replacing `target` only once the JPEG is complete. Raises ConversionError,
    an OSError, when it fails. Returns the reader's warnings: empty for a sound source, and
    with allow_damaged=True what a damaged one's reader said."""
    options = _library_options(locals())
    source, source_bytes = _path(source)
    target, target_bytes = _path(target)
    code, reason, error, detail, heard = _kelmora.convert_file(source_bytes, target_bytes,
                                                               options)
    if code not in (CONVERTED, CONVERTED_DAMAGED):
        raise _failure(code, reason, error, detail, source, target)
    return _said(code, heard)


@_options_help
def convert_bytes(data, *, quality=75, grayscale=False, optimize=True, smoothing=0,
                  progressive=False, sample="2x2", keep_metadata=True, background=None,
                  max_size=None, threads=0, allow_damaged=False):
    """Converts a picture's bytes (any contiguous bytes-like object) into a JPEG's bytes, with no
    file on the way. Raises ConversionError, an OSError, when it fails."""
    options = _library_options(locals())
    try:
        data = memoryview(data)
    except TypeError:
        raise TypeError(f"convert_bytes() needs a bytes-like object, not "
                        f"{type(data).__name__}") from None
    (code, reason, error, detail, heard), jpeg = _kelmora.convert_bytes(data, options)
    if code not in (CONVERTED, CONVERTED_DAMAGED):
        raise _failure(code, reason, error, detail, None, None)
    _said(code, heard)
    return jpeg


def available_cores():
    """The processors this process may keep busy: its affinity, within a cgroup v2 quota."""
    return _kelmora.available_cores()
