#!/usr/bin/python3
# Says which theme a menu picture was drawn from: each theme's backdrop (its default page background
# and the layers every page includes), composed by psd-tools, is set against the picture at a small
# size, over the bottom third, which the buttons of a short menu leave bare. Prints "THEME PSNR" for
# each theme, best first; exits 1 unless EXPECTED comes first and matches within 25 dB.
#   menu-matches-theme.py MENU.png THEMES_FOLDER EXPECTED
import sys
from pathlib import Path

import numpy as np
from PIL import Image
from psd_tools import PSDImage


def backdrop(path):
    psd = PSDImage.open(path)

    def wanted(layer):
        chain = []
        node = layer
        while node is not None and node is not psd:
            chain.append(node.name)
            node = node.parent
        top = chain[-1] if chain else ""
        return top == "include" or (top == "default" and "background" in chain[:-1])

    keep = [layer for layer in psd.descendants() if not layer.is_group() and wanted(layer)]
    return psd.composite(layer_filter=lambda layer: layer.is_group() or layer in keep)


def small(image):
    pixels = np.asarray(image.convert("RGB").resize((180, 120), Image.BILINEAR), dtype=np.float64)
    return pixels[80:]


menu = small(Image.open(sys.argv[1]))
scores = []
for theme in sorted(Path(sys.argv[2]).glob("*.psd")):
    if theme.stem == "NoMenu":
        continue
    error = np.mean((small(backdrop(theme)) - menu) ** 2)
    scores.append((10 * np.log10(255.0**2 / max(error, 1e-9)), theme.stem))
scores.sort(reverse=True)
for psnr, name in scores:
    print(f"{name} {psnr:.1f}")
sys.exit(0 if scores and scores[0][1] == sys.argv[3] and scores[0][0] >= 25 else 1)
