#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the application icons from the screenshot of the real picture
# (docs/stillframe.png): a square crop across both panes and the caption
# band between them, scaled to the usual hicolor sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 22 24 32 48 64 128 256; do
    convert docs/stillframe.png -crop 340x340+780+330 +repage -filter Lanczos -resize "${size}x$size" \
        -strip -define png:exclude-chunks=date,time "PNG32:data/icons/$size.png"
done
