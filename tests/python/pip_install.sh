#!/bin/sh
# SPDX-License-Identifier: MIT
# `pip install ./python` as the README gives it, into a new virtual environment that sees
# Debian's setuptools and pybind11 (no package index is reached), from a copy of the folder so
# that the build leaves nothing in the repository; then an import, the version and a refusal.
# Arguments: PYTHON SOURCE_DIR BUILD_DIR SCRATCH_DIR
set -eu
python=$1 source=$2 build=$3 scratch=$4
rm -rf "$scratch"
mkdir -p "$scratch"
cp -r "$source/python" "$scratch/python"
"$python" -m venv --system-site-packages "$scratch/venv"
KELMORA_SOURCE_DIR=$source KELMORA_BUILD_DIR=$build \
    "$scratch/venv/bin/pip" install -q --no-build-isolation --no-index "$scratch/python"
cd "$scratch"
"$scratch/venv/bin/python" - <<'PYTHON'
import kelmora
print("kelmora", kelmora.__version__, "from", kelmora.__file__)
assert "/venv/" in kelmora.__file__
try:
    kelmora.convert_bytes(b"not a picture")
except kelmora.ConversionError as refused:
    assert refused.code == kelmora.SOURCE_UNREADABLE
else:
    raise SystemExit("a refusal was expected")
PYTHON
