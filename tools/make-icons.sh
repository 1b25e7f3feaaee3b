#!/usr/bin/env bash
# Redraws the pictures under resources/images/ (tool and media buttons, the
# style sheet's indicators, splitter handles and logos) with Qt's painter.
# The PNG files are committed, so the build itself does not draw them.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++17 -O1 -fPIC "$root/tools/icons/makeIcons.cpp" -o "$out/makeIcons" \
  $(pkg-config --cflags --libs Qt5Gui)
QT_QPA_PLATFORM=offscreen "$out/makeIcons" "$root/resources/images"
echo "wrote $root/resources/images"
