#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Adds an irot property (a turn by ANGLE x 90 degrees anticlockwise) to the primary picture of a
# HEIF file whose boxes lie as heif-enc writes them (ftyp, meta, mdat). Neither heif-enc nor
# ImageMagick writes one, and the HEIF fixtures need one.
#
#   scripts/heif-add-rotation.py IN.heic OUT.heic ANGLE
import struct
import sys


def boxes(data, start, end):
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        yield at, size, kind.decode("latin-1")
        at += size


def main():
    source, target, angle = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = bytearray(open(source, "rb").read())
    meta = next((a, s) for a, s, k in boxes(data, 0, len(data)) if k == "meta")
    children = {k: (a, s) for a, s, k in boxes(data, meta[0] + 12, meta[0] + meta[1])}
    primary = struct.unpack(">H", data[children["pitm"][0] + 12:children["pitm"][0] + 14])[0]
    iprp = children["iprp"]
    inner = {k: (a, s) for a, s, k in boxes(data, iprp[0] + 8, iprp[0] + iprp[1])}
    ipco, ipma = inner["ipco"], inner["ipma"]
    index = sum(1 for _ in boxes(data, ipco[0] + 8, ipco[0] + ipco[1])) + 1
    irot = struct.pack(">I4sB", 9, b"irot", angle & 3)

    # The association of the primary item with the new property, marked essential.
    version, flags = data[ipma[0] + 8], int.from_bytes(data[ipma[0] + 9:ipma[0] + 12], "big")
    at = ipma[0] + 16
    count = struct.unpack(">I", data[ipma[0] + 12:at])[0]
    id_size = 2 if version < 1 else 4
    wide = flags & 1
    insert_at = None
    for _ in range(count):
        item = int.from_bytes(data[at:at + id_size], "big")
        associations = data[at + id_size]
        count_at = at + id_size
        at += id_size + 1 + associations * (2 if wide else 1)
        if item == primary:
            insert_at, primary_count_at = at, count_at
    association = struct.pack(">H", 0x8000 | index) if wide else bytes([0x80 | index])
    grown = len(irot) + len(association)

    # The offsets of items stored in the file (construction method 0) move with the mdat.
    iloc = children["iloc"][0]
    version = data[iloc + 8]
    sizes = data[iloc + 12:iloc + 14]
    offset_size, length_size, base_size = sizes[0] >> 4, sizes[0] & 15, sizes[1] >> 4
    index_size = sizes[1] & 15 if version in (1, 2) else 0
    at = iloc + 14
    items = struct.unpack(">H" if version < 2 else ">I", data[at:at + (2 if version < 2 else 4)])[0]
    at += 2 if version < 2 else 4

    def shift(at, size):
        if size:
            value = int.from_bytes(data[at:at + size], "big") + grown
            data[at:at + size] = value.to_bytes(size, "big")

    for _ in range(items):
        at += 2 if version < 2 else 4
        method = 0
        if version in (1, 2):
            method = struct.unpack(">H", data[at:at + 2])[0] & 15
            at += 2
        at += 2  # data reference index
        base_at = at
        at += base_size
        extents = struct.unpack(">H", data[at:at + 2])[0]
        at += 2
        for _ in range(extents):
            at += index_size
            if method == 0 and not base_size:
                shift(at, offset_size)
            at += offset_size + length_size
        if method == 0:
            shift(base_at, base_size)

    data[insert_at:insert_at] = association
    data[primary_count_at] += 1
    data[ipco[0] + ipco[1]:ipco[0] + ipco[1]] = irot
    moved_ipma = (ipma[0] + len(irot) if ipma[0] > ipco[0] else ipma[0], ipma[1])
    for box, by in ((meta, grown), (iprp, grown), (ipco, len(irot)), (moved_ipma, len(association))):
        data[box[0]:box[0] + 4] = struct.pack(">I", box[1] + by)
    open(target, "wb").write(data)


main()
