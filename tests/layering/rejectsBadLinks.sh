#!/usr/bin/env bash
# The link check of tools/check-layering.sh on a made-up link graph: it
# fails, names every link that breaks the layers and none of the others.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source_root=$1
# A tree without core folders: only the links are checked.
output=$("$source_root/tools/check-layering.sh" "$here" "$here/badLinks.txt")
status=$?
if [ $status -eq 0 ]; then
  echo "the check passed a graph that breaks the layers"; exit 1
fi
if ! diff <(echo "$output") "$here/badLinks.expected"; then
  echo "the check named other links than expected (above: < what it said, > what was expected)"; exit 1
fi
