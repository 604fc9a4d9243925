#!/usr/bin/env bash
# Remakes docs/table.png, the README's picture: `./dev run` under a virtual
# display (Xvfb), the screen taken with ImageMagick some seconds after the
# lobby started the client, then shrunk to a small palette PNG. Xvfb and
# ImageMagick are in .ci/packages.
#   docs/table_picture.sh [seconds after the client's start, 25 by default]
set -euo pipefail
cd "$(dirname "$0")/.."
after=${1:-25}
convert=${CONVERT:-/usr/bin/convert}
log=$(mktemp) shot=$(mktemp --suffix=.png)
trap 'rm -f "$log" "$shot"' EXIT
# The lobby stops the client a while after the picture, and the run ends by itself.
xvfb-run -a -s '-screen 0 1024x768x24' bash -c "
  MJ_RUN_SECONDS=$((after + 15)) ./dev run >'$log' 2>&1 &
  until grep -q '^client pid=' '$log'; do
    kill -0 \$! 2>/dev/null || { cat '$log' >&2; exit 1; }
    sleep 1
  done
  sleep $after
  import -window root '$shot'
  wait"
"$convert" "$shot" -resize 800x600 -colors 96 PNG8:docs/table.png
ls -l docs/table.png
