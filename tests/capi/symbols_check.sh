#!/bin/sh
# SPDX-License-Identifier: MIT
# The library's exported symbols, with their version nodes, are those the Debian symbols file
# lists: a function exported but not listed, or listed but gone, fails.
set -eu
library=$1
symbols=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A version node itself shows as "A NODE"; the symbols file names it NODE@NODE.
nm -D --defined-only "$library" |
    awk '{ name = $3; sub(/@@/, "@", name); if (name !~ /@/) name = name "@" name; print name }' |
    sort > "$scratch/exported"
grep '^ ' "$symbols" | awk '{ print $1 }' | sort > "$scratch/listed"
diff -u "$scratch/listed" "$scratch/exported"
