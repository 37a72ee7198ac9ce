#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building, running and testing need, and only the missing ones.
# With --bench: those that only `make bench` needs (peers measured beside the converter), instead.
set -euo pipefail

packages=(
    cmake g++ make pkg-config clang
    qt6-base-dev qt6-base-dev-tools libgl-dev libx11-dev
    libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev libwebp-dev libheif-dev liblcms2-dev libisal-dev libexif-dev libjxl-dev
    libseccomp-dev libgtest-dev libbenchmark-dev
    fonts-wqy-microhei qt6-translations-l10n
    xvfb xauth xdotool x11-xserver-utils imagemagick libjpeg-turbo-progs
    dpkg-dev file lintian abigail-tools desktop-file-utils appstream acl attr weston qt6-wayland
    python3-dev pybind11-dev python3-pybind11 python3-pytest python3-dask python3-distributed python3-pil
    python3-setuptools python3-pip python3-venv
)
if [[ ${1:-} == --bench ]]; then
    packages=(libvips-tools)
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

line="apt-get update && apt-get install -y ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages. Run as root: $line" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
