#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Converts a folder tree of pictures into a mirrored tree of JPEGs on a Dask cluster.

    python3 examples/dask_batch.py SOURCE_ROOT TARGET_ROOT [--scheduler tcp://host:8786]

Without --scheduler it starts a LocalCluster of one worker process per available core. Each
picture is converted by kelmora.convert on a worker (the GIL is released while it converts).

A picture that cannot be converted (not a picture, damaged, a target that cannot be written)
comes back as a failure with the converter's code and reason: it is reported, not retried, since
the same bytes fail the same way again. What Dask retries (up to --retries times) is what may
go better elsewhere: a worker that died, or an error the converter did not expect.
"""

import argparse
import os
import sys
from dataclasses import dataclass, field

import kelmora

PICTURE_ENDINGS = (".jpg", ".jpeg", ".bmp", ".png", ".tif", ".tiff", ".gif", ".webp", ".heic",
                   ".heif", ".avif", ".pcx", ".pcd")


@dataclass
class Summary:
    converted: int = 0
    failed: list = field(default_factory=list)  # (source, code, reason)

    def __str__(self):
        return f"{self.converted} converted, {len(self.failed)} failed"


def pictures_under(source_root):
    """(source, target relative path) for every picture below source_root, sorted."""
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
    """Runs on a worker: None when converted, else (code, reason) of the failure."""
    os.makedirs(os.path.dirname(target), exist_ok=True)
    try:
        kelmora.convert(source, target, **options)
    except kelmora.ConversionError as failure:
        reason = failure.reason if not failure.errno else (
            f"{failure.reason}: {os.strerror(failure.errno)}")
        return (failure.code, reason)
    return None


def convert_tree(client, source_root, target_root, retries=2, **options):
    """Converts every picture below source_root into target_root on the client's cluster."""
    sources = pictures_under(source_root)
    targets = [target_of(source, source_root, target_root) for source in sources]
    futures = client.map(convert_one, sources, targets, [options] * len(sources),
                         retries=retries, pure=False)
    summary = Summary()
    for source, outcome in zip(sources, client.gather(futures)):
        if outcome is None:
            summary.converted += 1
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
    for source, code, reason in summary.failed:
        print(f"{source}: {reason} ({code})", file=sys.stderr)
    print(summary, file=sys.stderr)
    return 0 if not summary.failed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
