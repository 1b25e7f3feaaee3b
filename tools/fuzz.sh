#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UBSan) into
# build-fuzz/ and runs each for the given number of seconds (default 60) on a
# seed corpus made from the test data. Fails on any crash, sanitizer report,
# allocation or resident size above 512 MB or input that takes more than 30 s.
#   tools/fuzz.sh [seconds] [seed]
# A seed other than 0 makes the run repeatable (CI uses 1). Leaks inside the
# codec libraries GDCM calls are reported by LeakSanitizer but not counted
# (tests/fuzz/leaks.supp).
# Findings are written to build-fuzz/findings/<target>/; the corpus grows in
# build-fuzz/corpus/<target>/ and is kept for the next run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${TOVIK_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${1:-60}"
seed="${2:-0}"

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIK_FUZZ=ON \
  > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target fuzz_dicom_import fuzz_nifti_header

pydicom=/usr/lib/python3/dist-packages/pydicom/data/test_files
nibabel=/usr/lib/python3/dist-packages/nibabel/tests/data
mkdir -p "$build/corpus/fuzz_dicom_import" "$build/corpus/fuzz_nifti_header"
# Seeds: pydicom's real files and the damaged files of the safety test (among
# them ACR-NEMA files and JPEG-LS frames of 8, 10, 12 and 16 bits).
find "$pydicom" -maxdepth 1 -name '*.dcm' -size -200k -exec cp -n {} "$build/corpus/fuzz_dicom_import/" \;
# The real scanner series where they are (the tests' folder of them): every
# slice file, the CT's I* files among them, each under the fuzzer's largest
# input. A scanner's file names repeat across series, so each copy is named
# after its series folder too.
scanners="$here/../shared/data/scanners"
if [ -d "$scanners" ]; then
  find "$scanners" -type f \( -name '*.dcm' -o -name 'I*' \) -size -1024k -print0 |
    while IFS= read -r -d '' file; do
      name=$(basename "$(dirname "$file")")_$(basename "$file")
      cp -n "$file" "$build/corpus/fuzz_dicom_import/scanner_$name"
    done
fi
/usr/bin/python3 "$here/tests/support/dicom/writeDamagedDicom.py" "$build/seeds-damaged" > /dev/null
find "$build/seeds-damaged" -name '*.dcm' -size -200k -exec cp -n {} "$build/corpus/fuzz_dicom_import/" \;
find "$nibabel" -maxdepth 1 \( -name '*.nii' -o -name '*.hdr' \) -size -200k \
  -exec cp -n {} "$build/corpus/fuzz_nifti_header/" \;

status=0
for target in fuzz_dicom_import fuzz_nifti_header; do
  findings="$build/findings/$target"
  mkdir -p "$findings"
  echo "== $target: ${seconds} s"
  if ! (cd "$findings" && TMPDIR="$findings" \
        ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
        LSAN_OPTIONS=suppressions="$here/tests/fuzz/leaks.supp":print_suppressions=0 \
        "$build/tests/fuzz/$target" "$build/corpus/$target" \
          -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=512 -timeout=30 \
          -max_len=1048576 -seed="$seed" -print_final_stats=1 \
          -artifact_prefix="$findings/" > "$findings/log.txt" 2>&1); then
    echo "$target found a fault:"; tail -60 "$findings/log.txt"; status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|cov:" "$findings/log.txt" | tail -3
  fi
done
exit $status
