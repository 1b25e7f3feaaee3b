#!/usr/bin/env bash
# Prepares the sample volumes in the build's samples/ folder: the MNI head of
# Debian's mricron-data as a NIfTI file (ch2.nii, unzipped) and as an axial
# DICOM series of the same head (ch2_dicom/). Safe to run again: what is
# there already is kept.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${TOVIK_BUILD_DIR:-$here/build}"
samples="$build/samples"
template=/usr/share/mricron/templates/ch2.nii.gz
mkdir -p "$samples"

if [ ! -s "$samples/ch2.nii" ]; then
  gzip -dc "$template" > "$samples/ch2.nii.part"
  mv "$samples/ch2.nii.part" "$samples/ch2.nii"
fi

if [ ! -d "$samples/ch2_dicom" ]; then
  rm -rf "$samples/ch2_dicom.part"
  mkdir "$samples/ch2_dicom.part"
  "$build/tests/mainwindow/tovik_make_samples" "$samples/ch2_dicom.part"
  mv "$samples/ch2_dicom.part" "$samples/ch2_dicom"
fi
echo "samples in $samples: ch2.nii (open with OpenNifti), ch2_dicom/ (open with Open Directory)"
