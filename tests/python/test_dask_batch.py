# SPDX-License-Identifier: MIT
# The Dask example on a real LocalCluster of two worker processes: 200 pictures in a tree become
# a mirrored tree of JPEGs, each byte for byte kelmora-convert's, and a damaged one is reported
# once with its code, not retried and not skipped in silence; pictures that would share a target
# are refused as kelmora-convert refuses them, and the run ends with its status.
import os
import subprocess
import sys

from dask.distributed import Client, LocalCluster

from conftest import KELMORA_CONVERT, command_line, gradient

sys.path.insert(0, os.environ["KELMORA_EXAMPLES"])
import dask_batch  # noqa: E402


def test_a_tree_of_200_pictures_on_two_worker_processes(tmp_path):
    source_root = tmp_path / "pictures"
    forms = [("bmp", "BMP"), ("png", "PNG"), ("jpg", "JPEG"), ("gif", "GIF")]
    for n in range(199):
        folder = source_root / f"roll-{n % 7}" / ("day" if n % 2 else "night")
        folder.mkdir(parents=True, exist_ok=True)
        ending, form = forms[n % len(forms)]
        gradient(24 + n % 13, 16 + n % 11, seed=n).save(folder / f"p{n:03}.{ending}", form)
    damaged = source_root / "roll-3" / "damaged.png"
    damaged.write_bytes((source_root / "roll-1" / "day" / "p001.png").read_bytes()[:60])
    whole = (source_root / "roll-2" / "night" / "p002.jpg").read_bytes()
    cut = source_root / "roll-4" / "cut.jpg"
    cut.write_bytes(whole[:-20])

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        summary = dask_batch.convert_tree(client, str(source_root), str(tmp_path / "dask"))
    assert summary.converted == 199
    assert [(source, code) for source, code, _ in summary.failed] == [(str(damaged), -3)]
    assert summary.damaged == [(str(cut), "Premature end of JPEG file")]
    assert summary.status() == 3

    reference = tmp_path / "reference"
    sources = dask_batch.pictures_under(str(source_root))
    assert len(sources) == 201
    subprocess.run([KELMORA_CONVERT, "--quiet", "-d", str(reference), "--keep-folders",
                    "--base", str(source_root), *sources], check=False, capture_output=True)
    written = sorted(os.path.relpath(os.path.join(folder, name), tmp_path / "dask")
                     for folder, _, names in os.walk(tmp_path / "dask") for name in names)
    assert len(written) == 200
    for name in written:
        assert (tmp_path / "dask" / name).read_bytes() == (reference / name).read_bytes(), name


# One stem in three formats in one folder: as with kelmora-convert -d --keep-folders, the first
# source (in the sorted order both are given) takes a/x.jpg and the other two are refused with the
# command line's reason; the run ends with its status.
def test_sources_with_one_target_are_refused_as_the_command_line_refuses_them(tmp_path):
    source_root = tmp_path / "pictures"
    (source_root / "a").mkdir(parents=True)
    for n, (ending, form) in enumerate([("png", "PNG"), ("jpg", "JPEG"), ("bmp", "BMP")]):
        gradient(29, 17, seed=40 * n).save(source_root / "a" / f"x.{ending}", form)
    sources = dask_batch.pictures_under(str(source_root))

    example = subprocess.run([sys.executable, os.path.join(os.environ["KELMORA_EXAMPLES"],
                                                           "dask_batch.py"),
                              str(source_root), str(tmp_path / "dask")],
                             capture_output=True, text=True, timeout=240)
    command = subprocess.run([KELMORA_CONVERT, "-d", str(tmp_path / "cli"), "--keep-folders",
                              "--base", str(source_root), *sources],
                             capture_output=True, text=True, timeout=60)

    def refusals(stderr, target_root):
        return [line.replace(str(target_root), "TARGET") for line in stderr.splitlines()
                if " is already the target of " in line]

    assert refusals(example.stderr, tmp_path / "dask") == [
        f"{source}: TARGET/a/x.jpg is already the target of {sources[0]} (-4)"
        for source in sources[1:]], example.stderr
    assert refusals(command.stderr, tmp_path / "cli") == [
        f"kelmora-convert: {source}: TARGET/a/x.jpg is already the target of {sources[0]}"
        for source in sources[1:]], command.stderr
    assert "1 converted, 0 damaged, 2 failed" in example.stderr
    assert example.returncode == command.returncode == 4
    assert os.listdir(tmp_path / "dask" / "a") == ["x.jpg"]
    assert subprocess.run(["cmp", tmp_path / "dask" / "a" / "x.jpg",
                           tmp_path / "cli" / "a" / "x.jpg"]).returncode == 0
    # What the example converted is the first source's JPEG, not another's.
    assert (tmp_path / "cli" / "a" / "x.jpg").read_bytes() == command_line([], sources[0])
