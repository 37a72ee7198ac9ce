#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Converts a folder tree of pictures into a mirrored tree of JPEGs on a Dask cluster.

    python3 examples/dask_batch.py SOURCE_ROOT TARGET_ROOT [--scheduler tcp://host:8786]

Without --scheduler it starts a LocalCluster of one worker process per available core. Each
picture is converted by kelmora.convert on a worker (the GIL is released while it converts).

A picture that cannot be converted (not a picture, a target that cannot be written) comes back
as a failure with the converter's code and reason: it is reported, not retried, since the same
bytes fail the same way again. A damaged picture (a JPEG cut short, say) is converted as far as
its reader decodes it and reported apart, with the reader's first warning, as kelmora-convert
reports it. What Dask retries (up to --retries times) is what may
go better elsewhere: a worker that died, or an error the converter did not expect.

As with `kelmora-convert -d TARGET_ROOT --keep-folders`, pictures that would have one target
(a/x.png, a/x.jpg and a/x.bmp all give a/x.jpg) are not converted over each other: the first in
sorted order takes it, and the others are failures. The run ends with the command line's status:
the highest of the failures' (1 missing, 3 unreadable, 4 not written), else 2 where a picture
was damaged, else 0.
"""

import argparse
import os
import sys
import warnings
from dataclasses import dataclass, field

import kelmora

PICTURE_ENDINGS = (".jpg", ".jpeg", ".bmp", ".png", ".tif", ".tiff", ".gif", ".webp", ".heic",
                   ".heif", ".avif", ".pcx", ".pcd", ".jxl", ".ppm", ".pgm", ".pbm", ".pnm", ".tga",
                   ".ico", ".cur")


@dataclass
class Summary:
    converted: int = 0
    damaged: list = field(default_factory=list)  # (source, the reader's first warning)
    failed: list = field(default_factory=list)  # (source, code, reason)

    def __str__(self):
        return (f"{self.converted} converted, {len(self.damaged)} damaged, "
                f"{len(self.failed)} failed")

    def status(self):
        """kelmora-convert's exit status for the run: the highest of the failures' (their codes
        negated); else 2 where a picture was damaged; else 0."""
        return max((-code for _, code, _ in self.failed), default=2 if self.damaged else 0)


def pictures_under(source_root):
    """Every picture below source_root, sorted: a folder's files, then its folders'."""
    found = []
    for folder, folders, files in os.walk(source_root):
        folders.sort()
        for name in sorted(files):
            if name.lower().endswith(PICTURE_ENDINGS):
                found.append(os.path.join(folder, name))
    return found


def target_of(source, source_root, target_root):
    relative = os.path.relpath(source, source_root)
    return os.path.join(target_root, os.path.splitext(relative)[0] + ".jpg")


def convert_one(source, target, options):
    """Runs on a worker: None when converted, (CONVERTED_DAMAGED, the reader's first warning)
    for a damaged picture converted as decoded, else (code, reason) of the failure."""
    os.makedirs(os.path.dirname(target), exist_ok=True)
    try:
        with warnings.catch_warnings():
            # Returned instead, to be reported with the rest.
            warnings.simplefilter("ignore", kelmora.DamagedSourceWarning)
            heard = kelmora.convert(source, target, allow_damaged=True, **options)
    except kelmora.ConversionError as failure:
        reason = failure.reason if not failure.errno else (
            f"{failure.reason}: {os.strerror(failure.errno)}")
        return (failure.code, reason)
    return (kelmora.CONVERTED_DAMAGED, heard[0]) if heard else None


def convert_tree(client, source_root, target_root, retries=2, **options):
    """Converts every picture below source_root into target_root on the client's cluster."""
    sources = pictures_under(source_root)
    taken_by = {}  # target: the source converted into it
    refused = {}  # source: its failure
    for source in sources:
        target = target_of(source, source_root, target_root)
        earlier = taken_by.setdefault(target, source)
        if earlier != source:
            # Converting it too would replace the earlier one's JPEG, or race it on two workers.
            refused[source] = (kelmora.TARGET_NOT_WRITTEN,
                               f"{target} is already the target of {earlier}")
    converting = list(taken_by.values())
    futures = client.map(convert_one, converting, list(taken_by), [options] * len(converting),
                         retries=retries, pure=False)
    outcomes = dict(zip(converting, client.gather(futures)))
    summary = Summary()
    for source in sources:
        outcome = refused[source] if source in refused else outcomes[source]
        if outcome is None:
            summary.converted += 1
        elif outcome[0] == kelmora.CONVERTED_DAMAGED:
            summary.damaged.append((source, outcome[1]))
        else:
            summary.failed.append((source, *outcome))
    return summary


def main(arguments):
    from dask.distributed import Client, LocalCluster

    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source_root")
    parser.add_argument("target_root")
    parser.add_argument("--scheduler", help="a running scheduler's address")
    parser.add_argument("--retries", type=int, default=2)
    parser.add_argument("--quality", type=int, default=75)
    given = parser.parse_args(arguments)
    if given.scheduler:
        client = Client(given.scheduler)
    else:
        cores = kelmora.available_cores()
        client = Client(LocalCluster(n_workers=cores, threads_per_worker=1, processes=True))
    with client:
        summary = convert_tree(client, given.source_root, given.target_root,
                               retries=given.retries, quality=given.quality)
    for source, warning in summary.damaged:
        print(f"{source}: damaged, converted as decoded: {warning}", file=sys.stderr)
    for source, code, reason in summary.failed:
        print(f"{source}: {reason} ({code})", file=sys.stderr)
    print(summary, file=sys.stderr)
    return summary.status()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
