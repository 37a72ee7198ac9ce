# SPDX-License-Identifier: MIT
import os
from typing import Literal, Optional, Tuple, Union

__version__: str
CONVERTED: int
SOURCE_MISSING: int
SOURCE_UNREADABLE: int
TARGET_NOT_WRITTEN: int
INVALID_ARGUMENTS: int

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Background = Union[None, int, str]

class ConversionError(Exception):
    code: int
    reason: str
    errno: int
    source: Optional[str]
    def __init__(self, code: int, reason: str, errno: int = ..., source: Optional[str] = ...) -> None: ...

def convert(
    source: _Path,
    target: _Path,
    *,
    quality: int = ...,
    grayscale: bool = ...,
    optimize: bool = ...,
    smoothing: int = ...,
    progressive: bool = ...,
    sample: Literal["2x2", "2x1", "1x1"] = ...,
    keep_metadata: bool = ...,
    background: _Background = ...,
    max_size: Optional[Tuple[int, int]] = ...,
    no_clobber: bool = ...,
) -> None: ...
def convert_bytes(
    data: Union[bytes, bytearray, memoryview],
    *,
    quality: int = ...,
    grayscale: bool = ...,
    optimize: bool = ...,
    smoothing: int = ...,
    progressive: bool = ...,
    sample: Literal["2x2", "2x1", "1x1"] = ...,
    keep_metadata: bool = ...,
    background: _Background = ...,
    max_size: Optional[Tuple[int, int]] = ...,
) -> bytes: ...
def available_cores() -> int: ...
