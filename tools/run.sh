#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/install-deps.sh"
"$here/tools/build.sh"
exec "${TOVIK_BUILD_DIR:-$here/build}/ui/tovik" "$@"
