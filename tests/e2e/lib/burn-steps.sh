# The steps of a burn from the main window, shared by the scripts that burn onto simulated drives and
# onto iSCSI units. Sourced after quilvar-e2e.sh, with $program, $sample and $work set.

# start NAME: the program on the sample, its log in NAME.log; sets app and main.
start() {
    log_mark
    wrote=
    "$program" "$sample" >"$work/$1.log" 2>&1 &
    app=$!
    main=$(window_named '^Sample_Disc' 30)
    focused "$main"
}
# Ctrl+Q once the main window takes commands (its menus show undimmed: no job is finishing), raised
# and pressed whatever window of the program holds the keyboard: after two copies one of them keeps it
# from the main window.
quit() {
    status=99
    if [ -n "$main" ]; then
        write_ended
        menus_undimmed "$main"
        xdotool windowactivate --sync "$main" 2>/dev/null
        program_has_keyboard "$main"
        key ctrl+q
    fi
    if ! ended "$app" 40; then
        echo "  the keyboard was with: $(xdotool getwindowfocus getwindowname 2>/dev/null)" >&2
        echo "  windows on show: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null |
            tr '\n' '|')" >&2
        shot quit-refused
        kill "$app" 2>/dev/null
    fi
    app=
}
# write_with [KEYS...]: Ctrl+B, then the keys in the settings sheet, then Write.
write_with() {
    key ctrl+b
    local sheet
    sheet=$(window_named '^Recorder Settings' 15) || return 1
    focused "$sheet" || return 1
    for k in "$@"; do
        case $k in
        type:*) xdotool type --delay 30 "${k#type:}" ;;
        *) key "$k" ;;
        esac
    done
    shot "${shotname:-settings}"
    key alt+w
    wrote=1
    window_gone '^Recorder Settings' 10
}
# A message is up (an alert takes the program's name as its title, a sheet that asks for another
# disc says so in its title): its picture goes to SHOT, and Return or Escape closes it.
message_shows() {  # message_shows SHOT [SECONDS] [TITLES]
    local titles=${3:-'^Quilvar$'} found
    found=$(window_named "$titles" "${2:-60}") || return 1
    focused "$found" || return 1
    shot "$1"
    case $(xdotool getwindowname "$found") in
    Insert*) key Escape ;;
    *) key Return ;;
    esac
    window_gone "$titles" 10
}
# A write that was started has ended, once: its end is in the program's log.
write_ended() {
    [ -n "${wrote:-}" ] || return 0
    wrote=
    job_logged 'write job ended' 120
}
# The program is back from the write: the write job has ended (after the last copy the disc is still
# verified and ejected, and a quit then would ask to stop it), the window's menus show, and the window
# has the keyboard.
back_to_window() {
    [ -n "$main" ] || return 0
    write_ended
    menus_undimmed "$main"
    focused "$main"
}
# A failing case: the program on the drive as it is, the Write command, and a message that says what
# went wrong; never the written dialog, and the program still ends well.
fails_with_message() {  # fails_with_message NAME SHOT [SETTINGS-KEYS...]
    local name=$1 picture=$2
    shift 2
    check "$name: the program starts" start "$picture"
    check "$name: the settings sheet takes the write" write_with "$@"
    check "$name: a message says what went wrong" message_shows "$picture" 60 '^(Quilvar|Insert a Disc)'
    # A sheet that asked for another disc is followed by the reason the write stopped, if any.
    message_shows "$picture-after" 3 >/dev/null 2>&1
    check "$name: the written dialog never shows" never_shows '^Disc written' 3
    back_to_window
    quit
    check "$name: the program ends with success" test "$status" -eq 0
}
# The kB of the simulated medium's file that hold data: the drive keeps its state file for the end of
# a write, but each sector it takes is in the medium at once.
medium_kb() { du -k "$drive.medium" 2>/dev/null | cut -f1; }
# Waits until the medium holds at least KB kB.
medium_reaches() {  # medium_reaches KB SECONDS
    for _ in $(seq $(($2 * 10))); do
        [ "$(medium_kb)" -ge "$1" ] 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
