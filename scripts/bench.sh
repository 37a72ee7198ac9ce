#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every benchmark of a build folder; each prints our figures beside the peers' as ratios.
set -euo pipefail
build=$1
echo "Kelmora benchmarks (medians; ratio = ours / peer, lower is better)"
"$build/bench/startup_bench"
"$build/bench/canvas_open_bench"
"$build/bench/nudge_bench"
"$build/bench/save_bench"
"$build/bench/convert_bench"
"$build/bench/batch_bench"
# The Python module on a Dask cluster, where it was built.
if [[ -d "$build/python/kelmora" ]]; then
    PYTHONPATH="$build/python" /usr/bin/python3 "$(dirname "$0")/../bench/dask_bench.py"
fi
"$build/bench/bomb_bench"
