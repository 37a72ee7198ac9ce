#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""2,000 JPEGs of 640 x 480 converted to quality 75 with optimized tables through
client.map on a LocalCluster of two worker processes (one thread each): kelmora.convert_bytes
against Pillow doing the same (open, save as JPEG, quality 75, optimize). The bytes are scattered
to the workers once, before any timing; each round maps the whole batch and gathers the JPEGs.
Rounds alternate ours, then Pillow's; the ratio is taken pair by pair."""

import io
import os
import statistics
import time

from dask.distributed import Client, LocalCluster
from PIL import Image

import kelmora

FILES = 2000
DISTINCT = 20
ROUNDS = int(os.environ.get("KELMORA_BENCH_ROUNDS", "5"))


def photo_like(seed):
    """A 640 x 480 JPEG at quality 85, smooth with fine texture, as the other benches draw."""
    picture = Image.new("RGB", (640, 480))
    picture.putdata([
        ((x + 271 * seed) // 24 + (((x + 271 * seed) * (y + 163 * seed)) >> 7 & 15) & 255,
         (y + 163 * seed) // 16 + (((x + 271 * seed) ^ (y + 163 * seed)) & 15) & 255,
         (x + y + 434 * seed) // 40 & 255)
        for y in range(480) for x in range(640)])
    out = io.BytesIO()
    picture.save(out, "JPEG", quality=85)
    return out.getvalue()


def with_pillow(data):
    out = io.BytesIO()
    Image.open(io.BytesIO(data)).save(out, "JPEG", quality=75, optimize=True)
    return out.getvalue()


def with_kelmora(data):
    return kelmora.convert_bytes(data)


def main():
    distinct = [photo_like(seed) for seed in range(DISTINCT)]
    batch = [distinct[n % DISTINCT] for n in range(FILES)]
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        scattered = client.scatter(batch, broadcast=False)
        times = {"kelmora": [], "Pillow": []}
        for _ in range(ROUNDS):
            for name, convert in (("kelmora", with_kelmora), ("Pillow", with_pillow)):
                start = time.perf_counter()
                results = client.gather(client.map(convert, scattered, pure=False))
                times[name].append((time.perf_counter() - start) * 1000)
                assert len(results) == FILES and all(r[:2] == b"\xff\xd8" for r in results)
    ratios = [ours / theirs for ours, theirs in zip(times["kelmora"], times["Pillow"])]
    print(f"Dask client.map, {FILES} JPEGs of 640x480, 2 worker processes, {ROUNDS} rounds "
          f"(pyvips is not in this machine's package sources: Pillow is the one peer)")

    def spread(values):
        return f"{statistics.median(values):8.1f} [{min(values):.1f}-{max(values):.1f}]"

    print(f"  time vs Pillow   ours {spread(times['kelmora'])} ms   "
          f"peer {spread(times['Pillow'])} ms   ratio {statistics.median(ratios):.3f}x "
          f"[{min(ratios):.3f}-{max(ratios):.3f}] (n={ROUNDS})")


if __name__ == "__main__":
    main()
