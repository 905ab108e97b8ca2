#!/usr/bin/env bash
# Renders the icon's PNG sizes from velqorword.svg (librsvg2-bin). Run it after changing the SVG
# and commit the PNGs: the build installs them as they are, without a renderer.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" velqorword.svg -o "velqorword-$size.png"
done
