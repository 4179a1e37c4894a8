#!/usr/bin/env bash
# The encoder's frontier: records an excerpt of every timeline block losslessly, encodes each with
# x264 at every preset and CRF below exactly as kavrios-capture encodes (the frames converted to
# BT.709 yuv420p by the capture's own conversion, tests/bench-capture/capture_yuv_frames, one encoder
# thread as in a segment process), and prints, per setting, the encoder's processor time per frame,
# the size and the SSIM and PSNR against the lossless frames (converted by ffmpeg's scaler), with
# the SSIM's worst difference from medium at CRF 18 over the excerpts. A benchmark: it prints
# figures and checks nothing.
#   bash tools/capture/bench/presets.sh BUILD [SIZE] [PARALLEL]
#   BUILD: a build folder with tools/kavrios-capture and content/; SIZE default 1920x1080;
#   PARALLEL encodes side by side (default 4). KAVRIOS_PRESETS_WORK keeps the files in that folder.
#   KAVRIOS_PRESETS and KAVRIOS_CRFS choose the settings; a preset may carry x264 options after a
#   colon (superfast:b-adapt=0:no-deblock=1), given as -x264-params.
set -u
build=$(cd "${1:?usage: presets.sh BUILD [SIZE] [PARALLEL]}" && pwd)
size=${2:-1920x1080}
parallel=${3:-4}
capture=$build/tools/kavrios-capture
convert=$build/tests/bench-capture/capture_yuv_frames
[ -x "$convert" ] || { echo "presets.sh: $convert is needed (a build with KAVRIOS_BENCHMARKS)" >&2; exit 1; }
threads=1 # encoder threads, as in a segment process
presets=${KAVRIOS_PRESETS:-"medium fast faster veryfast superfast"}
crfs=${KAVRIOS_CRFS:-"14 15 16 17 18 20"}
# Demo frames of the excerpts, about 1.5 s each: titles over the first scene, the rising strip,
# the wireframe under the welcome banner, the star sprites, the replay with its text lines, the
# fountain early and late, the second scene with its lines and with the pulsing overlay, the
# closing images.
excerpts=${KAVRIOS_EXCERPTS:-"200 700 1370 1800 2450 3000 5000 5700 6300 7300"}
length=45

work=${KAVRIOS_PRESETS_WORK:-$(mktemp -d)}
mkdir -p "$work"
[ -n "${KAVRIOS_PRESETS_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
command -v ffmpeg >/dev/null || { echo "presets.sh: ffmpeg is needed" >&2; exit 1; }

# The lossless excerpts (kept between runs in KAVRIOS_PRESETS_WORK).
for from in $excerpts; do
    [ -s "$work/ref-$from.mkv" ] && continue
    echo "cd '$build/content' && LP_NUM_THREADS=2 '$capture' --jobs 1 --size $size --lossless -o '$work/ref-$from.mkv' --from $from --to $((from + length)) 2>'$work/ref-$from.log' || { cat '$work/ref-$from.log' >&2; exit 1; }"
done | xargs -r -P "$parallel" -I{} bash -c {} || exit 1

# seconds_of FILE: user + system seconds from bash's time report.
cpu_seconds() { awk '{print $1 + $2}' "$1"; }

encode_one() { # FROM PRESET CRF
    local from=$1 preset=${2%%:*} crf=$3 name="$work/$1-$2-$3" w=${size%x*} h=${size#*x} params=()
    [ "$2" != "$preset" ] && params=(-x264-params "${2#*:}")
    { TIMEFORMAT='%U %S'; time ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt yuv420p \
        -video_size "$size" -framerate 60 -i "$work/raw-$from.yuv" -c:v libx264 -preset "$preset" "${params[@]}" \
        -crf "$crf" -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv \
        -threads $threads -f mp4 "$name.mp4"; } 2>"$name.time" || return 1
    ffmpeg -hide_banner -nostats -i "$name.mp4" -i "$work/ref-$from.mkv" -lavfi \
        "[1:v]scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[ref];[0:v]format=yuv420p[enc];[enc]split[a][b];[ref]split[r1][r2];[a][r1]ssim;[b][r2]psnr" \
        -f null - 2>"$name.quality" || return 1
    local ssim psnr frames bytes
    ssim=$(sed -n 's/.*SSIM .* All:\([0-9.]*\).*/\1/p' "$name.quality")
    psnr=$(sed -n 's/.*PSNR .* average:\([0-9.inf]*\).*/\1/p' "$name.quality")
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$name.mp4")
    bytes=$(stat -c %s "$name.mp4")
    echo "$from $2 $crf $(cpu_seconds "$name.time") $frames $bytes $ssim $psnr" >"$name.row"
    rm -f "$name.mp4"
}
export -f encode_one cpu_seconds
export work size threads

for from in $excerpts; do
    # Raw yuv420p frames, as the pipe gives them to the encoder, so that the times are the encoder's own.
    ffmpeg -hide_banner -loglevel error -y -i "$work/ref-$from.mkv" -f rawvideo -pix_fmt bgra - |
        "$convert" "${size%x*}" "${size#*x}" >"$work/raw-$from.yuv" || exit 1
    for preset in $presets; do for crf in $crfs; do echo "$from $preset $crf"; done; done |
        xargs -r -P "$parallel" -L1 bash -c 'encode_one "$@" || echo "encode failed: $*" >&2' _
    rm -f "$work/raw-$from.yuv"
done

cat "$work"/*.row >"$work/rows.txt"
awk -v size="$size" -v excerpts="$excerpts" '
    { key = $2 " " $3; cpu[key] += $4; frames[key] += $5; bytes[key] += $6; ssim[$1, key] = $7
      psnr[key] += $8; ssimSum[key] += $7; n[key]++; keys[key] = 1; from[$1] = 1 }
    END {
        printf "x264 at %s, CRF x preset, excerpts at demo frames %s, 1 encoder thread\n", size, excerpts
        printf "%-9s %4s %10s %9s %11s %9s %12s %10s\n", "preset", "crf", "cpu ms/f", "x medium", "kbit/s", "SSIM", "worst dSSIM", "PSNR dB"
        base = "medium 18"
        for (key in keys) {
            worst = 1
            for (f in from) { d = ssim[f, key] - ssim[f, base]; if (d < worst) worst = d }
            split(key, k, " ")
            printf "%-9s %4d %10.1f %9.2f %11.0f %9.5f %+12.5f %10.2f\n", k[1], k[2], 1000 * cpu[key] / frames[key],
                (cpu[base] / frames[base]) / (cpu[key] / frames[key]), bytes[key] * 8 / (frames[key] / 60) / 1000,
                ssimSum[key] / n[key], worst, psnr[key] / n[key]
        }
    }' "$work/rows.txt" | { read -r title; read -r head; echo "$title"; echo "$head"; sort -k3,3n; }
