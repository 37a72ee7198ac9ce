# SPDX-License-Identifier: MIT
"""Pictures to JPEG, as kelmora-convert converts them, from Python.

Conversions release the GIL, so threads (a thread pool, or the threads of a Dask worker)
convert at once. The library cannot confine the process that calls it, so a flaw in a decoder
reaches whatever that process can: a service that converts untrusted pictures runs
kelmora-convert instead, which confines itself (Landlock and seccomp) once its files are open.
"""

import os

from . import _kelmora

__version__ = _kelmora.library_version
__all__ = ["ConversionError", "convert", "convert_bytes", "available_cores", "__version__"]

CONVERTED = _kelmora.CONVERTED
SOURCE_MISSING = _kelmora.SOURCE_MISSING
SOURCE_UNREADABLE = _kelmora.SOURCE_UNREADABLE
TARGET_NOT_WRITTEN = _kelmora.TARGET_NOT_WRITTEN
INVALID_ARGUMENTS = _kelmora.INVALID_ARGUMENTS


class ConversionError(Exception):
    """A conversion that failed: `code` is the converter's (-1, -3, -4 or -7), `reason` says
    which step and why, `errno` is the system's error number where it gave one (else 0)."""

    def __init__(self, code, reason, errno=0, source=None):
        self.code = code
        self.reason = reason
        self.errno = errno
        self.source = source
        text = reason if not errno else f"{reason}: {os.strerror(errno)}"
        super().__init__(f"{source}: {text}" if source is not None else text)

    def __reduce__(self):
        # Pickled whole, so that it crosses from a Dask worker with its code.
        return (ConversionError, (self.code, self.reason, self.errno, self.source))


_SAMPLING = {"2x2": (2, 2), "2x1": (2, 1), "1x1": (1, 1)}
_NAMED_BACKGROUNDS = {"white": 0xFFFFFF, "black": 0x000000}


def _options(quality=75, grayscale=False, optimize=True, smoothing=0, progressive=False,
             sample="2x2", keep_metadata=True, background=None, max_size=None,
             no_clobber=False):
    if sample not in _SAMPLING:
        raise ValueError("sample must be '2x2', '2x1' or '1x1'")
    if isinstance(background, str):
        named = _NAMED_BACKGROUNDS.get(background)
        if named is None:
            if len(background) != 7 or background[0] != "#":
                raise ValueError("background must be '#rrggbb', 'white', 'black' or 0xRRGGBB")
            named = int(background[1:], 16)
        background = named
    width, height = max_size if max_size is not None else (0, 0)
    return {
        "quality": int(quality), "grayscale": bool(grayscale), "optimize": bool(optimize),
        "smoothing": int(smoothing), "progressive": bool(progressive),
        "sample_h": _SAMPLING[sample][0], "sample_v": _SAMPLING[sample][1],
        "keep_metadata": bool(keep_metadata), "background": background,
        "max_width": int(width), "max_height": int(height), "no_clobber": bool(no_clobber),
    }


def _path(path):
    """(path as given after os.fspath, its bytes), refused as open() refuses it."""
    path = os.fspath(path)
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("embedded null byte")
    return path, encoded


def convert(source, target, **options):
    """Converts the picture file `source` into the JPEG file `target` (each a str, bytes or
    os.PathLike), replacing `target` only once the JPEG is complete. Raises ConversionError
    when it fails."""
    source, source_bytes = _path(source)
    target, target_bytes = _path(target)
    code, reason, errno, _ = _kelmora.convert_file(source_bytes, target_bytes,
                                                   _options(**options))
    if code != CONVERTED:
        raise ConversionError(code, reason, errno, os.fsdecode(source))


def convert_bytes(data, **options):
    """Converts a picture's bytes (any contiguous bytes-like object) into a JPEG's bytes, with no
    file on the way. Raises ConversionError when it fails."""
    (code, reason, errno, _), jpeg = _kelmora.convert_bytes(data, _options(**options))
    if code != CONVERTED:
        raise ConversionError(code, reason, errno)
    return jpeg


def available_cores():
    """The processors this process may keep busy: its affinity, within a cgroup v2 quota."""
    return _kelmora.available_cores()
