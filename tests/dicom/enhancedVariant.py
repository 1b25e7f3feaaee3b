#!/usr/bin/python3
"""Writes a variant of an enhanced (multi-frame) DICOM file for the import tests.

usage: enhancedVariant.py SOURCE TARGET [reversed] [instance=N]
  SOURCE    the file, or a gzip-compressed file (.gz)
  TARGET    where the variant goes
  reversed  the frames in the opposite order, their per-frame functional
            groups with them: the same volume, its frames running against the
            image normal instead of along it
  instance=N  Instance Number N and a SOP Instance UID of its own (two files
            of one series are two instances)
  twokinds=N  the first N frames twice: a magnitude volume and, at the same
            positions, a B0 field map (another Frame Type), as one file
Prints, one line per frame of TARGET, the frame's Image Position (Patient).
"""
import copy
import gzip
import io
import sys

import pydicom
import pydicom.uid


def main():
    source, target = sys.argv[1], sys.argv[2]
    reverse = 'reversed' in sys.argv[3:]
    with open(source, 'rb') as f:
        data = f.read()
    if source.endswith('.gz'):
        data = gzip.decompress(data)
    ds = pydicom.dcmread(io.BytesIO(data))
    if reverse:
        frames = ds.pixel_array[::-1].copy()
        ds.PixelData = frames.tobytes()
        groups = list(ds.PerFrameFunctionalGroupsSequence)
        ds.PerFrameFunctionalGroupsSequence = pydicom.sequence.Sequence(groups[::-1])
    for argument in sys.argv[3:]:
        if argument.startswith('instance='):
            ds.InstanceNumber = int(argument[len('instance='):])
            uid = pydicom.uid.generate_uid(entropy_srcs=[ds.SOPInstanceUID, argument])
            ds.SOPInstanceUID = uid
            ds.file_meta.MediaStorageSOPInstanceUID = uid
        if argument.startswith('twokinds='):
            n = int(argument[len('twokinds='):])
            frames = ds.pixel_array[:n]
            groups = list(ds.PerFrameFunctionalGroupsSequence)[:n]
            maps = [copy.deepcopy(g) for g in groups]
            for g in maps:
                g.MRImageFrameTypeSequence[0].FrameType = ['ORIGINAL', 'PRIMARY', 'B0_MAP', 'NONE']
            ds.PixelData = frames.tobytes() + (frames // 2).tobytes()
            ds.NumberOfFrames = 2 * n
            ds.PerFrameFunctionalGroupsSequence = pydicom.sequence.Sequence(groups + maps)
    ds.save_as(target)
    for group in ds.PerFrameFunctionalGroupsSequence:
        print(*[float(v) for v in group.PlanePositionSequence[0].ImagePositionPatient])


main()
