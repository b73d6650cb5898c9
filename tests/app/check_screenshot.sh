#!/bin/sh
# Keeps the end-to-end test's screenshot as a PNG and checks that it shows the window:
# check_screenshot.sh BMP PNG WIDTH HEIGHT. The picture must be the window's size, and the part below
# the caption must hold the controls' many colours, not one blank fill.
set -eu
bmp=$1
png=$2
width=$3
height=$4
convert "$bmp" "$png"
size=$(identify -format '%w %h' "$png")
if [ "$size" != "$width $height" ]; then
  echo "screenshot is $size, the window is $width $height" >&2
  exit 1
fi
colours=$(identify -format '%k' "$png[$((width - 40))x$((height - 75))+20+40]")
if [ "$colours" -lt 8 ]; then
  echo "screenshot's client area has $colours colours: blank" >&2
  exit 1
fi
echo "screenshot $size, $colours colours below the caption"
