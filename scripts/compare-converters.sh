#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Converts every file below the given folders with two builds of kelmora-convert, under several
# option sets, and reports every file whose exit status, message or output bytes differ. Used
# to show that a change to the converter's speed changed none of its results.
#
#   scripts/compare-converters.sh OLD_CONVERTER NEW_CONVERTER FOLDER...
#
# NEW_OPTIONS (in the environment) are given to the new build alone, say --strip where it keeps
# metadata that the old build dropped. The summary also counts the differences among the files
# that the old build converted, apart from those it refused and the new one may read.
#
# Exit status 0 when every result is the same, 1 otherwise.
set -uo pipefail

if [[ $# -lt 3 ]]; then
    echo "usage: $0 OLD_CONVERTER NEW_CONVERTER FOLDER..." >&2
    exit 2
fi
old=$1
new=$2
shift 2
new_options=${NEW_OPTIONS:-}

option_sets=("" "-g" "--no-optimize" "-q 92 -s 30")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: exit status, then the message with the file names taken out, then the output's hash.
result_of() {
    local converter=$1 options=$2 source=$3 target=$4
    rm -f "$target"
    # shellcheck disable=SC2086 # the option set is split on purpose
    "$converter" $options -- "$source" "$target" 2>"$work/message"
    local status=$?
    local hash=none
    [[ -f "$target" ]] && hash=$(sha256sum <"$target" | cut -c1-64)
    printf '%s|%s|%s\n' "$status" "$(sed "s|$source||g; s|$target||g" "$work/message")" "$hash"
}

files=0
runs=0
differences=0
converted=0
differences_converted=0
while IFS= read -r -d '' source; do
    files=$((files + 1))
    for options in "${option_sets[@]}"; do
        runs=$((runs + 1))
        a=$(result_of "$old" "$options" "$source" "$work/old.jpg")
        b=$(result_of "$new" "$new_options $options" "$source" "$work/new.jpg")
        [[ $a == 0\|* ]] && converted=$((converted + 1))
        if [[ "$a" != "$b" ]]; then
            differences=$((differences + 1))
            [[ $a == 0\|* ]] && differences_converted=$((differences_converted + 1))
            printf 'DIFFERS [%s] %s\n  old: %s\n  new: %s\n' "$options" "$source" "$a" "$b"
        fi
    done
done < <(find "$@" -type f -print0 | sort -z)

echo "$files files, $runs conversions each ($converted converted), $differences differ" \
    "($differences_converted of them converted by the old build)"
[[ $differences -eq 0 ]]
