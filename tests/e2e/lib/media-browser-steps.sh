# The steps of the scripts that look at the media browser's window: its pictures, the rows of its
# tables and its pop-ups. Sourced after quilvar-e2e.sh, with $work, $shots and (for the pop-ups) $browser
# set.

# A picture of one window (its own coordinates), kept among the screenshots.
window_shot() {  # window_shot WINDOW NAME
    import -window "$1" "$work/$2.png" 2>/dev/null
    [ -n "$shots" ] && mkdir -p "$shots" && cp "$work/$2.png" "$shots/"
}

# The rows of a table in a picture, counted from Y0 down where a line has something drawn (an icon or a
# picture, not a plain background) in the WIDTH pixels from X. With a PERIOD, rows are bands of that
# height, each with a drawn line in its middle half, up to the first without; without one, they are
# the runs of drawn lines at least MIN high (pictures apart from each other).
rows_in() {  # rows_in IMAGE X WIDTH Y0 PERIOD|0 [MIN]
    convert "$1" -colorspace gray -depth 8 pgm:- 2>/dev/null | python3 -c '
import statistics, sys
x, span, y0, period, least = (int(a) for a in sys.argv[1:6])
fields = sys.stdin.buffer.read().split(maxsplit=4)
width, height, pixels = int(fields[1]), int(fields[2]), fields[4]
drawn = lambda y: statistics.pstdev(pixels[y * width + x:y * width + x + span]) > 2
if period:
    rows = 0
    while y0 + period * (rows + 1) <= height and any(
            drawn(y) for y in range(y0 + period * rows + period // 4, y0 + period * rows + 3 * period // 4)):
        rows += 1
    print(rows)
    sys.exit()
runs, length = 0, 0
for y in range(y0, height):
    if drawn(y):
        length += 1
        continue
    runs += length >= least
    length = 0
print(runs + (length >= least))
' "$2" "$3" "$4" "$5" "${6:-0}"
}

# Chooses an entry of one of the browser's pop-ups by keys: opened by a click, then KEYS and Return.
choose_in_popup() {  # choose_in_popup Y KEY...
    local y=$1
    shift
    focused "$browser"
    click_in "$browser" 170 "$y"
    popup_shows "$browser"
    xdotool key --clearmodifiers "$@" Return
    # The choice is made once the popup has gone and the browser has drawn what it brought.
    popup_gone "$browser"
    settles "picture $browser" "" 10
}
# The content types offered here end with the file browser and the search.
content_type() { choose_in_popup 20 "$@"; }
# The list pop-up: the discs, each disc, and its titles below it. Home, Down N times.
list_popup() {  # list_popup N
    local keys=(Home)
    for _ in $(seq "$1"); do keys+=(Down); done
    choose_in_popup 83 "${keys[@]}"
}

# Discs that other programs (other tests among them) mount and unmount meanwhile would change the count
# of discs under the test: where it may, the program runs (behind "${private_mounts[@]}") with mounts of
# its own, without the discs mounted on the machine as it starts (their file systems' types) and without
# the ones mounted later.
private_mounts=()
if unshare -m --propagation private true 2>/dev/null; then
    private_mounts=(unshare -m --propagation private sh -c '
        awk '"'"'$3 ~ /^(fuse\.quilvar|iso9660|udf)/ {print $2}'"'"' /proc/self/mounts |
            while read -r point; do umount -l "$(printf "%b" "$point")" 2>/dev/null; done
        exec "$@"' sh)
fi
