"""Expected import of a NIfTI-1 / Analyze 7.5 file, computed with nibabel.

usage: nibabelLpsReference.py (<input> <output.raw> <best|default>)...

Reads the voxels with nibabel, turns them into 16-bit samples by the import's
value rule, reorders them with nibabel's orientation tools so that voxel
axes run towards the patient's left, posterior and superior, and writes them
as little-endian uint16, x fastest, to <output.raw>. Prints, per input,
"dims X Y Z" and "spacing X Y Z" (millimetres, in the new axis order).
Several inputs share one run (importing nibabel takes most of the time).

Orientation: "best" takes nibabel's affine of the file (sform, else qform);
"default" the NIfTI default, voxel sizes on the diagonal of the right /
anterior / superior frame (what the import uses for Analyze 7.5 files and
for NIfTI files without orientation codes).
"""
import sys

import numpy as np
import nibabel as nib
from nibabel import orientations


def header_float(block, endianness, offset):
    return float(np.frombuffer(block, endianness + "f4", 1, offset)[0])


def to_samples(stored, slope, inter, cal_min, cal_max):
    """The import's value rule: stored values -> uint16 samples.

    Whole values that fit 16 bits are kept (less the window's bottom, or
    less a negative minimum); any other finite range is spread linearly over
    0..65535 and rounded to the nearest sample.
    """
    x = stored.astype(np.float64)
    if np.isfinite(slope) and slope != 0:
        v = x * slope + (inter if np.isfinite(inter) else 0.0)
    else:
        v = x
    finite = np.isfinite(v)
    whole = bool(np.all(v[finite] == np.floor(v[finite])))
    window = (cal_min != 0 or cal_max != 0) and np.isfinite(cal_min) \
        and np.isfinite(cal_max) and cal_min < cal_max
    if window:
        low, high = float(cal_min), float(cal_max)
        w = np.clip(v, low, high)
        fits = whole and low == np.floor(low) and high == np.floor(high) and high - low <= 65535
        s = w - low
    else:
        low, high = (float(v[finite].min()), float(v[finite].max())) if finite.any() else (0.0, 0.0)
        w = v
        fits = whole and high - min(low, 0.0) <= 65535
        s = v - low if low < 0 else v
    if not fits:
        gain = 65535.0 / (high - low) if high > low else 0.0
        s = (w - low) * gain + 0.5
    s = np.where(finite, s, 0.0)
    return np.floor(np.clip(s, 0.0, 65535.0)).astype(np.uint16)


def reference(source, target, mode):
    img = nib.load(source)
    header = img.header
    raw = np.asanyarray(img.dataobj.get_unscaled())
    shape = list(raw.shape) + [1] * max(0, 3 - raw.ndim)
    assert all(n == 1 for n in shape[3:]), "not a single volume"
    raw = raw.reshape(shape[:3])

    # The value rule, from the header bytes at their NIfTI-1 offsets as the
    # file holds them (nibabel's loaded header has its scaling fields reset).
    with open(source, "rb") as f:
        block = f.read(348)
    slope, inter, cal_max, cal_min = (header_float(block, header.endianness, offset)
                                      for offset in (112, 116, 124, 128))
    samples = to_samples(raw, slope, inter, cal_min, cal_max)

    pixdim = np.abs(np.asarray(header["pixdim"][1:4], dtype=np.float64))
    pixdim[~np.isfinite(pixdim) | (pixdim == 0)] = 1.0
    affine = np.diag(list(pixdim) + [1.0]) if mode == "default" else img.affine

    start = orientations.io_orientation(affine)
    change = orientations.ornt_transform(start, orientations.axcodes2ornt(("L", "P", "S")))
    lps = orientations.apply_orientation(samples, change)
    spacing = [0.0, 0.0, 0.0]
    for axis in range(3):
        spacing[int(change[axis, 0])] = pixdim[axis]

    with open(target, "wb") as out:
        out.write(np.asarray(lps, dtype="<u2").tobytes(order="F"))
    print("dims %d %d %d" % lps.shape)
    print("spacing %.9g %.9g %.9g" % tuple(spacing))


if __name__ == "__main__":
    args = sys.argv[1:]
    for first in range(0, len(args), 3):
        reference(*args[first:first + 3])
