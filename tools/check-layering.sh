#!/usr/bin/env bash
# The layers: utilities -> model -> io / registration / reformatting ->
# renderer -> ui. Fails when
#  - a headless core folder includes Qt, GL or (outside io/) GDCM;
#  - with a link graph (the build's tovik-links.txt, written at configure
#    time by tovik_write_link_graph), when a library links one of a folder
#    that does not stand to its left (io, registration and reformatting
#    stand side by side and never link each other), a library of tests/ or
#    bench/, or, for a headless core, Qt, GL or (outside io/) GDCM; or when a
#    folder that defines targets has no place in the layers.
# Usage: check-layering.sh [source root] [link graph]
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
graph=${2:-}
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

if [ -n "$graph" ]; then
  if [ ! -r "$graph" ]; then
    echo "no link graph at $graph (configure the build first)"; exit 1
  fi
  awk '
    BEGIN {
      # Rank of each folder in the layers; a library links only folders of
      # a lower rank (or its own). tests/ and bench/ link anything.
      rank["utilities"] = 0; rank["resources"] = 0; rank["model"] = 1
      rank["io"] = 2; rank["registration"] = 2; rank["reformatting"] = 2
      rank["renderer"] = 3; rank["ui"] = 4
      free["tests"] = 1; free["bench"] = 1
      split("utilities model io registration reformatting", cores, " ")
      for (c in cores) core[cores[c]] = 1
      status = 0
    }
    { folder[$2] = $1; line[NR] = $0 }
    END {
      for (n = 1; n <= NR; ++n) {
        split(line[n], f, " ")
        top = f[1]; target = f[2]
        if (top in free) continue
        if (!(top in rank)) {
          if (!(top in told)) print top "/ defines " target " but has no place in the layers (tools/check-layering.sh)"
          told[top] = 1; status = 1; continue
        }
        for (i = 3; i in f; ++i) {
          link = f[i]
          # Generator expressions: $<LINK_ONLY:x> links x.
          gsub(/^\$<LINK_ONLY:|>$/, "", link)
          if (link in folder) {
            other = folder[link]
            if (other == top) continue
            if (!(other in rank)) {
              print target " (" top "/) links " link " of " other "/"; status = 1
            } else if (rank[other] == rank[top]) {
              print target " (" top "/) links " link " (" other "/): they stand side by side"; status = 1
            } else if (rank[other] > rank[top]) {
              print target " (" top "/) links " link " (" other "/), which stands to its right"; status = 1
            }
          } else if ((top in core) && (link ~ /^(Qt[0-9]*::|OpenGL::|GLEW::)/ || link ~ /(^|\/)lib(GL|GLEW|Qt5)/ \
                              || (top != "io" && link ~ /^gdcm/))) {
            print target " (" top "/) links " link ", which a headless core never links"; status = 1
          }
        }
      }
      exit status
    }' "$graph" || status=1
fi
exit $status
