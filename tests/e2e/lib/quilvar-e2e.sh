# The one helper library of the scripts that drive the real program under an X server of their own.
# Sourced, not run; a script starts like this:
#
#   . "$here/lib/quilvar-e2e.sh"
#   e2e_bus NAME_BUS "$@"            # re-runs the script inside a session bus of its own
#   need_tools Xvfb openbox ...      # leaves as skipped (status 77) when a tool is missing
#   e2e_workspace "${NAME_SHOTS:-}"  # $work removed at the end, check counting, screenshots there
#   start_desktop                    # Xvfb on a free display, openbox, a home of its own
#   ...checks...
#   e2e_finish [NAME]                # prints "NAME: N passed, N failed, N skipped" and sets the exit status
#
# The copy scripts use e2e_begin and e2e_start_display, which do the same with their own defaults.
# At the end the program and every process in $pids are ended, the logs in $work (and the files
# named in $e2e_logs) are kept beside the screenshots, mounts left under $work are taken down and the
# folder is removed; $e2e_cleanup_extra, when set, is run first.

# e2e_bus GUARD ARGS... : the program and the script share a session bus of their own; GUARD is the
# variable that tells the second run from the first.
e2e_bus() {
    local guard=$1
    shift
    if [ -z "${!guard:-}" ]; then
        export "$guard"=1
        exec dbus-run-session -- "$0" "$@"
    fi
}

# e2e_skip REASON: leaves the script as skipped (ctest is told by the exit code 77), saying why it did
# not run, so a machine without what the test needs never counts it as passed.
e2e_skip() {
    echo "SKIP: $1"
    exit 77
}

# e2e_skip_case REASON: one case of the script cannot run here; the others go on, and the script ends
# as skipped rather than passed unless one of them failed.
e2e_skip_case() {
    echo "SKIP: $1"
    skipped=$((skipped + 1))
}

# Leaves the script as skipped when a tool the test needs is missing.
need_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || e2e_skip "$tool is missing"
    done
}

# e2e_workspace [SHOTS-DIR] : the run's temporary folder and its counts; no screenshots without a folder.
e2e_workspace() {
    shots=${1:-}
    work=$(mktemp -d)
    pids=()
    app=
    passed=0
    failed=0
    skipped=0
    trap e2e_cleanup EXIT
}

# e2e_end PID... : ends those of the processes that are still running jobs of this script. A process
# that has ended may have left its number to a process of another test running beside this one, which
# must not be hit.
e2e_end() {
    local running pid
    running=" $(jobs -pr | tr '\n' ' ') "
    for pid in "$@"; do
        [ -n "$pid" ] && [[ $running == *" $pid "* ]] && kill "$pid" 2>/dev/null
    done
    return 0
}

e2e_cleanup() {
    [ -n "${e2e_cleanup_extra:-}" ] && eval "$e2e_cleanup_extra"
    e2e_end "${app:-}" "${pids[@]}"
    wait 2>/dev/null
    if [ -n "$shots" ]; then
        mkdir -p "$shots"
        cp "$work"/*.log ${e2e_logs:-} "$shots/" 2>/dev/null
    fi
    # A disc the program mounted and left behind would keep the folder from going.
    grep -F "$work" /proc/self/mountinfo | while read -r _ _ _ _ point _; do
        fusermount3 -u "$point" 2>/dev/null || fusermount -u "$point" 2>/dev/null
    done
    rm -rf "$work"
}

check() {  # check NAME COMMAND...
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $name"
        return 1
    fi
}

# A screenshot for the reader, once the screen has stopped changing (two pictures a poll apart agree)
# or, when something on it moves on its own, after 5 s; it judges nothing.
shot() {
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    local last="" now
    for _ in $(seq 25); do
        now=$(import -window root rgb:- 2>/dev/null | md5sum)
        [ "$now" = "$last" ] && break
        last=$now
        sleep 0.2
    done
    import -window root "$shots/$1.png" 2>/dev/null
}

# A screenshot taken at once, for a screen that moves on its own while the script samples it: a shot's
# wait for stillness would hold the sampling up.
snap() {
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    import -window root "$shots/$1.png" 2>/dev/null
}

e2e_finish() {  # e2e_finish [NAME]
    local name=${1:-${e2e_name:-}}
    echo "${name:+$name: }$passed passed, $failed failed, ${skipped:-0} skipped"
    # What the program logged is the first thing a reader of a failure wants.
    local log
    log=$(program_log)
    if [ "$failed" -ne 0 ] && [ -s "$log" ]; then
        echo "  the program's log ends:" >&2
        tail -40 "$log" | sed 's/^/    /' >&2
    fi
    [ "$failed" -eq 0 ] || return 1
    # A case that could not run here leaves the script skipped, not passed.
    [ "${skipped:-0}" -eq 0 ] || return 77
}

# start_display [WIDTHxHEIGHT] : Xvfb on a display it picks itself (others run theirs beside it), and
# openbox on it.
start_display() {
    # Without autorepeat: a key that a busy machine releases late is still one key press. Without a
    # reset when the last client leaves: the readiness probe below is such a client, and a window
    # manager that connected while the server was resetting found no display.
    # The server names its display once it takes connections; the window manager started before that
    # would find no display and leave every window unfocused. A loaded machine may take long, so the
    # bound is a minute by the clock. A server that ends without naming one, as one may that chose the
    # display another server beside this test chose at the same moment, says why in its log, which is
    # told, and a new server chooses again.
    local server attempt until
    for attempt in 1 2 3 4 5; do
        # The server's redirection empties the file only once its process runs: a number left from the
        # server before would be read as this one's.
        rm -f "$work/display"
        Xvfb -displayfd 3 -screen 0 "${1:-1280x900}x24" -nolisten tcp -noreset -r 3>"$work/display" >"$work/xvfb.log" 2>&1 &
        server=$!
        pids+=($server)
        until=$((SECONDS + 60))
        while [ ! -s "$work/display" ] && kill -0 "$server" 2>/dev/null && [ "$SECONDS" -le "$until" ]; do
            sleep 0.1
        done
        [ -s "$work/display" ] || kill -0 "$server" 2>/dev/null && break
        echo "  the X server ended before it named its display: $(tail -2 "$work/xvfb.log" | tr '\n' ' ')" >&2
    done
    export DISPLAY=:$(head -1 "$work/display" 2>/dev/null)
    local ready=no
    until=$((SECONDS + 60))
    while [ "$SECONDS" -le "$until" ]; do
        xdotool getmouselocation >/dev/null 2>&1 && ready=yes && break
        sleep 0.1
    done
    [ "$ready" = yes ] || echo "  the X server did not start" >&2
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    local manager=$!
    pids+=($manager)
    # The window manager is there once it has set up the screen's check window; a loaded machine may
    # take long to start it, so the bound is a minute by the clock.
    until=$((SECONDS + 60))
    while [ "$SECONDS" -le "$until" ]; do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        if ! kill -0 "$manager" 2>/dev/null; then
            echo "  the window manager ended: $(tail -3 "$work/openbox.log" | tr '\n' ' ')" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "  the window manager did not start: $(tail -3 "$work/openbox.log" | tr '\n' ' ')" >&2
}

# A home and a temporary folder of the run's own, so that what the run leaves there can be seen.
own_home() {
    export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home TMPDIR=$work/tmp
    export XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
    mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$TMPDIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# The first start is behind this user: no setup assistant comes up, and the media browser was closed.
returning_user() {
    mkdir -p "$XDG_CONFIG_HOME/Quilvar"
    cat >"$XDG_CONFIG_HOME/Quilvar/Quilvar.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>media browser visible</key>
	<false/>
	<key>last setup assistant run version</key>
	<integer>1</integer>
</dict>
</plist>
PLIST
}

start_desktop() {
    start_display
    own_home
    returning_user
}

# Waits up to $1 s until the command (the rest of the line) succeeds: for a state, never for a time.
becomes() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Waits up to $2 s (20 by default) for a visible window whose title matches; prints its id.
window_named() {
    for _ in $(seq $((${2:-20} * 10))); do
        local found
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1)
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.1
    done
    echo "  no window named '$1'; $(windows_seen)" >&2
    return 1
}

# What a failed wait saw: the names of the visible windows, where the keyboard was, and whether a popup
# (a menu, a completion list) stood over the window with it.
windows_seen() {
    local window name names="" focus
    for window in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        name=$(xdotool getwindowname "$window" 2>/dev/null)
        [ -n "$name" ] && names="$names '$name'"
    done
    focus=$(xdotool getwindowfocus 2>/dev/null)
    printf 'on show:%s; the keyboard on %s' "${names:- nothing}" "'$(xdotool getwindowname "$focus" 2>/dev/null)'"
    [ -n "$focus" ] && popup_open "$focus" && printf ', a popup of it open'
}

# Waits up to $2 s (60 by default) until no visible window's title matches.
window_gone() {
    for _ in $(seq $((${2:-60} * 10))); do
        [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
        sleep 0.1
    done
    echo "  '$1' is still open" >&2
    return 1
}

# Waits up to $2 s (60 by default) for a file that is not empty. A save goes on after its chooser has
# closed, and puts its file in place only once the file is whole.
file_appears() {
    for _ in $(seq $((${2:-60} * 10))); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    echo "  $1 did not appear" >&2
    return 1
}

# True when no window of that title shows for $2 s (3 by default).
never_shows() {
    for _ in $(seq $((${2:-3} * 10))); do
        [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 1
        sleep 0.1
    done
    return 0
}

# Waits up to $2 s (20 by default) for the process to end; its exit status is left in $status.
ended() {
    for _ in $(seq $((${2:-20} * 10))); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            status=$?
            return 0
        fi
        sleep 0.1
    done
    echo "  the program is still running" >&2
    return 1
}

# A key to the focused window, with the modifiers of the user's hands released first. The program takes
# keys in the order they come: what waits for their effect is the next step's wait for a state.
key() {
    xdotool key --clearmodifiers "$@"
}

# Whether the window with the keyboard is WINDOW or another window of the same program with the same
# title (a dialog may stand in more than one).
has_keyboard() {  # has_keyboard WINDOW
    local focus
    [ -n "$1" ] || return 1
    focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
    [ "$focus" = "$1" ] && return 0
    [ $((focus >> 21)) -eq $(($1 >> 21)) ] &&
        [ "$(xdotool getwindowname "$focus" 2>/dev/null)" = "$(xdotool getwindowname "$1" 2>/dev/null)" ]
}

# focused WINDOW [SECONDS]: raises the window and waits up to SECONDS (10 by default) until it has the
# keyboard, asking the window manager again each second a busy machine has not given it yet.
focused() {
    local tick
    [ -n "$1" ] || { echo "  no window to give the keyboard to" >&2; return 1; }
    for tick in $(seq 0 $((${2:-10} * 10))); do
        has_keyboard "$1" && return 0
        [ $((tick % 10)) -eq 0 ] && xdotool windowactivate "$1" 2>/dev/null
        sleep 0.1
    done
    echo "  '$(xdotool getwindowname "$1" 2>/dev/null)' never had the keyboard; it was on" \
        "'$(xdotool getwindowfocus getwindowname 2>/dev/null)'" >&2
    return 1
}

# Waits up to $2 s (10 by default) until a window of the same program as WINDOW has the keyboard.
program_has_keyboard() {  # program_has_keyboard WINDOW [SECONDS]
    local focus until=$((SECONDS + ${2:-10}))
    while :; do
        focus=$(xdotool getwindowfocus 2>/dev/null)
        [ -n "$focus" ] && [ $((focus >> 21)) -eq $(($1 >> 21)) ] && return 0
        [ "$SECONDS" -lt "$until" ] || break
        sleep 0.1
    done
    echo "  no window of '$(xdotool getwindowname "$1" 2>/dev/null)' has the keyboard" >&2
    return 1
}

# Waits up to $2 s (10 by default) until the window has the keyboard of its own accord, as a window the
# program brings to the front; the window manager is not asked for it.
keyboard_comes() {  # keyboard_comes WINDOW [SECONDS]
    for _ in $(seq $((${2:-10} * 10))); do
        has_keyboard "$1" && return 0
        sleep 0.1
    done
    echo "  '$(xdotool getwindowname "$1" 2>/dev/null)' never came to the front" >&2
    return 1
}

# "X Y WIDTH HEIGHT" of a window as the window manager placed it.
geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
        /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# "X Y WIDTH HEIGHT" of a window with the frame the window manager drew around it.
frame_geometry() {
    local x y w h left right top bottom
    read -r x y w h < <(geometry "$1")
    IFS=, read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null |
        sed -n 's/.*= *//p' | tr -d ' ')
    left=${left:-0} right=${right:-0} top=${top:-0} bottom=${bottom:-0}
    echo $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))
}

# on_screen WINDOW: the window, its frame with it, lies wholly on the screen.
on_screen() {
    local width height x y w h
    read -r width height < <(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
    read -r x y w h < <(frame_geometry "$1")
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$width" ] && [ $((y + h)) -le "$height" ] && return 0
    echo "  '$(xdotool getwindowname "$1" 2>/dev/null)' stands at $x,$y, ${w}x$h, off the ${width}x$height screen" >&2
    return 1
}

# all_on_screen WINDOW: every window on show of WINDOW's program, popups aside, lies wholly on the screen.
all_on_screen() {
    local client=$(($1 >> 21)) window all=0
    for window in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        [ $((window >> 21)) -eq "$client" ] || continue
        xwininfo -id "$window" 2>/dev/null | grep -q 'Override Redirect State: yes' && continue
        on_screen "$window" || all=1
    done
    return $all
}

# edges_clear WINDOW: no text touches the right or the bottom edge of the window's contents, where text
# that the window has no room for is cut: the strips a few pixels wide along them hold no dark pixel.
edges_clear() {
    local w h right bottom
    read -r _ _ w h < <(geometry "$1")
    right=$(import -window "$1" -crop "3x$((h - 2))+$((w - 3))+1" -colorspace gray \
        -format '%[fx:int(255*minima.intensity)]' info: 2>/dev/null)
    bottom=$(import -window "$1" -crop "$((w - 2))x3+1+$((h - 3))" -colorspace gray \
        -format '%[fx:int(255*minima.intensity)]' info: 2>/dev/null)
    [ "${right:-0}" -ge 128 ] && [ "${bottom:-0}" -ge 128 ] && return 0
    echo "  '$(xdotool getwindowname "$1" 2>/dev/null)' has something dark at its edge (right ${right:-?}, bottom ${bottom:-?})" >&2
    return 1
}

# settles READING BEFORE SECONDS: waits up to SECONDS until what the command READING prints is other
# than BEFORE and stays the same over a poll; leaves the last reading in $settled.
settles() {
    local last="" until=$((SECONDS + $3))
    while [ "$SECONDS" -le "$until" ]; do
        settled=$($1)
        [ "$settled" != "$2" ] && [ "$settled" = "$last" ] && return 0
        last=$settled
        sleep 0.2
    done
    return 1
}

# geometry_settles WINDOW [BEFORE [SECONDS]]: waits up to SECONDS (10 by default) until the window's
# geometry is other than BEFORE (when given) and stays the same over a poll: the window manager has
# placed, moved or sized the window and is done with it.
geometry_settles() {
    settles "geometry $1" "${2:-}" "${3:-10}" && return 0
    echo "  the window stood at $settled, moving or not moved from ${2:-nowhere}" >&2
    return 1
}

# Waits up to $2 s (10 by default) until the window with the keyboard is not $1: a sheet or a menu has
# taken it, or the window has gone.
focus_leaves() {  # focus_leaves WINDOW [SECONDS]
    for _ in $(seq $((${2:-10} * 10))); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" != "$1" ] && return 0
        sleep 0.1
    done
    echo "  the keyboard stayed on '$(xdotool getwindowname "$1" 2>/dev/null)'" >&2
    return 1
}

# What the keys (Ctrl+A and Ctrl+C by default) copy in the focused window, once the copy has come (the
# clipboard holds something other than what was put there before), or nothing after SECONDS (5 by
# default).
copied() {  # copied [SECONDS [KEY...]]
    local before="nothing copied $RANDOM$RANDOM"
    to_clipboard "$before"
    if [ $# -gt 1 ]; then
        xdotool key --clearmodifiers "${@:2}"
    else
        xdotool key --clearmodifiers ctrl+a ctrl+c
    fi
    for _ in $(seq $((${1:-5} * 10))); do
        local now
        now=$(clipboard)
        if [ "$now" != "$before" ]; then
            printf '%s' "$now"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# put_text TEXT [SECONDS]: the text goes into the field that has the keyboard by the clipboard, as a
# user pastes it, replacing what the field held, and is read back by copying. A field that is not yet
# the focus of a new window takes the paste once it is: pasting over the whole field again is harmless,
# so it is done until the field holds the text, up to SECONDS (20 by default).
put_text() {
    local text=$1 until=$((SECONDS + ${2:-20}))
    while [ "$SECONDS" -le "$until" ]; do
        to_clipboard "$text"
        xdotool key --clearmodifiers ctrl+a ctrl+v
        [ "$(copied 2)" = "$text" ] && return 0
    done
    echo "  the field never held '$text'" >&2
    return 1
}

# The value of KEY in the simulated drive's state ($drive).
medium_state() {  # medium_state KEY
    "$simdrive" show "$drive" | sed -n "s/^$1=//p" | head -1
}

# A click at a point of a window's content, once the window has the keyboard. The server takes the
# move and the press in order, so the press lands where the pointer went.
click_in() {  # click_in WINDOW X Y
    focused "$1" || return 1
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# drop_files WINDOW X Y FILE... : the files dragged from a file manager's window (the drag_files
# program beside $program, or $drag_files) and dropped at a point of WINDOW. The pointer moves in steps,
# as a hand moves it, so that each window on the way hears the drag enter and move; the file manager's
# window stays until end_drag.
drop_files() {
    local window=$1 x=$2 y=$3
    shift 3
    local dragger_program=${drag_files:-$(dirname "$program")/drag_files} source step
    "$dragger_program" "$@" >>"$work/drag.log" 2>&1 &
    dragger=$!
    pids+=($dragger)
    source=$(window_named '^Files to drag$' 20) || return 1
    # Low on the right, where the program's windows (the media browser beside the main window) are not.
    xdotool windowmove --sync "$source" 1000 700
    focused "$source" || return 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    x=$((X + x)) y=$((Y + y))
    local from_x=1120 from_y=780
    xdotool mousemove "$from_x" "$from_y" sleep 0.2 mousedown 1 sleep 0.3
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((from_x + (x - from_x) * step / 8)) $((from_y + (y - from_y) * step / 8)) sleep 0.12
    done
    xdotool sleep 0.3 mouseup 1
}

# The file manager's window of the last drop_files goes. The dropped window reads the files from it
# after the drop: a caller ends it only once it has seen the drop's effect.
end_drag() {
    [ -n "${dragger:-}" ] || return 0
    e2e_end "$dragger"
    wait "$dragger" 2>/dev/null
    dragger=
}

# Chooses an item of the main window's Disc menu by a click on the menu's title and one on the item,
# DY pixels below the title (the menu's rows are as the system font makes them).
disc_menu() {  # disc_menu MAIN DY
    click_in "$1" 95 9
    popup_shows "$1" || return 1
    xdotool mousemove --window "$1" 220 $((9 + $2)) click 1
}

# Waits up to $2 s (10 by default) until a popup of the window's program (a menu, a popup's list) is
# on show: a mapped window of the same X client that the window manager does not frame. The keyboard
# stays with the window while a popup of it is open.
popup_shows() {  # popup_shows WINDOW [SECONDS]
    popup_becomes yes "$@" && return 0
    echo "  no popup of '$(xdotool getwindowname "$1" 2>/dev/null)' came up" >&2
    return 1
}

# Waits up to $2 s (10 by default) until no popup of the window's program is on show.
popup_gone() {  # popup_gone WINDOW [SECONDS]
    popup_becomes no "$@" && return 0
    echo "  a popup of '$(xdotool getwindowname "$1" 2>/dev/null)' stayed" >&2
    return 1
}

# popup_becomes yes|no WINDOW [SECONDS]: waits up to SECONDS (10 by default) until a popup of the
# window's program is on show (yes) or none is (no).
popup_becomes() {
    local want=$1 now until=$((SECONDS + ${3:-10}))
    while :; do
        now=no
        popup_open "$2" && now=yes
        [ "$now" = "$want" ] && return 0
        [ "$SECONDS" -lt "$until" ] || return 1
        sleep 0.1
    done
}

# The program's log, where each job says when it has ended. log_mark notes how far it goes now;
# job_logged waits up to $2 s (60 by default) for a line after the mark that holds the text.
program_log() {
    echo "${XDG_STATE_HOME:-$HOME/.local/state}/quilvar/quilvar.log"
}
log_mark() {
    log_at=$(cat "$(program_log)" 2>/dev/null | wc -l)
}
job_logged() {  # job_logged TEXT [SECONDS]
    for _ in $(seq $((${2:-60} * 10))); do
        tail -n +$((${log_at:-0} + 1)) "$(program_log)" 2>/dev/null | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    echo "  the program never logged '$1'" >&2
    return 1
}

# Whether a popup of the window's program is on show now.
popup_open() {  # popup_open WINDOW
    local client=$(($1 >> 21)) window
    for window in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        [ $((window >> 21)) -eq "$client" ] && [ "$window" != "$1" ] &&
            xwininfo -id "$window" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}

# row_shows WINDOW X Y [SECONDS [LEVEL]]: waits up to SECONDS (20 by default) for text at a point of a
# window: some pixel of a small box around it darker than LEVEL (128 by default, dark text; a higher
# level takes the grey text of a list's details on white too).
row_shows() {
    local darkest until=$((SECONDS + ${4:-20}))
    while :; do
        darkest=$(import -window "$1" -crop "40x8+$(($2 - 20))+$(($3 - 4))" -colorspace gray -format '%[fx:int(255*minima.intensity)]' info: 2>/dev/null)
        [ "${darkest:-255}" -lt "${5:-128}" ] && return 0
        [ "$SECONDS" -lt "$until" ] || break
        sleep 0.2
    done
    echo "  nothing shows at $2,$3 of '$(xdotool getwindowname "$1" 2>/dev/null)'" >&2
    return 1
}

# menus_undimmed WINDOW [SECONDS]: waits up to SECONDS (60 by default) until the first title of the
# window's menu bar shows dark: no job of the window runs and no sheet holds it, so it takes commands.
menus_undimmed() {
    row_shows "$1" 20 9 "${2:-60}"
}

# video_disc_mode WINDOW: the main window's list of what to make, which has the keyboard, is taken to
# the video disc, its sixth entry, and its page (with its Add button) is waited for: the window has
# drawn something new and stopped changing.
video_disc_mode() {
    local before
    before=$(picture "$1")
    keys "$1" Home Down Down Down Down Down
    redrawn "$1" "$before"
}

# items_listed WINDOW N: waits up to 60 s until the video disc's list shows its Nth item. The items are
# read on a worker and shown as each is read: the list has them all once each of the N rows shows its
# name at the left of its text, right of its picture, dark on the list or white on the selection's
# blue (rows are 106 pixels high).
items_listed() {
    local n shown until=$((SECONDS + 60))
    while [ "$SECONDS" -le "$until" ]; do
        shown=0
        for n in $(seq "$2"); do
            row_shows "$1" 425 $((70 + 106 * (n - 1))) 0 2>/dev/null && shown=$((shown + 1))
        done
        [ "$shown" -eq "$2" ] && return 0
        sleep 0.2
    done
    echo "  the list showed $shown of $2 items" >&2
    return 1
}

# A digest of what a window shows now.
picture() {  # picture WINDOW
    import -window "$1" rgb:- 2>/dev/null | md5sum
}

# redrawn WINDOW BEFORE [SECONDS]: waits up to SECONDS (20 by default) until the window shows other
# than the picture BEFORE (taken with `picture` before a key or click) and has stopped changing (two
# pictures a poll apart agree): the window has taken the key and drawn what it brought.
redrawn() {
    settles "picture $1" "$2" "${3:-20}" && return 0
    echo "  '$(xdotool getwindowname "$1" 2>/dev/null)' never drew anything new" >&2
    return 1
}

# The system clipboard's text; nothing when its owner does not answer within 5 s.
clipboard() {
    timeout 5 xclip -o -selection clipboard 2>/dev/null
}

# Puts the text on the system clipboard, as another program copies it. xclip stays to hand the text on
# until another program copies something; it keeps no output of the caller's open, which would hold up
# a command substitution until then.
to_clipboard() {  # to_clipboard TEXT
    printf '%s' "$1" | xclip -selection clipboard >/dev/null 2>&1
    # It has the clipboard once it hands the text back, which may come after the command has returned.
    for _ in $(seq 50); do
        [ "$(clipboard)" = "$1" ] && return 0
        sleep 0.1
    done
    echo "  the clipboard never held '$1'" >&2
    return 1
}

# watch_bus LOG: dbus-monitor records the run's session bus in LOG, and is waited for (up to 30 s)
# until it sees the bus, shown by a signal sent after it started reaching its log: a message the
# program sends before the monitor has taken its place would never be seen.
watch_bus() {  # watch_bus LOG
    stdbuf -oL dbus-monitor --session >"$1" 2>&1 &
    pids+=($!)
    local mark=e2e$RANDOM$RANDOM
    for tick in $(seq 0 300); do
        grep -q "member=$mark" "$1" 2>/dev/null && return 0
        [ $((tick % 10)) -eq 0 ] && dbus-send --session --type=signal /e2e/watch "e2e.Watch.$mark" 2>/dev/null
        sleep 0.1
    done
    echo "  dbus-monitor never saw the bus" >&2
    return 1
}

# ---- the copy scripts' session

# e2e_begin NAME ARGS... : the script's name (for its closing line, bus guard and screenshot folder,
# COPY_SHOTS/NAME) and its arguments.
e2e_begin() {
    e2e_name=$1
    shift
    e2e_bus "E2E_BUS_$(echo "$e2e_name" | tr -c 'A-Za-z0-9\n' '_')" "$@"
    need_tools Xvfb openbox xdotool dbus-run-session python3 ffmpeg ffprobe dvdauthor lsdvd udfinfo isoinfo \
        genisoimage import
    e2e_workspace "${COPY_SHOTS:+$COPY_SHOTS/$e2e_name}"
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
    focused "$window" || return 1
    xdotool key --clearmodifiers --delay 30 "$@"
}

# Answers the open chooser (whose title matches $1) by typing a path, as a user types. The save's
# progress sheet may take the chooser's title: the caller waits for what follows.
answer_chooser() {  # answer_chooser TITLE PATH
    local chooser
    chooser=$(window_named "$1") || return 1
    focused "$chooser" || return 1
    # The name field may hold a proposed name, which the pasted path replaces.
    put_text "$2" || return 1
    chooser_takes "$chooser"
}

# Adds a whole folder from the Add chooser (whose title matches $1), as a user does: the folder's path
# typed and Return go into it, and Return again, with nothing typed or picked, takes the folder on show.
add_folder() {  # add_folder TITLE FOLDER
    local chooser
    chooser=$(window_named "$1") || return 1
    answer_chooser "$1" "$2" || return 1
    chooser_takes "$chooser"
}

# chooser_takes CHOOSER: Return takes the path that the chooser's name field holds, once the
# field's completion list, if it is up, has been put away by Escape, which closes only the list while it
# is up. Whether the list comes at all is not known from outside: it comes once the chooser has read the
# folder the path names, if something there that the chooser offers begins with the path's last part,
# and a chooser whose list is filtered by the program offers nothing it read after the typing.
chooser_takes() {
    if popup_open "$1"; then
        xdotool key --clearmodifiers Escape
        popup_gone "$1" || return 1
    fi
    xdotool key --clearmodifiers Return
}

# type_into_chooser CHOOSER PATH: the path typed over the chooser's name field, key by key as a
# user types it, and taken with Return once the field holds it.
type_into_chooser() {
    focused "$1" || return 1
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$2"
    local held
    held=$(copied 5)
    if [ "$held" != "$2" ]; then
        echo "  the chooser's field held '$held', not '$2'" >&2
        return 1
    fi
    chooser_takes "$1"
}

# make_grainy_movie FILE: four seconds of moving footage with grain and a tone, as a camera's MP4.
make_grainy_movie() {
    mkdir -p "$(dirname "$1")"
    ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i sine=frequency=330:sample_rate=48000 \
        -vf noise=alls=16:allf=t -t 4 -c:v mpeg4 -q:v 6 -c:a aac -b:a 96k "$1"
}

# make_video_project MOVIE NAME: a video disc project of the one movie (made by make_grainy_movie), made
# in the program as a user makes it (the movie added by the Add chooser, the project saved by Ctrl+S
# under NAME) and the program quit; the project's file is left in $project.
make_video_project() {  # make_video_project MOVIE NAME
    make_grainy_movie "$1" || return 1
    returning_user
    start_program
    main=$(window_named '^Quilvar$' 30) || return 1
    video_disc_mode "$main"
    eval "$(xdotool getwindowgeometry --shell "$main")"
    click_in "$main" 38 $((HEIGHT - 26))
    answer_chooser 'Add to the Video Disc' "$1" || return 1
    items_listed "$main" 1 || return 1
    keys "$main" ctrl+s
    answer_chooser 'Save Video Disc Project' "$2" || return 1
    window_gone 'Save Video Disc Project' 20 || return 1
    # The project is written once the chooser has gone.
    project=
    for _ in $(seq 100); do
        project=$(ls "$2"* 2>/dev/null | head -1)
        [ -s "$project" ] && break
        sleep 0.2
    done
    quit_program "$main"
    [ -s "$project" ]
}

# make_disc FOLDER OPTIONS... : a DVD-Video folder made by the test tools; leaves the script on failure.
# The same options give the same bytes, so the disc is made once into the test discs' cache under the
# build tree, by one script while the others wait, and copied from there; it is made again when a file
# beside the maker changes.
make_disc() {
    local folder=$1
    shift
    local cache options digest cached
    cache=$(cd "$(dirname "$program")/.." && pwd)/test-discs
    options=$(printf '%s\n' "$maker" "$@" | md5sum | cut -c1-16)
    digest=$(find "$(dirname "$maker")" -maxdepth 1 -type f -print0 | sort -z | xargs -0 cat | md5sum | cut -c1-16)
    cached=$cache/e2e_${options}_$digest
    mkdir -p "$cache"
    if ! (
        flock 9
        # What an older maker made of these options, and what a script that ended while making it left.
        find "$cache" -maxdepth 1 -name "e2e_${options}_*" ! -name "e2e_${options}_$digest" ! -name '*.lock' \
            -exec rm -rf {} +
        [ -d "$cached" ] && exit 0
        rm -rf "$cached.making"
        "$maker" "$@" "$cached.making" >>"$work/maker.log" 2>&1 && mv "$cached.making" "$cached"
    ) 9>"$cache/e2e_$options.lock"; then
        echo "FAILED: the sample disc $folder could not be made"
        cat "$work/maker.log"
        exit 1
    fi
    mkdir -p "$folder"
    cp -R "$cached/." "$folder/"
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
    # Quitting saves the settings and joins the workers, which a loaded machine makes slow.
    if ! check "Ctrl+Q quits the program" ended "$app" 40; then
        echo "  the focus was on: $(xdotool getwindowfocus getwindowname 2>/dev/null)" >&2
        shot quit-refused
    fi
    check "the program ends with success" test "$status" -eq 0
}

# Quits with a changed project on show: the question to save it comes up, and "Don't Save" (d) answers it.
quit_without_saving() {  # quit_without_saving WINDOW
    [ -n "$1" ] && keys "$1" ctrl+q
    check "quitting asks to save the changed project" windows_named . 2
    shot save-changes
    xdotool key --clearmodifiers d
    status=99
    if ! check "Don't Save quits the program" ended "$app" 40; then
        echo "  the focus was on: $(xdotool getwindowfocus getwindowname 2>/dev/null)" >&2
        shot quit-refused
    fi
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

# The fewest pictures the first title set's first VOB holds, as lsdvd reads its titles' lengths: those
# of its longest title, to a frame.
title_set_frames() {  # title_set_frames IMAGE
    lsdvd -x -Ox "$1" 2>/dev/null | python3 -c '
import sys, xml.etree.ElementTree as tree
text = sys.stdin.read()
root = tree.fromstring(text[text.index("<?xml"):])
print(int(max((float(t.findtext("length")) * float(t.findtext("fps"))
               for t in root.iter("track") if t.findtext("vts") == "1"), default=1)) - 1)'
}

# Judges a saved image as a whole: whole sectors, titles by lsdvd, UDF by udfinfo, and the first title
# set's video by ffmpeg: decoded without an error, at least as many pictures as lsdvd says its longest
# title plays.
judge_image() {  # judge_image IMAGE TITLES [LABEL]
    local image=$1 want=$2 label=${3:-the image}
    check "$label is saved" file_appears "$image"
    check "$label is whole sectors" test $(($(stat -c %s "$image" 2>/dev/null || echo 1) % 2048)) -eq 0
    local titles
    titles=$(lsdvd_titles "$image")
    check "lsdvd lists $want titles in $label (it listed $titles)" test "$titles" -eq "$want"
    check "udfinfo reads the UDF volume of $label" udfinfo "$image" >/dev/null 2>&1
    local frames fewest errors
    frames=$(image_vob_frames "$image" VTS_01_1.VOB)
    fewest=$(title_set_frames "$image")
    check "ffmpeg decodes the pictures of $label's longest title (${frames:-no} frames, lsdvd's length gives ${fewest:-?})" \
        test "${frames:-0}" -ge "${fewest:-1}" -a "${frames:-0}" -gt 0
    errors=$(ffmpeg -v error -xerror -i "$work/judged.vob" -map 0:v:0 -f null - 2>&1 | head -c 300)
    check "ffmpeg decodes the video of $label without an error${errors:+ ($errors)}" test -z "$errors"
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
    window_gone 'Open a DVD' 20
}

# Saves the job on show by Ctrl+Alt+S, answering the chooser with PATH, and waits for the save to end.
# With "asks", the write asks a question first, which the caller answers and then waits for the image.
save_as_image() {  # save_as_image WINDOW PATH [asks] [MADE]: MADE is the file the save makes, PATH by default
    log_mark
    keys "$1" ctrl+alt+s
    check "Ctrl+Alt+S asks where to save" window_named 'Save as Disc Image|Choose the folder' >/dev/null
    answer_chooser 'Save as Disc Image|Choose the folder' "$2"
    check "the save ends" window_gone 'Save as Disc Image|Choose the folder'
    # The job goes on after its sheet has closed; its image is put in place once it is whole. A folder
    # takes a batch's images, which the caller waits for.
    local made=${4:-$2}
    [ -d "$2" ] || [ "${3:-}" = asks ] || check "the image is saved as $(basename "$made")" file_appears "$made" 120
    # A sheet the window manager has not shown yet is invisible to the window search, yet holds the
    # window's keys: the job's own end, which it logs once its sheet has gone, is what a next step needs.
    [ "${3:-}" = asks ] || check "the save's job has ended" job_logged 'image save ended' 120
}
