#!/usr/bin/python3
"""Independent reading of a DICOM series with pydicom, for the import tests.

usage: dicomReference.py MODE FOLDER [X Y Z ...]
  MODE  stored    the stored values, shifted up by the series minimum when it
                  is negative (how CT samples are kept)
        rescaled  stored x slope + intercept, truncated, then shifted likewise
        values    stored x slope + intercept, as a real number, not shifted
The frames of an enhanced (multi-frame) file are read as slices.
Prints "slices N", "origin x y z" (position of the first slice along the
slice normal), then one value per LPS point (millimetres): the sample of the
slice and pixel nearest to it, or "none" outside the series.
"""
import math
import os
import sys

import numpy
import pydicom


class Frame:
    """One frame of an enhanced (multi-frame) file, read as a slice."""

    def __init__(self, ds, index, shared, group):
        def item(name, sequence):
            for groups in (group, shared):
                if groups is not None and sequence in groups:
                    value = getattr(groups, sequence)[0]
                    if name in value:
                        return getattr(value, name)
            return None
        self.ImagePositionPatient = item('ImagePositionPatient', 'PlanePositionSequence')
        self.ImageOrientationPatient = item('ImageOrientationPatient', 'PlaneOrientationSequence')
        self.PixelSpacing = item('PixelSpacing', 'PixelMeasuresSequence')
        slope = item('RescaleSlope', 'PixelValueTransformationSequence')
        intercept = item('RescaleIntercept', 'PixelValueTransformationSequence')
        self.values = {'RescaleSlope': 1.0 if slope is None else slope,
                       'RescaleIntercept': 0.0 if intercept is None else intercept}
        self.Rows, self.Columns = ds.Rows, ds.Columns
        self.pixel_array = ds.pixel_array[index]

    def get(self, name, default):
        return self.values.get(name, default)


def slicesOf(ds):
    """The slices of a file: itself, or each frame of an enhanced file."""
    if 'PerFrameFunctionalGroupsSequence' in ds:
        shared = ds.SharedFunctionalGroupsSequence[0] if 'SharedFunctionalGroupsSequence' in ds else None
        return [Frame(ds, k, shared, group) for k, group in enumerate(ds.PerFrameFunctionalGroupsSequence)]
    return [ds] if 'ImagePositionPatient' in ds else []


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    points = [float(v) for v in sys.argv[3:]]
    slices = []
    for root, _, names in os.walk(folder):
        for name in names:
            try:
                ds = pydicom.dcmread(os.path.join(root, name))
            except Exception:
                continue
            if 'PixelData' in ds:
                slices.extend(slicesOf(ds))
    row = numpy.array([float(v) for v in slices[0].ImageOrientationPatient[:3]])
    col = numpy.array([float(v) for v in slices[0].ImageOrientationPatient[3:]])
    normal = numpy.cross(row, col)
    slices.sort(key=lambda ds: float(numpy.dot([float(v) for v in ds.ImagePositionPatient], normal)))
    values = []
    for ds in slices:
        a = ds.pixel_array.astype(numpy.float64)
        if mode == 'values':
            a = a * float(ds.get('RescaleSlope', 1.0)) + float(ds.get('RescaleIntercept', 0.0))
        if mode == 'rescaled':
            slope = float(ds.get('RescaleSlope', 1.0))
            intercept = float(ds.get('RescaleIntercept', 0.0))
            a = numpy.trunc((a.astype(numpy.float32) * numpy.float32(slope)
                             + numpy.float32(intercept)).astype(numpy.float64))
        values.append(a)
    minimum = min(v.min() for v in values)
    shift = -minimum if minimum < 0 and mode != 'values' else 0
    first = numpy.array([float(v) for v in slices[0].ImagePositionPatient])
    print('slices', len(slices))
    print('origin', *first)
    for i in range(0, len(points), 3):
        p = numpy.array(points[i:i + 3])
        best = min(range(len(slices)), key=lambda k: abs(numpy.dot(
            p - numpy.array([float(v) for v in slices[k].ImagePositionPatient]), normal)))
        ds = slices[best]
        ipp = numpy.array([float(v) for v in ds.ImagePositionPatient])
        spacing = [float(v) for v in ds.PixelSpacing]
        c = int(round(numpy.dot(p - ipp, row) / spacing[1]))
        r = int(round(numpy.dot(p - ipp, col) / spacing[0]))
        off = abs(numpy.dot(p - ipp, normal))
        if r < 0 or c < 0 or r >= ds.Rows or c >= ds.Columns or off > 0.5 * max(spacing[0], 1e-3) * 4:
            print('none')
        elif mode == 'values':
            print(repr(float(values[best][r, c])))
        else:
            print(int(values[best][r, c] + shift))


main()
