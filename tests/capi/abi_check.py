#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The built library against the committed ABI of libkelmora-convert 1.0.

    abi_check.py LIBRARY BASELINE.abi.gz SUPPRESSIONS

abidiff compares them, its added functions left out and the result's suppression applied. What
it may still report is only the options' growth: fields appended after 1.0's last, whose size the
caller passes. Any other line of its report (a field inserted before them, an offset moved, a
type or a function changed or removed) fails, so that a program built against 1.0 keeps working.
"""

import gzip
import re
import subprocess
import sys
import tempfile

# 1.0's kelmora_options on x86-64: 64 bytes.
OPTIONS_1_0_BITS = 512

ALLOWED = [
    r"Functions changes summary: 0 Removed, \d+ Changed( \(\d+ filtered out\))?, 0 Added"
    r"( \(\d+ filtered out\))? functions?",
    r"Variables changes summary: 0 Removed, 0 Changed, 0 Added variables?",
    r"\d+ functions? with some indirect sub-type changes?:",
    r"\[C\] 'function .*' at .* has some indirect sub-type changes:",
    r"parameter \d+ of type 'const kelmora_options\*' has sub-type changes:",
    r"in pointed to type 'const kelmora_options':",
    r"in unqualified underlying type 'typedef kelmora_options' at .*:",
    r"underlying type 'struct kelmora_options' changed:",
    rf"type size changed from {OPTIONS_1_0_BITS} to \d+ \(in bits\)",
    r"\d+ data member insertions?:",
]
APPENDED = re.compile(r"'.*', at offset (\d+) \(in bits\)( at .*)?")


def unexpected(report):
    for line in report.splitlines():
        line = line.strip()
        if not line or any(re.fullmatch(pattern, line) for pattern in ALLOWED):
            continue
        appended = APPENDED.fullmatch(line)
        if appended and int(appended.group(1)) >= OPTIONS_1_0_BITS:
            continue
        yield line


def main(library, baseline, suppressions):
    with tempfile.NamedTemporaryFile(suffix=".abi") as unpacked:
        unpacked.write(gzip.decompress(open(baseline, "rb").read()))
        unpacked.flush()
        done = subprocess.run(["abidiff", "--no-added-syms", "--suppressions", suppressions,
                               unpacked.name, library], capture_output=True, text=True)
    print(done.stdout, end="")
    # abidiff's status: bit 1 an error, bit 2 a usage error, bit 4 a change, bit 8 an
    # incompatible change.
    if done.returncode & (1 | 2 | 8):
        print(done.stderr, end="", file=sys.stderr)
        return 1
    refused = list(unexpected(done.stdout))
    for line in refused:
        print(f"not compatible with 1.0: {line}", file=sys.stderr)
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
