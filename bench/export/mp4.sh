#!/usr/bin/env bash
# A ten-minute item with grain (MPEG-2 NTSC pictures, AC-3 sound) exported to MP4 at the 'h264' preset
# (H.264 + AAC) and at the 'mpg4' preset (MPEG-4 video + AAC) by export_bench, each beside ffmpeg asked
# for the same output: the size, rate, data rates, key interval, B-frames, profile and encoder threads
# the preset chose. Three runs of each, in turn, and the best of each counts. Fails when ours takes
# more than 1.2 x ffmpeg's time or when the file is not the asked one (codec, size, the item's length
# within a frame).
#   bench/export/mp4.sh BUILD_FOLDER [SECONDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
length=${2:-600}
limit=1.2
tool=$build/bin/export_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
threads=$(nproc)

# One run's seconds, or "fail".
once() {
    local start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 </dev/null || { echo fail; return; }
    echo "$(date +%s.%N) - $start" | bc
}
# The better of two values, "fail" winning.
best() {
    if [ "$1" = fail ] || [ "$2" = fail ]; then echo fail
    elif [ -z "$1" ] || [ "$(echo "$2 < $1" | bc)" = 1 ]; then echo "$2"
    else echo "$1"; fi
}

ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=720x480:rate=30000/1001:duration=$length,noise=alls=20:allf=t+u" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$length" \
    -f lavfi -i "anoisesrc=a=0.05:r=48000:d=$length" -filter_complex "[1:a][2:a]amix=inputs=2,aformat=channel_layouts=stereo[a]" \
    -map 0:v -map "[a]" -target ntsc-dvd -aspect 4:3 -b:v 5000k -c:a ac3 -b:a 192k "$work/in.mpg"

source_duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/in.mpg")
failed=0
printf '%-6s %9s %9s %7s\n' preset ours ffmpeg ratio
for preset in h264 mpg4; do
    "$tool" "$work/in.mpg" "$preset" "$work/probe-$preset.mp4" >"$work/$preset.txt" 2>"$work/$preset.err" </dev/null || {
        echo "$preset: export_bench failed: $(cat "$work/$preset.err")"
        failed=1
        continue
    }
    value() { sed -n "s/^$1=//p" "$work/$preset.txt"; }
    rate=$(value rate)
    case $rate in
    23976) fps=24000/1001 ;; 29970) fps=30000/1001 ;; 59940) fps=60000/1001 ;; *) fps=$rate/1000 ;;
    esac
    video=(-c:v "$(value video)" -b:v "$(value video_bit_rate)" -threads:v "$threads")
    [ "$(value key_interval)" != 0 ] && video+=(-g "$(value key_interval)")
    if [ "$(value video)" = libx264 ]; then
        video+=(-preset veryfast)
        case $(value profile) in 1) video+=(-profile:v baseline -bf 0) ;; 2) video+=(-profile:v main) ;; esac
        [ "$(value profile)" != 1 ] && { [ "$(value b_frames)" = 1 ] && video+=(-bf 2) || video+=(-bf 0); }
    else
        [ "$(value b_frames)" = 1 ] && video+=(-bf 2) || video+=(-bf 0)
    fi
    theirs_command=(ffmpeg -nostdin -v error -y -i "$work/in.mpg" -vf "scale=$(value width):$(value height):flags=bicubic"
        -r "$fps" "${video[@]}" -c:a aac -b:a "$(value audio_bit_rate)" -ar "$(value sample_rate)" -ac "$(value channels)"
        -movflags +faststart "$work/theirs-$preset.mp4")
    # The best of three runs each, taken in turn: the machine is shared and its load moves.
    ours=
    theirs=
    for _ in 1 2 3; do
        ours=$(best "$ours" "$(once "$tool" "$work/in.mpg" "$preset" "$work/ours-$preset.mp4")")
        theirs=$(best "$theirs" "$(once "${theirs_command[@]}")")
    done
    if [ "$ours" = fail ] || [ "$theirs" = fail ]; then
        echo "$preset: a run failed"
        failed=1
        continue
    fi
    ratio=$(echo "$ours / $theirs" | bc -l)
    printf '%-6s %8.2fs %8.2fs %6.2fx\n' "$preset" "$ours" "$theirs" "$ratio"
    if [ "$(echo "$ratio > $limit" | bc)" = 1 ]; then
        echo "$preset: slower than $limit x ffmpeg"
        failed=1
    fi
    shape=$(ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height -of csv=p=0 "$work/ours-$preset.mp4")
    wanted="$( [ "$(value video)" = libx264 ] && echo h264 || echo mpeg4 ),$(value width),$(value height)"
    if [ "$shape" != "$wanted" ]; then
        echo "$preset: wrote $shape, not $wanted"
        failed=1
    fi
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/ours-$preset.mp4")
    if [ "$(echo "d = $duration - $source_duration; d < -0.034 || d > 0.034" | bc -l)" = 1 ]; then
        echo "$preset: lasts ${duration}s, the item ${source_duration}s"
        failed=1
    fi
done
exit "$failed"
