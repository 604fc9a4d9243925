#!/usr/bin/env bash
# Remakes docs/details.png and docs/settings.png, the pictures of the player
# details and the settings dialog: the window sweep (tests/client/sweep) opens
# both as a player does on the headless 1280 x 1024 screen and writes their
# surfaces; they are turned into small palette PNGs with ImageMagick, as
# docs/table_picture.sh does for the table. Needs the built tree (./dev build asan).
#   docs/dialog_pictures.sh [build folder, build/asan by default]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
convert=${CONVERT:-/usr/bin/convert}
program="$build/tests/client/sweep/test_client_sweep"
[ -x "$program" ] || { echo "no $program: build it first (./dev build asan)" >&2; exit 1; }
shots="$build/shots/1280x1024"
rm -f "$shots/details.png" "$shots/settings.png"
# The sweep's checks decide nothing here: only the pictures are wanted.
(cd "$(dirname "$program")" && MJ_DISPLAY=headless MJ_SCREEN=1280x1024 MJ_WORKAREA=0,0,1280,994 \
  "./$(basename "$program")" --gtest_filter='Sweep.DetailsFromTheListsDoubleClick:Sweep.SettingsFromTheOperateBar' \
  >/dev/null 2>&1) || true
for name in details settings; do
  [ -f "$shots/$name.png" ] || { echo "the sweep wrote no $shots/$name.png" >&2; exit 1; }
  "$convert" "$shots/$name.png" -colors 96 "PNG8:docs/$name.png"
done
ls -l docs/details.png docs/settings.png
