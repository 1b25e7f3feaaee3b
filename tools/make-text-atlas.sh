#!/usr/bin/env bash
# Rebuilds resources/text.bmp, the glyph atlas of the screen texts, from the
# DejaVu Sans Mono font of Debian's fonts-dejavu-core package. The result is
# committed, so the build itself does not need the font.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++17 -O1 -fPIC "$root/tools/textAtlas/makeTextAtlas.cpp" -o "$out/makeTextAtlas" \
  $(pkg-config --cflags --libs Qt5Gui)
QT_QPA_PLATFORM=offscreen "$out/makeTextAtlas" "$font" "$root/resources/text.bmp"
echo "wrote $root/resources/text.bmp"
