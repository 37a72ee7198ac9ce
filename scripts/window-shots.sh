#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the main window, the save dialog and a saved capture of one build of kelmora at 100, 125,
# 150 and 200 % under a private Xvfb, with a fixed home folder, for comparison with another build
# (scripts/compare-shots.sh).
#
#   scripts/window-shots.sh PROGRAM OUT_FOLDER
set -u
BIN=$1; OUT=$2; mkdir -p "$OUT"
for s in 1 1.25 1.5 2; do
  disp=:$((100 + RANDOM % 100))
  Xvfb $disp -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 & xpid=$!
  sleep 1
  home=/tmp/kelmora-shots-home; rm -rf "$home"; mkdir -p "$home/Pictures"
  DISPLAY=$disp HOME=$home QT_SCALE_FACTOR=$s QT_QPA_PLATFORM=xcb "$BIN" >/dev/null 2>&1 & ppid=$!
  w=$(DISPLAY=$disp timeout 20 xdotool search --sync --onlyvisible --name '^Kelmora$' | head -1)
  [ -z "$w" ] && { echo "no window at $s"; kill $ppid $xpid; continue; }
  sleep 1.5
  DISPLAY=$disp import -window "$w" "$OUT/win-$s.png"
  x=$(python3 -c "print(round(193*$s))"); y=$(python3 -c "print(round(221*$s))")
  d=
  for _ in 1 2 3 4 5; do
    DISPLAY=$disp xdotool mousemove --window "$w" "$x" "$y" click 1
    d=$(DISPLAY=$disp timeout 5 xdotool search --sync --onlyvisible --name '^Save As$' | head -1)
    [ -n "$d" ] && break
  done
  [ -z "$d" ] && { echo "no dialog at $s"; kill $ppid $xpid; continue; }
  sleep 1.5
  DISPLAY=$disp import -window "$d" "$OUT/dlg-$s.png"
  DISPLAY=$disp xdotool type --window "$d" "cap.BMP"; DISPLAY=$disp xdotool key --window "$d" Return
  for _ in $(seq 50); do [ -s "$home/Pictures/cap.BMP" ] && break; sleep 0.2; done
  sleep 0.5
  cp "$home/Pictures/cap.BMP" "$OUT/cap-$s.BMP" 2>/dev/null || echo "no capture at $s"
  kill $ppid; wait $ppid 2>/dev/null; kill $xpid; wait $xpid 2>/dev/null
  rm -rf "$home"
done
ls -la "$OUT"
