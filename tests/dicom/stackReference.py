#!/usr/bin/python3
"""Independent stacking of a DICOM series onto one orthogonal grid, for the
import tests: pydicom for the files, numpy for the geometry, scipy for the
in-plane interpolation.

usage: stackReference.py MODE FOLDER OUTPUT
  MODE  stored | rescaled, as in dicomReference.py
Every image file of FOLDER (searched recursively) is one slice. The slices
are ordered along the patient axis their positions run along, then stacked
by the rule of docs/dicom.md: kept as they are when evenly spaced without
drift, otherwise resampled onto the first slice's row and column directions
and pixel spacing, widened by whole pixels to hold every slice shifted back,
the normal as third axis, stepped by the mean gap (even) or by the smallest
gap, never below the smaller pixel spacing (uneven).
Prints the grid after the import's LPS reorientation (every axis running the
positive way of its dominant patient axis, axes in L, P, S order):
  dimensions W H D / spacing x y z / origin x y z / row0 / row1 / row2 /
  fill v (the sample outside the acquired data) / note TEXT
and writes the samples (float64, x fastest, NaN outside the data) to OUTPUT.
"""
import math
import os
import sys

import numpy
import pydicom
from scipy import ndimage

EDGE = 1e-3


def read_slices(folder, mode):
    slices = []
    for root, _, names in os.walk(folder):
        for name in names:
            try:
                ds = pydicom.dcmread(os.path.join(root, name))
            except Exception:
                continue
            if 'PixelData' not in ds:
                continue
            a = ds.pixel_array.astype(numpy.float64)
            if mode == 'rescaled':
                slope = float(ds.get('RescaleSlope', 1.0))
                intercept = float(ds.get('RescaleIntercept', 0.0))
                a = numpy.trunc((a.astype(numpy.float32) * numpy.float32(slope)
                                 + numpy.float32(intercept)).astype(numpy.float64))
            slices.append((numpy.array([float(v) for v in ds.ImagePositionPatient]),
                           [float(v) for v in ds.ImageOrientationPatient], [float(v) for v in ds.PixelSpacing], a))
    positions = numpy.array([s[0] for s in slices])
    axis = int(numpy.argmax(positions.max(axis=0) - positions.min(axis=0)))
    slices.sort(key=lambda s: s[0][axis])
    return slices


def main():
    mode, folder, output = sys.argv[1:4]
    slices = read_slices(folder, mode)
    orientation = slices[0][1]
    row = numpy.array(orientation[:3]) / numpy.linalg.norm(orientation[:3])
    col = numpy.array(orientation[3:]) / numpy.linalg.norm(orientation[3:])
    normal = numpy.cross(row, col)
    normal /= numpy.linalg.norm(normal)
    sy, sx = slices[0][2]
    rows, cols = slices[0][3].shape
    first = slices[0][0]
    along = numpy.array([numpy.dot(s[0] - first, normal) for s in slices])
    if along[-1] < 0:
        normal, along = -normal, -along
    offx = numpy.array([numpy.dot(s[0] - first, row) for s in slices])
    offy = numpy.array([numpy.dot(s[0] - first, col) for s in slices])
    n = len(slices)
    gaps = numpy.diff(along)
    mean = along[-1] / (n - 1)
    uneven = bool(numpy.any(numpy.abs(along - mean * numpy.arange(n)) > 0.1 * mean))
    tilted = bool(numpy.any(numpy.abs(offx) > 0.1 * sx) or numpy.any(numpy.abs(offy) > 0.1 * sy))
    if uneven:
        step = max(gaps.min(), min(sx, sy))
        depth = int(math.floor(along[-1] / step + EDGE)) + 1
    else:
        step = mean
        depth = n
    left = max(0, math.ceil(-(offx / sx).min() - EDGE))
    right = max(0, math.ceil((offx / sx).max() - EDGE))
    top = max(0, math.ceil(-(offy / sy).min() - EDGE))
    bottom = max(0, math.ceil((offy / sy).max() - EDGE))
    width, height = cols + left + right, rows + top + bottom
    origin = first - left * sx * row - top * sy * col

    values = [s[3] for s in slices]
    minimum = min(v.min() for v in values)
    shift = -minimum if minimum < 0 else 0
    volume = numpy.full((depth, height, width), numpy.nan)
    jj, ii = numpy.mgrid[0:height, 0:width]
    for m in range(depth):
        if uneven:
            t = min(m * step, along[-1])
            k = min(int(numpy.searchsorted(along, t, side='right')) - 1, n - 2)
            w = (t - along[k]) / (along[k + 1] - along[k])
            used = [(k, 1.0)] if w <= EDGE else [(k + 1, 1.0)] if w >= 1 - EDGE else [(k, 1 - w), (k + 1, w)]
        else:
            t = m * step
            used = [(m, 1.0)]
        # Patient positions of the plane's samples, then each slice's pixel
        # coordinates of them (projected along the normal).
        q = (origin[None, None, :] + ii[..., None] * sx * row + jj[..., None] * sy * col + t * normal)
        plane = numpy.zeros((height, width))
        inside = numpy.ones((height, width), dtype=bool)
        for k, weight in used:
            if tilted or uneven:
                d = q - slices[k][0]
                px = d @ row / sx
                py = d @ col / sy
            else:
                px, py = ii.astype(numpy.float64), jj.astype(numpy.float64)
            inside &= (px >= -EDGE) & (px <= cols - 1 + EDGE) & (py >= -EDGE) & (py <= rows - 1 + EDGE)
            coordinates = [numpy.clip(py, 0, rows - 1), numpy.clip(px, 0, cols - 1)]
            plane += weight * ndimage.map_coordinates(values[k], coordinates, order=1, mode='nearest')
        plane[~inside] = numpy.nan
        volume[m] = plane + shift

    # The import's LPS reorientation: mirror every axis that runs against its
    # dominant patient axis, then order the axes L, P, S.
    axes = [row * sx, col * sy, normal * step]
    sizes = [width, height, depth]
    for a in range(3):
        dominant = int(numpy.argmax(numpy.abs(axes[a])))
        if axes[a][dominant] < 0:
            origin = origin + (sizes[a] - 1) * axes[a]
            axes[a] = -axes[a]
            volume = numpy.flip(volume, axis=2 - a)
    dominants = [int(numpy.argmax(numpy.abs(v))) for v in axes]
    if len(set(dominants)) == 3:
        order = [dominants.index(d) for d in range(3)]
        volume = numpy.transpose(volume, [2 - order[2 - i] for i in range(3)])
        axes = [axes[a] for a in order]
        sizes = [sizes[a] for a in order]
    spacing = [numpy.linalg.norm(v) for v in axes]

    print('dimensions', *sizes)
    print('spacing', *['%.9f' % s for s in spacing])
    print('origin', *['%.9f' % v for v in origin])
    for a in range(3):
        print('row%d' % a, *['%.12f' % v for v in axes[a] / spacing[a]])
    print('fill', minimum + shift)
    notes = []
    if tilted:
        drift = math.hypot(numpy.median(offx[1:] / along[1:]), numpy.median(offy[1:] / along[1:]))
        notes.append('gantry tilt of %.2f degrees corrected' % math.degrees(math.atan(drift)))
    if uneven:
        notes.append('uneven slice gaps %.2f to %.2f mm resampled to %.2f mm' % (gaps.min(), gaps.max(), step))
    print('note', ', '.join(notes))
    numpy.ascontiguousarray(volume).tofile(output)


main()
