#!/usr/bin/python3
"""Where the files of a DICOM folder put their pixels, read with pydicom.

usage: seriesPositions.py FOLDER < points
The series is the one with the smallest Series Instance UID among the image
files of the folder (searched recursively). Each file is placed by its own
Image Position, Image Orientation and Pixel Spacing, so files of different
orientation or uneven spacing are placed as they are, not as one grid.
Reads LPS points (millimetres, three numbers a line) and prints, a line per
point, the stored value of the file pixel whose centre lies at that point
(within 0.1 mm), or "none".
"""
import os
import sys

import numpy
import pydicom


def main():
    folder = sys.argv[1]
    files = []
    for root, _, names in os.walk(folder):
        for name in names:
            try:
                ds = pydicom.dcmread(os.path.join(root, name))
            except Exception:
                continue
            if 'PixelData' in ds and 'ImagePositionPatient' in ds and 'SeriesInstanceUID' in ds:
                files.append(ds)
    series = min(str(ds.SeriesInstanceUID).strip('\0 ') for ds in files)
    planes = []
    for ds in files:
        if str(ds.SeriesInstanceUID).strip('\0 ') != series:
            continue
        orientation = [float(v) for v in ds.ImageOrientationPatient]
        row = numpy.array(orientation[:3])
        col = numpy.array(orientation[3:])
        planes.append((numpy.array([float(v) for v in ds.ImagePositionPatient]), row, col, numpy.cross(row, col),
                       [float(v) for v in ds.PixelSpacing], ds.pixel_array))
    for line in sys.stdin:
        p = numpy.array([float(v) for v in line.split()])
        value = 'none'
        for position, row, col, normal, spacing, pixels in planes:
            d = p - position
            if abs(numpy.dot(d, normal)) > 0.1:
                continue
            c = numpy.dot(d, row) / spacing[1]
            r = numpy.dot(d, col) / spacing[0]
            ci, ri = int(round(c)), int(round(r))
            if abs(c - ci) * spacing[1] > 0.1 or abs(r - ri) * spacing[0] > 0.1:
                continue
            if 0 <= ri < pixels.shape[0] and 0 <= ci < pixels.shape[1]:
                value = str(int(pixels[ri, ci]))
                break
        print(value)


main()
