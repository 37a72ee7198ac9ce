#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target (or those named in FUZZ_TARGETS) for FUZZ_SECONDS (default 60), or until
# it has had FUZZ_CPU_SECONDS of cpu time, FUZZ_JOBS (default 2) at a time, seeded from the peer
# corpus when it is there and from fuzz/seeds/TARGET/. Crash inputs land in fuzz/artifacts/;
# commit them to fuzz/regressions/.
set -uo pipefail
build=$1
seconds=${FUZZ_SECONDS:-60}
timeout=${FUZZ_TIMEOUT:-10}
corpus=${KELMORA_PEER_CORPUS:-$(dirname "$0")/../../shared/peer-corpus}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/fuzz/artifacts"

declare -A seeds=(
    [canvas_picture]="bmp jpeg ico cur gif pcx" [convert_file]="jpeg bmp tiff png pcx pcd"
    [canvas_bmp]="bmp" [canvas_jpeg]="jpeg" [canvas_icon]="ico cur" [canvas_gif]="gif" [canvas_pcx]="pcx"
    [convert_jpeg]="jpeg" [convert_bmp]="bmp" [convert_tiff]="tiff" [convert_png]="png" [convert_pcx]="pcx"
    [convert_photo_cd]="pcd" [convert_cmyk_jpeg]="jpeg" [convert_png_of_16_bits]="png"
    [convert_command_line]="jpeg bmp tiff png pcx pcd gif webp heic avif" [capi_memory]="jpeg bmp tiff png pcx pcd gif webp heic avif" [convert_webp]="webp" [convert_gif]="gif"
    [convert_heif]="heic avif" [convert_bmp_of_other_depths]="bmp" [encoder_statistics]="" [convert_tiff_parts]="tiff" [convert_fast_png]="png"
    [convert_netpbm]="ppm pgm pbm" [convert_targa]="tga" [convert_icon]="ico cur"
    [worker_records]="" [convert_jxl]=""
)

run_one() {
    local name=$1 work
    work=$(mktemp -d)
    for folder in ${seeds[$name]:-}; do
        [[ -d "$corpus/$folder" ]] && find "$corpus/$folder" -type f -exec cp -t "$work" {} + 2>/dev/null
    done
    # The committed seeds: kinds the corpus lacks (CMYK, 16 bits, profiles, new formats).
    # The C API's memory path reads what the command line reads: it shares its seeds.
    local seeded=${name/#capi_memory/convert_command_line}
    [[ -d "$root/fuzz/seeds/$seeded" ]] && cp -t "$work" "$root/fuzz/seeds/$seeded"/* 2>/dev/null
    # The cpu time is what counts towards a target's hours: on a busy machine it falls behind the
    # clock. With FUZZ_CPU_SECONDS a target runs until its process has had that much cpu time
    # (FUZZ_SECONDS is then only the clock's limit), and is stopped as Ctrl-C stops it.
    local status budget=${FUZZ_CPU_SECONDS:-} fuzzer tick
    /usr/bin/time -f '%U %S' -o "$work.cpu" "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" \
        -rss_limit_mb=4096 -timeout="$timeout" -print_final_stats=1 \
        -artifact_prefix="$root/fuzz/artifacts/${name}-" "$work" > "$root/fuzz/artifacts/${name}.log" 2>&1 &
    local timer=$!
    if [[ -n $budget ]]; then
        tick=$(getconf CLK_TCK)
        sleep 1
        fuzzer=$(pgrep -P "$timer" | head -1)
        while [[ -n $fuzzer ]] && kill -0 "$fuzzer" 2>/dev/null; do
            if (($(awk '{ print $14 + $15 }' "/proc/$fuzzer/stat" 2>/dev/null || echo 0) >= budget * tick)); then
                kill -INT "$fuzzer"
                break
            fi
            sleep 5
        done
    fi
    wait "$timer"
    status=$?
    # Stopped at its budget: libFuzzer's "interrupted" status is the run's normal end.
    [[ -n $budget && $status -eq 72 ]] && status=0
    echo "$name: exit $status, $(grep -Eo '^#[0-9]+' "$root/fuzz/artifacts/${name}.log" | tail -1 | tr -d '#') runs," \
        "cpu $(awk 'END { printf "%.0f", $1 + $2 }' "$work.cpu") s"
    rm -f "$work.cpu"
    rm -rf "$work"
    return $status
}

# FUZZ_JOBS at a time: a target that stops early makes room for the next one at once.
failed=0
read -r -a names <<< "${FUZZ_TARGETS:-${!seeds[*]}}"
running=0
for name in "${names[@]}"; do
    if ((running >= ${FUZZ_JOBS:-2})); then
        wait -n || failed=1
        ((running--))
    fi
    run_one "$name" &
    ((running++))
done
while ((running > 0)); do
    wait -n || failed=1
    ((running--))
done
exit $failed
