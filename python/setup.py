# SPDX-License-Identifier: MIT
# The extension over libkelmora-convert: found by pkg-config where libkelmora-convert-dev is
# installed, else in this repository's build folder (`make build` first), which the module then
# loads the library from.
import os
import subprocess

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup

here = os.path.dirname(os.path.abspath(__file__))
repository = os.environ.get("KELMORA_SOURCE_DIR", os.path.dirname(here))


def library_flags():
    try:
        cflags = subprocess.run(["pkg-config", "--cflags-only-I", "kelmora-convert"],
                                capture_output=True, text=True, check=True).stdout.split()
        libs = subprocess.run(["pkg-config", "--libs-only-L", "kelmora-convert"],
                              capture_output=True, text=True, check=True).stdout.split()
        return [flag[2:] for flag in cflags], [flag[2:] for flag in libs], []
    except (OSError, subprocess.CalledProcessError):
        built = os.environ.get("KELMORA_BUILD_DIR", os.path.join(repository, "build"))
        library = os.path.join(built, "capi")
        return [os.path.join(repository, "capi")], [library], [library]


includes, library_dirs, runtime_dirs = library_flags()
setup(ext_modules=[Pybind11Extension(
    "kelmora._kelmora", [os.path.join("kelmora_module.cpp")], include_dirs=includes,
    library_dirs=library_dirs, runtime_library_dirs=runtime_dirs, libraries=["kelmora-convert"],
    cxx_std=17)])
