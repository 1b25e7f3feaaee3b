#!/usr/bin/env bash
# Installs what the program needs, builds it, prepares the sample volumes and
# starts the program in the samples folder (the open dialogs start there, and
# the start-up state file "state_splash.txt" is kept there).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${TOVIK_BUILD_DIR:-$here/build}"
"$here/tools/install-deps.sh"
"$here/tools/build.sh"
"$here/tools/prepare-samples.sh"
cd "$build/samples"
exec "$build/ui/tovik" "$@"
