#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test the program.
# Safe to run more than once. Run as root (or through sudo).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang-format
  # fuzz targets: clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # Qt 5 (core, gui, widgets, OpenGL), GL and GLEW
  qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev
  libgl1-mesa-dev libglu1-mesa-dev libglew-dev libgl1-mesa-dri mesa-utils
  # DICOM and image containers
  libgdcm-dev libgdcm-tools cimg-dev zlib1g-dev
  # tests (googletest: GoogleTest's sources, built for the Windows target too)
  googletest libgtest-dev libgmock-dev libnlopt-dev
  # the busy machine the suite must pass on: every core kept busy meanwhile
  stress-ng
  # the Windows build of the headless cores: mingw-w64 (x86-64, POSIX
  # threads) and Wine to run its tests
  g++-mingw-w64-x86-64-posix wine64
  xvfb xauth x11-utils xdotool fonts-dejavu-core
  # locale sources: the tests build a locale with a decimal comma
  locales
  # real test data and independent readers
  mricron-data python3-nibabel python3-pydicom python3-numpy python3-scipy dcm2niix
  # benchmark peers (mricron: the light viewer the start-up bench opens the
  # same head in), and the profiler the speed figures were found with
  elastix python3-vtk9 mricron hyperfine time linux-perf
  # the start-up bench watches the screen through X11 and its shared-memory extension
  libx11-dev libxext-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  case "$p" in *-) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The interface font ":/Fonts/Ubuntu-R.ttf". Debian does not package the
# Ubuntu font; the npm registry's @expo-google-fonts/ubuntu ships its regular
# face (Ubuntu Font Licence, which permits bundling). It goes into the build's
# resource folder, never into the sources. Without it the build uses DejaVu
# Sans (fonts-dejavu-core) under the same name.
font_dir="${TOVIK_BUILD_DIR:-$here/build}/resources/fonts"
font_package="@expo-google-fonts/ubuntu@0.4.1"
if [ ! -s "$font_dir/Ubuntu-R.ttf" ]; then
  fetched=""
  if command -v npm >/dev/null 2>&1; then
    work=$(mktemp -d)
    if (cd "$work" && timeout 300 npm pack --silent "$font_package" >/dev/null 2>&1) \
        && tar -xzf "$work"/*.tgz -C "$work" package/400Regular/Ubuntu_400Regular.ttf 2>/dev/null \
        && [ "$(head -c 4 "$work/package/400Regular/Ubuntu_400Regular.ttf" | od -An -tx1 | tr -d ' ')" = "00010000" ]; then
      mkdir -p "$font_dir"
      cp "$work/package/400Regular/Ubuntu_400Regular.ttf" "$font_dir/Ubuntu-R.ttf"
      fetched=yes
    fi
    rm -rf "$work"
  fi
  if [ -z "$fetched" ]; then
    echo "note: the Ubuntu font ($font_package) could not be fetched with npm;" \
         "the program uses DejaVu Sans under the name :/Fonts/Ubuntu-R.ttf"
  fi
fi
