#!/usr/bin/env bash
# Installs every package, builds everything, prepares the samples and runs
# the whole test suite: first the full build (headless and GL tests, GL
# under Xvfb), then the whole program again, a Debug build under
# AddressSanitizer and UBSan, with its headless tests, then the headless
# cores built for Windows (mingw-w64) with their tests under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${TOVIK_BUILD_DIR:-$here/build}"
jobs=$(nproc)
# Heavy tests (large real volumes, accuracy runs) are left out of the
# sanitizer pass, which repeats the headless suite at a fraction of the speed.
# Between the two, the DICOM and NIfTI imports are fuzzed for 20 s each
# (tools/fuzz.sh runs them as long as asked).

"$here/tools/install-deps.sh"

"$here/tools/build.sh"
# The samples the README names (build/samples), as run.sh prepares them.
"$here/tools/prepare-samples.sh"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

"$here/tools/fuzz.sh" 20 1

asan="${build}-asan"
cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVIK_SANITIZE=address
cmake --build "$asan"
# Whole-volume comparisons that take minutes under the sanitizers and add
# nothing there that their smaller neighbours do not already exercise.
slow_under_sanitizers='^(MniHeadBothImports\.EveryPlaneOfTheDicomSeriesMatchesTheNiftiTemplate|DicomHead\.EveryPlaneAndSliceDirectionGivesTheSameLPSVolume|TemporalLayers\.StorageBoundAtFineSpacing|HeadSurfaceLayers\.CountsFollowTheSpacingAndStopAtTheCapacity)$'
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$asan" --output-on-failure -j "$jobs" -L headless -LE heavy -E "$slow_under_sanitizers"

# The headless cores for Windows x86-64, cross-compiled, their tests run
# under Wine in a prefix of their own (cmake/TovikWindowsLeftOut.cmake says
# what stays out, and why).
windows="${build}-windows"
cmake -S "$here" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake"
cmake --build "$windows"
TOVIK_WINEPREFIX="$windows/wine-prefix" ctest --test-dir "$windows" --output-on-failure -j "$jobs"
