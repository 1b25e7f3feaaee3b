#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what .clang-format makes of
# it, or when a header's guard is not its file name in capitals plus _H
# (#ifndef NAME_H / #define NAME_H as its first directives).
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2
command -v clang-format >/dev/null || { echo "clang-format not installed"; exit 1; }
files=$(git ls-files -co --exclude-standard -- '*.h' '*.cpp' 2>/dev/null || find . -name '*.h' -o -name '*.cpp')
[ -n "$files" ] || exit 0
status=0
echo "$files" | xargs clang-format --style=file --dry-run --Werror || status=1
for h in $(echo "$files" | grep '\.h$'); do
  guard=$(basename "$h" .h | tr '[:lower:]' '[:upper:]')_H
  first=$(grep -m2 -E '^[[:space:]]*#' "$h" | tr -s ' ' | paste -sd '|')
  if [ "$first" != "#ifndef $guard|#define $guard" ]; then
    echo "$h: header guard should be $guard"; status=1
  fi
done
exit $status
