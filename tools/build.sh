#!/usr/bin/env bash
# Configures and builds the program and its tests into build/ (Ninja, ccache).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${TOVIK_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build"
