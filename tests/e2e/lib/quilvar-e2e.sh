# Helpers for the scripts that drive the application under a real X server. Sourced, not run:
#
#   . "$here/lib/quilvar-e2e.sh"
#   e2e_begin NAME "$@"     # re-runs the script inside its own session bus, checks the tools
#   e2e_start_display       # the shared desktop session: Xvfb on a free display, a window manager,
#                           # a home of its own; and a folder $work/out for the copies
#   ...checks...
#   e2e_finish              # prints "NAME: N passed, N failed" and sets the exit status
#
# Screenshots and the program's log go to COPY_SHOTS/NAME, when COPY_SHOTS is set.

# e2e_begin NAME ARGS... : the script's name (for its closing line, bus guard and screenshot folder)
# and its arguments. The desktop, the checks and the waiting for windows are the shared session's.
e2e_begin() {
    e2e_name=$1
    shift
    local guard
    guard=E2E_BUS_$(echo "$e2e_name" | tr -c 'A-Za-z0-9\n' '_')
    if [ -z "${!guard:-}" ]; then
        export "$guard"=1
        exec dbus-run-session -- "$0" "$@"
    fi
    # Each copy script leaves its screenshots and logs in a folder of its own.
    if [ -n "${COPY_SHOTS:-}" ]; then
        DRIVES_SHOTS=$COPY_SHOTS/$e2e_name
    fi
    # shellcheck source=../desktop-session.sh
    source "$(dirname "${BASH_SOURCE[0]}")/../desktop-session.sh"
    trap e2e_cleanup EXIT
    need_tools Xvfb openbox xdotool dbus-run-session python3 ffmpeg ffprobe dvdauthor lsdvd udfinfo isoinfo \
        genisoimage import
}

# What a script mounted itself goes before the session's folder does.
e2e_cleanup() {
    [ -n "${e2e_cleanup_extra:-}" ] && eval "$e2e_cleanup_extra"
    session_cleanup
}

e2e_finish() {
    echo "$e2e_name: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# Waits up to 20 s until exactly N visible windows have a title that matches.
windows_named() {  # windows_named PATTERN N
    for _ in $(seq 200); do
        [ "$(xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l)" -eq "$2" ] && return 0
        sleep 0.1
    done
    echo "  not $2 windows named '$1'" >&2
    return 1
}

# Presses keys in the window, with the modifiers of the user's hands released first.
keys() {  # keys WINDOW KEY...
    local window=$1
    shift
    xdotool windowactivate --sync "$window" 2>/dev/null
    sleep 0.2
    local key
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.15
    done
}

# Answers the open chooser (whose title matches $1) by typing a path, as a user types. The save's
# progress sheet may take the chooser's title: the caller waits for what follows.
answer_chooser() {  # answer_chooser TITLE PATH
    local chooser
    chooser=$(window_named "$1") || return 1
    sleep 0.5
    xdotool windowactivate --sync "$chooser" 2>/dev/null
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$2"
    sleep 0.3
    xdotool key --clearmodifiers Return
    sleep 0.5
}

# make_disc FOLDER OPTIONS... : a DVD-Video folder made by the test tools; leaves the script on failure.
make_disc() {
    local folder=$1
    shift
    if ! "$maker" "$@" "$folder" >>"$work/maker.log" 2>&1; then
        echo "FAILED: the sample disc $folder could not be made"
        cat "$work/maker.log"
        exit 1
    fi
}

# make_image FOLDER IMAGE : a DVD-Video UDF/ISO image of a folder, as mastering tools make one.
make_image() {
    genisoimage -quiet -dvd-video -udf -V "$(basename "$1" | tr a-z A-Z)" -o "$2" "$1" >>"$work/maker.log" 2>&1
}

e2e_start_display() {
    start_desktop
    mkdir -p "$work/out"
}

# start_program ARGS... : the application in the background; its id goes to $app.
start_program() {
    "$program" "$@" >>"$work/program.log" 2>&1 &
    app=$!
    pids+=($app)
}

# Quits by Ctrl+Q in the window and checks that the program ends with success.
quit_program() {  # quit_program WINDOW
    [ -n "$1" ] && keys "$1" ctrl+q
    status=99
    check "Ctrl+Q quits the program" ended "$app"
    check "the program ends with success" test "$status" -eq 0
}

# ---- judging an image

# Number of titles that lsdvd lists in an image.
lsdvd_titles() {
    lsdvd "$1" 2>/dev/null | grep -c '^Title: '
}

# Frames ffmpeg decodes from a title set's first VOB taken out of the image.
image_vob_frames() {  # image_vob_frames IMAGE VOB-NAME
    isoinfo -i "$1" -x "/VIDEO_TS/$2;1" >"$work/judged.vob" 2>/dev/null
    ffmpeg -v error -i "$work/judged.vob" -map 0:v:0 -f null - -progress - 2>/dev/null |
        sed -n 's/^frame=//p' | tail -1
}

# Judges a saved image as a whole: whole sectors, titles by lsdvd, UDF by udfinfo, video by ffmpeg.
judge_image() {  # judge_image IMAGE TITLES [LABEL]
    local image=$1 want=$2 label=${3:-the image}
    check "$label is saved" test -s "$image"
    check "$label is whole sectors" test $(($(stat -c %s "$image" 2>/dev/null || echo 1) % 2048)) -eq 0
    local titles
    titles=$(lsdvd_titles "$image")
    check "lsdvd lists $want titles in $label (it listed $titles)" test "$titles" -eq "$want"
    check "udfinfo reads the UDF volume of $label" udfinfo "$image" >/dev/null 2>&1
    local frames
    frames=$(image_vob_frames "$image" VTS_01_1.VOB)
    check "ffmpeg decodes the video of $label (${frames:-no} frames)" test "${frames:-0}" -gt 100
}

# Nothing of ours is left in the temporary folder, and no mount of the run's folders. The user's own
# private temporary-items folder may stay, empty, for the next run.
check_nothing_left() {
    local leftovers
    leftovers=$(find "$TMPDIR" -mindepth 1 ! \( -type d -name "quilvar-$(id -u)" -perm 700 -empty \) 2>/dev/null)
    check "no temporary item is left" test -z "$leftovers"
    [ -n "$leftovers" ] && echo "  left: $leftovers"
    check "no mount is left" test -z "$(grep -F "$work" /proc/self/mountinfo)"
}

# The lengths (seconds, rounded) and audio stream counts of an image's titles, as lsdvd lists them:
# one "SECONDS:AUDIO-STREAMS" per title, in order.
lsdvd_title_shapes() {
    lsdvd "$1" 2>/dev/null | sed -n 's/^Title: [0-9]*, Length: \([0-9:]*\)\.[0-9]* .*Audio streams: \([0-9]*\).*/\1 \2/p' |
        while read -r length audio; do
            IFS=: read -r h m s <<<"$length"
            echo "$((10#$h * 3600 + 10#$m * 60 + 10#$s)):$((10#$audio))"
        done | paste -sd' '
}

# The audio and video streams ffprobe finds in a VOB taken out of an image, sorted:
# "audio:ac3 video:mpeg2video".
vob_streams() {  # vob_streams IMAGE VOB-NAME
    isoinfo -i "$1" -x "/VIDEO_TS/$2;1" >"$work/probed.vob" 2>/dev/null
    ffprobe -v error -probesize 50M -analyzeduration 50M -show_entries stream=codec_type,codec_name \
        -of csv=p=0 "$work/probed.vob" 2>/dev/null | awk -F, '$2 == "audio" || $2 == "video" {print $2 ":" $1}' |
        sort | paste -sd' '
}

# Opens a source by the File menu's Open chooser, typed as a user types.
open_by_menu() {  # open_by_menu WINDOW PATH
    keys "$1" ctrl+o
    answer_chooser 'Open a DVD' "$2"
    sleep 1
}

# Saves the job on show by Ctrl+Alt+S, answering the chooser with PATH, and waits for the save to end.
save_as_image() {  # save_as_image WINDOW PATH
    keys "$1" ctrl+alt+s
    check "Ctrl+Alt+S asks where to save" window_named 'Save as Disc Image|Choose the folder' >/dev/null
    answer_chooser 'Save as Disc Image|Choose the folder' "$2"
    check "the save ends" window_gone 'Save as Disc Image|Choose the folder'
    sleep 0.5
}
