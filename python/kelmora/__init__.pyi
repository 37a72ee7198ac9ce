# SPDX-License-Identifier: MIT
import os
from typing import List, Literal, Optional, Tuple, Union

__version__: str
CONVERTED: int
CONVERTED_DAMAGED: int
SOURCE_MISSING: int
SOURCE_UNREADABLE: int
TARGET_NOT_WRITTEN: int
INVALID_ARGUMENTS: int
DETAIL_NONE: int
DETAIL_UNKNOWN_FORMAT: int
DETAIL_UNSUPPORTED_KIND: int
DETAIL_OVER_CAPS: int
DETAIL_DAMAGED: int
DETAIL_SOURCE_CHANGED: int

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Background = Union[None, int, str]

class ConversionError(OSError):
    code: int
    reason: str
    detail: int
    source: Optional[str]
    def __init__(
        self,
        code: int,
        reason: str,
        errno: int = ...,
        filename: Union[str, bytes, None] = ...,
        detail: int = ...,
        source: Optional[str] = ...,
    ) -> None: ...

class MissingFileError(ConversionError, FileNotFoundError): ...
class PathRefusedError(ConversionError, PermissionError): ...
class UnknownFormatError(ConversionError, ValueError): ...
class InvalidArgumentsError(ConversionError, ValueError): ...
class DamagedSourceError(ConversionError): ...
class DamagedSourceWarning(UserWarning): ...

def convert(
    source: _Path,
    target: _Path,
    *,
    quality: int = 75,
    grayscale: bool = False,
    optimize: bool = True,
    smoothing: int = 0,
    progressive: bool = False,
    sample: Literal["2x2", "2x1", "1x1"] = "2x2",
    keep_metadata: bool = True,
    background: _Background = None,
    max_size: Optional[Tuple[int, int]] = None,
    no_clobber: bool = False,
    threads: int = 0,
    allow_damaged: bool = False,
) -> List[str]: ...
def convert_bytes(
    data: Union[bytes, bytearray, memoryview],
    *,
    quality: int = 75,
    grayscale: bool = False,
    optimize: bool = True,
    smoothing: int = 0,
    progressive: bool = False,
    sample: Literal["2x2", "2x1", "1x1"] = "2x2",
    keep_metadata: bool = True,
    background: _Background = None,
    max_size: Optional[Tuple[int, int]] = None,
    threads: int = 0,
    allow_damaged: bool = False,
) -> bytes: ...
def available_cores() -> int: ...
