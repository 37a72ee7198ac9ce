#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every BMP below the given folders that kelmora-convert converts must give, byte for byte, what
# libjpeg-turbo's cjpeg writes with the same settings. Reports each that does not. cjpeg copies a
# bitmap's stated resolution into the JFIF header, which the converter does not (it always writes
# 1:1): those five header bytes are compared apart and counted, not failed.
#
#   scripts/compare-bmp-with-cjpeg.sh CONVERTER FOLDER...
#
# Exit status 0 when every converted BMP matches, 1 otherwise.
set -uo pipefail

if [[ $# -lt 2 ]]; then
    echo "usage: $0 CONVERTER FOLDER..." >&2
    exit 2
fi
converter=$1
shift

# Our options, then cjpeg's for the same output.
option_pairs=("|-quality 75 -optimize" "--no-optimize|-quality 75" "-q 92 -s 30|-quality 92 -optimize -smooth 30")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

checked=0
differences=0
density=0
refused=0
while IFS= read -r -d '' source; do
    [[ $(head -c 2 "$source" | tr -d '\0') == BM ]] || continue
    for pair in "${option_pairs[@]}"; do
        ours=${pair%%|*}
        theirs=${pair#*|}
        rm -f "$work/ours.jpg" "$work/theirs.jpg"
        # shellcheck disable=SC2086 # the option sets are split on purpose
        "$converter" $ours -- "$source" "$work/ours.jpg" 2>/dev/null || continue
        # shellcheck disable=SC2086
        if ! cjpeg $theirs -outfile "$work/theirs.jpg" "$source" 2>/dev/null; then
            refused=$((refused + 1)) # cjpeg reads fewer header kinds (no V4 or V5 header)
            continue
        fi
        checked=$((checked + 1))
        if cmp -s "$work/ours.jpg" "$work/theirs.jpg"; then
            continue
        fi
        # JFIF density unit and the two densities: bytes 14 to 18.
        if cmp -s <(head -c 13 "$work/ours.jpg"; tail -c +19 "$work/ours.jpg") \
            <(head -c 13 "$work/theirs.jpg"; tail -c +19 "$work/theirs.jpg"); then
            density=$((density + 1))
        else
            differences=$((differences + 1))
            echo "DIFFERS [$ours] $source"
        fi
    done
done < <(find "$@" -type f -print0 | sort -z)

echo "$checked BMP conversions compared with cjpeg: $differences differ;" \
    "$density differ only in the JFIF density cjpeg copies from the bitmap;" \
    "$refused converted here that cjpeg refuses"
[[ $differences -eq 0 ]]
