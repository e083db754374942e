#!/bin/sh
# Draws the room browser's map pictures, data/textures/maps/<Map>.png: each map scene is opened
# on its own (no room, so the overview camera stays on), shot after 20 frames, and the view is
# cropped clear of the HUD and scaled to 384x216. Needs a display (xvfb-run -a works) and
# ImageMagick's convert.
#
#   xvfb-run -a -s "-screen 0 1280x720x24" scripts/render-map-pictures.sh [build/gravbox]
set -e
bin=${1:-build/gravbox}
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for map in "Desert" "Field" "Construct" "Builders" "Alien Base" "Underground" "Race Track" \
           "Railways" "Western"; do
  "$bin" play --profile "$tmp/profile" --data "$here/data" --scene "$map" \
    --screenshot "$tmp/shot.png" --frames 20 >/dev/null 2>&1
  convert "$tmp/shot.png" -crop 1020x574+20+90 +repage -resize 384x216 -strip \
    "$here/data/textures/maps/$map.png"
  echo "data/textures/maps/$map.png"
done
