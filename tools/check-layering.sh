#!/usr/bin/env bash
# Fails when a headless core folder includes Qt, GL or (outside io/) GDCM.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
status=0
check() {
  local dir=$1 pattern=$2
  [ -d "$root/$dir" ] || return 0
  local hits
  hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" \
           --include='*.h' --include='*.cpp' --include='*.hpp' "$root/$dir" \
           --exclude-dir=views --exclude-dir=ui 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "$dir includes what it must not:"; echo "$hits"; status=1
  fi
}
qt_gl='Q[A-Z][A-Za-z]*|Qt[A-Za-z]*/|GL/|glew|gdcm'
check utilities "$qt_gl"
check model "$qt_gl"
check io 'Q[A-Z][A-Za-z]*|Qt[A-Za-z]*/|GL/|glew'
check registration "$qt_gl"
check reformatting "$qt_gl"
exit $status
