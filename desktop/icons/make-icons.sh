#!/bin/sh
# Renders the application icon's PNG sizes from its SVG drawings with
# rsvg-convert (Debian package librsvg2-bin): tarnivo-small.svg, a coarser
# grid that stays legible, for 16 and 32 pixels, tarnivo.svg for the rest.
# The PNGs are kept in the repository, so building needs no renderer:
#   sh desktop/icons/make-icons.sh
set -eu
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  source=tarnivo.svg
  [ "$size" -le 32 ] && source=tarnivo-small.svg
  rsvg-convert --width "$size" --height "$size" --format png \
               --output "tarnivo-$size.png" "$source"
done
