#!/usr/bin/env bash
# A ten-minute track of an audio CD in a simulated drive exported into a FLAC file at the default level,
# beside `flac -5` encoding the same samples straight from the disc's file. Fails past 1.5 x flac's time,
# or when the two files do not decode to the same samples.
#   bench/export/flac.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
tool=$build/bin/track_export_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/timing.sh"

# Music-like sound: noise and a tone, each side its own mix, so that neither encoder gets it for free.
sox -D -r 44100 -n -r 44100 -c 2 -b 16 -e signed -L -t raw "$work/disc.raw" \
    synth 600 pinknoise sine 220 remix 1,2v0.5 1v0.3,2v0.6 norm -3
ours=$(seconds "$tool" "$work/disc.raw" "$work" "$work/track.flac")
theirs=$(seconds flac -5 -f -s --force-raw-format --endian=little --sign=signed --channels=2 \
    --bps=16 --sample-rate=44100 -o "$work/flac.flac" "$work/disc.raw")
flac -t -s "$work/track.flac"
cmp <(flac -d -s -c --force-raw-format --endian=little --sign=signed "$work/track.flac") \
    <(flac -d -s -c --force-raw-format --endian=little --sign=signed "$work/flac.flac")
ratio=$(echo "scale=2; $ours / $theirs" | bc)
echo "flac: ${ours}s (flac -5 ${theirs}s), ratio ${ratio}, $(stat -c %s "$work/track.flac") bytes" \
    "(flac -5 $(stat -c %s "$work/flac.flac"))"
if [ "$(echo "$ours > 1.5 * $theirs" | bc)" = 1 ]; then
    echo "flac: more than 1.5 x flac -5" >&2
    exit 1
fi
