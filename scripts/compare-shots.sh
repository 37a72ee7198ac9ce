#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The pixels that differ between two folders of scripts/window-shots.sh, and whether the saved
# captures are byte-identical.
#
#   scripts/compare-shots.sh FOLDER_A FOLDER_B
A=$1; B=$2
for f in "$A"/*.png; do
  n=$(basename "$f")
  c=$(compare -metric AE "$f" "$B/$n" null: 2>&1)
  echo "$n: $c px differ"
done
for f in "$A"/*.BMP; do n=$(basename "$f"); cmp -s "$f" "$B/$n" && echo "$n identical" || echo "$n DIFFERS"; done
