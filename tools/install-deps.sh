#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test the program.
# Safe to run more than once. Run as root (or through sudo).
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang-format
  # Qt 5 (core, gui, widgets, OpenGL), GL and GLEW
  qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev
  libgl1-mesa-dev libglu1-mesa-dev libglew-dev libgl1-mesa-dri mesa-utils
  # DICOM and image containers
  libgdcm-dev libgdcm-tools cimg-dev zlib1g-dev
  # tests
  googletest libgtest-dev libgmock-dev libnlopt-dev
  xvfb xauth x11-utils fonts-dejavu-core
  # real test data and independent readers
  mricron-data python3-nibabel python3-pydicom python3-numpy dcm2niix
  # benchmark peers
  elastix time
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
