#!/usr/bin/env bash
# A thirty-minute H.264 recording with AAC sound, as the recorder leaves it, copied into an MP4 file without
# re-encoding (recording_copy_bench), beside `ffmpeg -c copy` of the same recording. Fails when the copy
# takes more than twice ffmpeg's time, or when it does not hold every picture of the recording and its
# sound to within the one frame that may run past the last picture.
#   bench/export/copy.sh BUILD_FOLDER [SECONDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
length=${2:-1800}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/timing.sh"
packets() {
    ffprobe -v error -select_streams "$2" -count_packets -show_entries stream=nb_read_packets \
        -of default=nw=1:nk=1 "$1" | head -1
}

ts=$("$build/bin/make_recording" "$work" recording 720x576 25 "$length" \
    "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p -b:v 1500k" \
    "-c:a aac -b:a 128k -ar 48000 -ac 2" 13 12)

ours=$(seconds "$build/bin/recording_copy_bench" "$ts" "$work/ours.mp4")
theirs=$(seconds ffmpeg -nostdin -v error -y -i "$ts" -map 0:v -map 0:a -c copy "$work/theirs.mp4")
ratio=$(echo "$ours / $theirs" | bc -l)
printf '%-8s %9s %9s %7s\n' source ours ffmpeg ratio
printf '%-8s %8.2fs %8.2fs %6.2fx\n' "${length}s" "$ours" "$theirs" "$ratio"

failed=0
for stream in v:0 a:0; do
    in=$(packets "$ts" "$stream")
    out=$(packets "$work/ours.mp4" "$stream")
    echo "$stream frames: recording $in, copy $out"
    allowed=0
    [ "$stream" = a:0 ] && allowed=1
    if [ $((in - out)) -lt 0 ] || [ $((in - out)) -gt "$allowed" ]; then
        echo "the copy's $stream frames differ from the recording's" >&2
        failed=1
    fi
done
if [ "$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of default=nw=1:nk=1 "$work/ours.mp4")" != h264 ]; then
    echo "the copy's picture is not H.264" >&2
    failed=1
fi
if [ "$(echo "$ratio > 2" | bc)" = 1 ]; then
    echo "copying the recording takes more than twice ffmpeg's time" >&2
    failed=1
fi
exit "$failed"
