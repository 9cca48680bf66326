#!/usr/bin/python3
# Finds the edit timeline's marker handles in a screenshot: the blue handle pictures, the start's left
# of the kept stretch and the end's right of it. Prints "START_X END_X TOP_Y SHADE_LEFT SHADE_RIGHT":
# the screen columns of the kept stretch's first and last time, the band's top row, and how much darker
# (0-255) the band is just outside the stretch than inside it, on the left and on the right (which says
# nothing where the stretch reaches the band's end).
#   timeline-handles.py SHOT.png X Y WIDTH HEIGHT   (the window to look in)
import sys

from PIL import Image

shot, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:6])
picture = Image.open(shot).convert("RGB").crop((x, y, x + w, y + h))
pixels = picture.load()


# The handles' own blues, which neither the window's frame nor the footage's colour bars have.
def blue(p):
    r, g, b = p
    return r < 70 and 60 < g < 140 and b > 130 and b - g > 50


columns = {}
for cx in range(picture.width):
    for cy in range(picture.height):
        if blue(pixels[cx, cy]):
            columns.setdefault(cx, []).append(cy)
# Runs of adjacent columns with handle pixels; the handles are 14 or 15 points wide.
runs = []
for cx in sorted(columns):
    if runs and cx - runs[-1][-1] <= 1:
        runs[-1].append(cx)
    else:
        runs.append([cx])
runs = [r for r in runs if 8 <= len(r) <= 40]
if len(runs) < 2:
    sys.exit("no pair of handles found")
start, end = runs[0], runs[-1]


def longest_block(rows):
    blocks = [[rows[0]]]
    for row in rows[1:]:
        if row - blocks[-1][-1] <= 1:
            blocks[-1].append(row)
        else:
            blocks.append([row])
    return max(blocks, key=len)


# The handle's tab, the tallest stack of blue in the middle of its run, hangs 12 points below the
# band's top.
top = min(longest_block(columns[end[len(end) // 2]])) - 12
# The start handle's bar ends 3 points right of the stretch's first column; the end handle's begins a
# point left of its last one.
first = start[-1] - 2
last = end[0] + 1
band = top + 6


def lightness(cx):
    r, g, b = pixels[cx, band]
    return (r + g + b) / 3


inside = lightness((first + last) // 2)
shade_left = inside - lightness(first - 8)
shade_right = inside - lightness(last + 8)
print(first + x, last + x, top + y, int(shade_left), int(shade_right))
