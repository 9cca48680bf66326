# Sourced by the end-to-end scripts that drive the real program on a desktop of its own: a temporary
# folder ($work) removed at the end, a count of checks, screenshots into the folder that $DRIVES_SHOTS
# names, Xvfb on a free display with openbox, a home of its own for the program, and waiting for its
# windows by title. The script itself runs inside dbus-run-session.

work=$(mktemp -d)
pids=()
passed=0
failed=0

session_cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    if [ -n "${DRIVES_SHOTS:-}" ]; then
        mkdir -p "$DRIVES_SHOTS"
        cp "$work"/*.log "$DRIVES_SHOTS/" 2>/dev/null
    fi
    rm -rf "$work"
}
trap session_cleanup EXIT

# Leaves the script with success when a tool the test needs is missing.
need_tools() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is missing"
            exit 0
        fi
    done
}

check() {  # check NAME COMMAND...
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $name"
    fi
}

shot() {
    if [ -n "${DRIVES_SHOTS:-}" ]; then
        mkdir -p "$DRIVES_SHOTS"
        import -window root "$DRIVES_SHOTS/$1.png" 2>/dev/null
    fi
}

start_desktop() {
    Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(head -1 "$work/display")
    for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    sleep 0.5
    export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home TMPDIR=$work/tmp
    export XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
    mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$TMPDIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    # The first start is behind this user: no setup assistant comes up.
    mkdir -p "$XDG_CONFIG_HOME/Quilvar"
    cat >"$XDG_CONFIG_HOME/Quilvar/Quilvar.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>last setup assistant run version</key>
	<integer>1</integer>
</dict>
</plist>
PLIST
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
    echo "  no window named '$1'" >&2
    return 1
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

# Waits up to 20 s for the process to end; its exit status is left in $status.
ended() {
    for _ in $(seq 200); do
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

# A click at a point of a window's content.
click_in() {  # click_in WINDOW X Y
    xdotool mousemove --window "$1" "$2" "$3" sleep 0.2 click 1
    sleep 0.4
}

# Chooses an item of the main window's Disc menu by a click on the menu's title and one on the item,
# DY pixels below the title (the menu's rows are as the system font makes them).
disc_menu() {  # disc_menu MAIN DY
    xdotool windowactivate --sync "$1" 2>/dev/null
    click_in "$1" 153 9
    click_in "$1" 220 $((9 + $2))
}

# The system clipboard's text.
clipboard() {
    xclip -o -selection clipboard 2>/dev/null
}
