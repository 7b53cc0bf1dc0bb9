#!/usr/bin/env bash
# Builds Tarnivo and opens the bundled example: installs the Debian packages
# that the build needs (those listed in .ci/run), builds, copies
# examples/example.txt and examples/example.tnv into the build folder and
# starts the desktop application on that copy, ready for "Start".
# Without a display (or with --cli) it computes both maps with tarnivo-cli
# instead and draws the bandwidth map in the terminal.
#
#   bash examples/run-example.sh          # the desktop application
#   bash examples/run-example.sh --cli    # the command-line tool only
set -euo pipefail
cd "$(dirname "$0")/.."

# The PACKAGES="..." assignment of .ci/run, on one line or several.
eval "$(awk '/^PACKAGES="/ { on = 1 }
             on { print }
             on && /"[[:space:]]*$/ && !/^PACKAGES="[[:space:]]*$/ { exit }' .ci/run)"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y $missing
fi

BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release
gui=1
if [ "${1:-}" = "--cli" ] || [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then gui=0; fi
if [ "$gui" = 1 ]; then
  cmake --build "$BUILD" --target tarnivo tarnivo-cli -j"$(nproc)"
else
  cmake --build "$BUILD" --target tarnivo-cli -j"$(nproc)"
fi

run="$BUILD/example-run"
mkdir -p "$run"
cp examples/example.txt examples/example.tnv "$run/"

if [ "$gui" = 1 ]; then
  echo "Opening $run/example.tnv: press \"Start\" to compute, \"Project > View/hide bandwidth\" to watch the map grow."
  exec "$BUILD/tarnivo" "$run/example.tnv"
fi
cli="$BUILD/tarnivo-cli"
"$cli" check "$run/example.txt"
"$cli" compute "$run/example.tnv" > /dev/null

# The bandwidth map (section 1: one line per map column, one value per map
# line), drawn with X to the right and Y upwards; denser characters are smaller bandwidths.
echo
echo "Bandwidth map of $run/example.tnv (denser: smaller bandwidth, where the allele frequencies change):"
awk 'BEGIN { shades = "@%#*+=-:. " }
     { sub(/\r$/, "") }
     NR >= 14 && $0 == "#" { exit }
     NR >= 14 && NF > 0 {
         columns++
         for (i = 1; i <= NF; i++) { v[columns, i] = $i; if ($i > top) top = $i }
         if (NF > lines) lines = NF
     }
     END {
         for (y = lines; y >= 1; y--) {
             row = ""
             for (x = 1; x <= columns; x++) {
                 k = top > 0 ? int(v[x, y] / top * 9.999) : 0
                 row = row substr(shades, k + 1, 1) substr(shades, k + 1, 1)
             }
             print "  " row
         }
     }' "$run/example.tnv"
echo
echo "The project with both maps: $run/example.tnv"
