#!/usr/bin/python3
"""Writes the 0.5 mm brain template of mricron-data as a float32 NIfTI-1 file
of 141 MB (301 x 370 x 316 voxels, values v / 255, a map of 0..1), for
bench_nifti_load --once against nibabel's get_fdata().

usage: makeFloatVolume.py TARGET.nii
"""
import sys

import nibabel
import numpy

source = nibabel.load('/usr/share/mricron/templates/ch2better.nii.gz')
data = numpy.asanyarray(source.dataobj)[...].astype(numpy.float32) / numpy.float32(255)
image = nibabel.Nifti1Image(data, source.affine)
image.header.set_data_dtype(numpy.float32)
nibabel.save(image, sys.argv[1])
