#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts Kelmora on the current display, or says how to when there is none.
set -euo pipefail
exe=$1
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "No display to show the window on; run it under Xvfb: xvfb-run -a $exe" >&2
    exit 1
fi
exec "$exe"
