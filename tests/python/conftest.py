# SPDX-License-Identifier: MIT
# What the tests of the Python module share: the converter they are held to, and small pictures
# written with Pillow.
import os
import subprocess

import pytest
from PIL import Image

KELMORA_CONVERT = os.environ["KELMORA_CONVERT"]
FIXTURES = os.environ["KELMORA_FIXTURES"]


def command_line(arguments, source):
    """The JPEG kelmora-convert writes to standard output for the source."""
    done = subprocess.run([KELMORA_CONVERT, *arguments, source, "-"], capture_output=True)
    # 2: a damaged source, converted as decoded.
    assert done.returncode in (0, 2), done.stderr
    return done.stdout


def gradient(width, height, seed=0):
    picture = Image.new("RGB", (width, height))
    picture.putdata([((5 * x + seed) % 256, (7 * y + seed) % 256, (x * y + seed) % 256)
                     for y in range(height) for x in range(width)])
    return picture


@pytest.fixture
def pictures(tmp_path):
    """Small pictures of the formats the readers take, by name."""
    written = {}
    for name, form in [("a.bmp", "BMP"), ("a.png", "PNG"), ("a.jpg", "JPEG"), ("a.tif", "TIFF"),
                       ("a.gif", "GIF")]:
        path = tmp_path / name
        gradient(53, 31).save(path, form)
        written[name] = str(path)
    for name in ["lossy.webp", "heif_gradient.heic", "avif_gradient.avif"]:
        written[name] = os.path.join(FIXTURES, name)
    return written
