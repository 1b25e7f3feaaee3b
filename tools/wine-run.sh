#!/usr/bin/env bash
# Runs one Windows program under Wine, headless: no display, Wine's own
# messages off, a Wine prefix of its own under the build folder (made at the
# first run), no Mono or Gecko installer. The program's exit status is this
# script's. TOVIK_WINEPREFIX names another prefix.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${TOVIK_WINEPREFIX:-${WINEPREFIX:-$here/build-windows/wine-prefix}}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
# The prefix is ready once its maker has finished: its registry files
# appear while it is still being made, so a mark of its own, written last,
# tells the others when to start.
ready="$WINEPREFIX/.tovik-ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$WINEPREFIX"
  # One process makes the prefix; the others wait for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$ready" ]; then
    "$wine" wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w 2>/dev/null || wineserver -w 2>/dev/null || true
    touch "$ready"
  fi
  flock -u 9
  exec 9>&-
fi
exec "$wine" "$@"
