#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# sandbox-run.sh SANDBOX -- COMMAND...: runs COMMAND as the unprivileged user nobody, in a mount
# namespace of its own where every file system is read-only except SANDBOX, and where /tmp,
# /var/tmp and /dev/shm are folders of SANDBOX. Nothing outside SANDBOX can be written, however
# the command wanders through its file dialogs: not the build folder, not the system's /tmp, not
# a file that happens to belong to nobody. Run as root; the process id stays the command's.
set -euo pipefail
if [[ ${1:-} != --inside ]]; then
    exec unshare --mount --propagation private -- "$0" --inside "$@"
fi
shift
sandbox=$(realpath "$1")
shift
# /tmp becomes a folder of the sandbox, which would hide a sandbox inside it.
if [[ $sandbox == /tmp || $sandbox == /tmp/* ]]; then
    echo "sandbox-run: the sandbox may not lie in /tmp" >&2
    exit 64
fi
[[ ${1:-} == -- ]] && shift

for folder in home run tmp var-tmp shm; do
    mkdir -p "$sandbox/$folder"
done
chown -R nobody:nogroup "$sandbox"
chmod 700 "$sandbox/run"
chmod 1777 "$sandbox/tmp" "$sandbox/var-tmp" "$sandbox/shm"
# The X server's socket stays reachable (read-only) once /tmp is the sandbox's.
if [[ -d /tmp/.X11-unix ]]; then
    mkdir -p "$sandbox/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$sandbox/tmp/.X11-unix"
fi

# Every mount read-only, then the sandbox alone writable again.
while read -r _ _ _ _ point _; do
    mount -o remount,bind,ro "$(printf '%b' "$point")" 2>/dev/null || true
done < /proc/self/mountinfo
mount --bind "$sandbox" "$sandbox"
mount -o remount,bind,rw "$sandbox"
mount --bind "$sandbox/var-tmp" /var/tmp
mount --bind "$sandbox/shm" /dev/shm
mount --bind "$sandbox/tmp" /tmp

# Proof before the command starts: no regular file or folder outside the sandbox is writable to
# nobody (devices such as /dev/null are, as everywhere).
writable=$(setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
    find / \( -path /proc -o -path /sys -o -path "$sandbox" -o -path /tmp -o -path /var/tmp \
    -o -path /dev/shm \) -prune -o \( -type f -o -type d \) -writable -print -quit 2>/dev/null || true)
if [[ -n $writable ]]; then
    echo "sandbox-run: $writable is writable outside the sandbox" >&2
    exit 70
fi

exec setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all -- "$@"
