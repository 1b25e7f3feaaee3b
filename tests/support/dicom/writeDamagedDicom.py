#!/usr/bin/python3
"""Writes damaged DICOM files for the import's safety tests.

Every file is a small real file (pydicom's test data) with one edit of the
kind that a careless exporter, a damaged archive or a hostile sender makes:
an element of another VR, a missing companion element, a codec stream whose
own header disagrees with the data set, a length far beyond the file.

    writeDamagedDicom.py OUTPUT_FOLDER [CASE ...]

writes OUTPUT_FOLDER/<case>.dcm for every case (or the named ones) and prints
the case names, one a line.
"""

import io
import os
import struct
import sys
import warnings
import zlib

import pydicom
from pydicom.dataelem import DataElement
from pydicom.filewriter import write_dataset, write_file_meta_info

TEST_FILES = os.path.join(os.path.dirname(pydicom.__file__), "data", "test_files")


def source(name):
    return os.path.join(TEST_FILES, name)


def read(name):
    return pydicom.dcmread(source(name))


def raw(name):
    with open(source(name), "rb") as f:
        return bytearray(f.read())


def element_header(data, group, element, vr=None, start=0):
    """Offset of the first explicit VR little endian header of a tag."""
    key = struct.pack("<HH", group, element) + (vr.encode() if vr else b"")
    at = data.find(key, start)
    if at < 0:
        raise LookupError("(%04X,%04X) not found" % (group, element))
    return at


def set_element(ds, tag, vr, value):
    ds[tag] = DataElement(tag, vr, value)


# Each case takes nothing and returns the file's bytes.
CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


def dataset_bytes(ds):
    out = io.BytesIO()
    ds.save_as(out, write_like_original=True)
    return out.getvalue()


# --- companion and enumerated values GDCM's image reader relies on ---------


@case
def mr_intercept_without_slope():
    ds = read("MR_small.dcm")
    ds.RescaleIntercept = "10"
    if "RescaleSlope" in ds:
        del ds.RescaleSlope
    return dataset_bytes(ds)


@case
def ct_intercept_without_slope():
    ds = read("CT_small.dcm")
    del ds.RescaleSlope
    return dataset_bytes(ds)


@case
def mr_slope_without_intercept():
    ds = read("MR_small.dcm")
    ds.RescaleSlope = "2"
    return dataset_bytes(ds)


@case
def rt_dose_without_frame_count():
    # Neither Number of Frames nor Frame Increment Pointer, but the grid's
    # frame offsets.
    ds = read("rtdose_1frame.dcm")
    for keyword in ("NumberOfFrames", "FrameIncrementPointer"):
        if keyword in ds:
            delattr(ds, keyword)
    return dataset_bytes(ds)


def with_recognition_code(code):
    """MR_small.dcm (meta group, SOP Class UID) with Recognition Code `code`."""
    ds = read("MR_small.dcm")
    set_element(ds, 0x00080010, "SH", code)
    return dataset_bytes(ds)


for _name, _code in [
    ("recognition_code_empty", ""),
    ("recognition_code_acr_nema", "ACR-NEMA 2.0"),
    ("recognition_code_other", "TOVIK 1.0"),
    ("recognition_code_blank", "  "),
    ("recognition_code_after_a_space", " ACR-NEMA 2.0"),
]:
    CASES[_name] = lambda code=_code: with_recognition_code(code)


def acr_nema(code, name="MR_small.dcm", big_endian=False):
    """A raw data set without meta group or SOP Class UID, as ACR-NEMA files
    are, with the Recognition Code `code` (bytes of even length, stored as
    given: pydicom pads and checks what it writes)."""
    ds = read(name)
    del ds[0x00080016]
    placeholder = "#" * len(code)
    data = io.BytesIO()
    fp = pydicom.filebase.DicomFileLike(data)
    fp.is_little_endian = not big_endian
    fp.is_implicit_VR = not big_endian
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # codes longer than SH allows
        set_element(ds, 0x00080010, "SH", placeholder)
        write_dataset(fp, ds)
    out = data.getvalue()
    if code:
        assert out.count(placeholder.encode()) == 1
        out = out.replace(placeholder.encode(), code)
    return out


for _name, _code in [
    ("acr_nema_1_0", b"ACR-NEMA 1.0"),
    ("acr_nema_2_0", b"ACR-NEMA 2.0"),
    ("acr_nema_3_0", b"ACR-NEMA 3.0"),
    ("acr_nema_without_version", b"ACR-NEMA"),
    ("acr_nema_mips_2_0", b"MIPS 2.0"),
    ("acr_nema_2_0_padded", b"ACR-NEMA 2.0    "),
    ("acr_nema_2_0_after_a_space", b" ACR-NEMA 2.0 "),
    ("acr_nema_code_of_zeros", b"\0" * 12),
    ("acr_nema_code_of_130_bytes", b"ACR-NEMA 2.0" + b"0" * 118),
    ("acr_nema_code_empty", b""),
]:
    CASES[_name] = lambda code=_code: acr_nema(code)


@case
def acr_nema_2_0_big_endian():
    return acr_nema(b"ACR-NEMA 2.0", big_endian=True)


@case
def acr_nema_3_0_big_endian():
    return acr_nema(b"ACR-NEMA 3.0", big_endian=True)


@case
def byte_order_the_library_reads_otherwise():
    # 82 bytes: Image Comments, 70 bytes of UT in explicit VR little endian.
    # The DICOM library takes a data set starting with this tag for big
    # endian, where the length reads 0x46000000.
    return struct.pack("<HH2sHI", 0x0020, 0x4000, b"UT", 0, 70) + b"B" * 70


@case
def palette_without_lut():
    ds = read("MR_small.dcm")
    ds.PhotometricInterpretation = "PALETTE COLOR"
    return dataset_bytes(ds)


@case
def palette_damaged_lut():
    ds = read("MR_small.dcm")
    ds.PhotometricInterpretation = "PALETTE COLOR"
    for tag in (0x00281101, 0x00281102, 0x00281103):
        set_element(ds, tag, "US", [256, 0, 16])
    for tag in (0x00281201, 0x00281202, 0x00281203):
        set_element(ds, tag, "OW", b"\x00\x01" * 5)
    return dataset_bytes(ds)


@case
def palette_named_by_prefix():
    ds = read("MR_small.dcm")
    ds.PhotometricInterpretation = "PALETTE"
    return dataset_bytes(ds)


def palette_for_16_bit_pixels(entries):
    ds = read("MR_small.dcm")
    ds.PhotometricInterpretation = "PALETTE COLOR"
    for tag in (0x00281101, 0x00281102, 0x00281103):
        set_element(ds, tag, "US", [entries, 0, 16])
    for tag in (0x00281201, 0x00281202, 0x00281203):
        set_element(ds, tag, "OW", b"\x00\x01" * entries)
    return dataset_bytes(ds)


@case
def palette_of_256_entries_for_16_bit_pixels():
    return palette_for_16_bit_pixels(256)


@case
def palette_of_4096_entries_for_16_bit_pixels():
    return palette_for_16_bit_pixels(4096)


@case
def bits_allocated_1_signed():
    ds = read("MR_small.dcm")
    ds.BitsAllocated = 1
    ds.BitsStored = 1
    ds.HighBit = 0
    ds.PixelRepresentation = 1
    return dataset_bytes(ds)


@case
def jpeg_bits_allocated_32():
    ds = read("JPEG-lossy.dcm")
    ds.BitsAllocated = 32
    return dataset_bytes(ds)


# --- attributes stored with another VR than the dictionary's ---------------


@case
def rows_as_sh():
    ds = read("MR_small.dcm")
    set_element(ds, 0x00280010, "SH", "64")
    return dataset_bytes(ds)


@case
def bits_allocated_as_ss():
    ds = read("MR_small.dcm")
    set_element(ds, 0x00280100, "SS", 16)
    return dataset_bytes(ds)


@case
def position_as_fd():
    ds = read("MR_small.dcm")
    set_element(ds, 0x00200032, "FD", [-10.0, -20.0, 30.0])
    return dataset_bytes(ds)


@case
def orientation_as_fl():
    ds = read("MR_small.dcm")
    set_element(ds, 0x00200037, "FL", [1.0, 0.0, 0.0, 0.0, 1.0, 0.0])
    return dataset_bytes(ds)


@case
def orientation_five_values():
    ds = read("MR_small.dcm")
    set_element(ds, 0x00200037, "DS", ["1", "0", "0", "0", "1"])
    return dataset_bytes(ds)


@case
def orientation_not_numbers():
    ds = read("MR_small.dcm")
    data = bytearray(dataset_bytes(ds))
    at = element_header(data, 0x0020, 0x0037, "DS")
    length = struct.unpack_from("<H", data, at + 6)[0]
    data[at + 8 : at + 8 + length] = (b"A\\B" + b" " * length)[:length]
    return bytes(data)


@case
def orientation_zero():
    ds = read("MR_small.dcm")
    set_element(ds, 0x00200037, "DS", ["0", "0", "0", "0", "0", "0"])
    return dataset_bytes(ds)


@case
def image_dimensions_as_cs():
    # A bare big endian data set of one ACR-NEMA element, (0028,0005) Image
    # Dimensions, written as CS: GDCM reads it as an ACR-NEMA image.
    return struct.pack(">HH", 0x0028, 0x0005) + b"CS" + struct.pack(">H", 10) + b"ISO_IR 100"


def with_vr_bytes(name, group, element, vr, other):
    """The file with the VR bytes of one explicit element changed."""
    data = raw(name)
    at = element_header(data, group, element, vr)
    data[at + 4 : at + 6] = other
    return bytes(data)


@case
def lossy_compression_as_ss():
    return with_vr_bytes("JPEG-lossy.dcm", 0x0028, 0x2110, "CS", b"SS")


@case
def spacing_as_fd():
    ds = read("MR_small.dcm")
    set_element(ds, 0x00280030, "FD", [0.5, 0.5])
    return dataset_bytes(ds)


@case
def private_class_of_no_image():
    # A private SOP class the DICOM library knows, as no image, in a file of
    # three elements.
    def meta(element, vr, value):
        return struct.pack("<HH2sH", 0x0002, element, vr, len(value)) + value

    def implicit(group, element, value):
        return struct.pack("<HHI", group, element, len(value)) + value

    out = b"\0" * 128 + b"DICM"
    out += struct.pack("<HH2sHI", 0x0002, 0x0001, b"OB", 0, 2) + b"\0\1"
    out += meta(0x0002, b"UI", b"1.2.392.200036.9116.7.8.1.1.1\0")
    out += meta(0x0003, b"UI", b"1.2.826.0.1.3680043.9.7777.9.1\0")
    out += meta(0x0010, b"UI", b"1.2.840.10008.1.2\0")
    out += implicit(0x0008, 0x0008, b"ORIGINAL\\PRIMARY\\PORTAL ")
    out += implicit(0x0008, 0x0012, b"20111130")
    out += implicit(0x0008, 0x0013, b"125601.140000 ")
    return out


@case
def unknown_transfer_syntax():
    data = raw("MR_small.dcm")
    at = element_header(data, 0x0002, 0x0010, "UI")
    length = struct.unpack_from("<H", data, at + 6)[0]
    data[at + 8 : at + 8 + length] = b"1.2.840.10008.1.2.1".ljust(length, b"9")[:length]
    data[at + 8 + length - 3 : at + 8 + length] = b".77"
    return bytes(data)


@case
def meta_version_as_sq():
    return with_vr_bytes("MR_small.dcm", 0x0002, 0x0001, "OB", b"SQ")


@case
def compressed_pixel_data_as_of():
    data = raw("JPEG2000.dcm")
    at = element_header(data, 0x7FE0, 0x0010, "OB")
    data[at + 4 : at + 6] = b"OF"
    return bytes(data)


# --- codec streams whose own header disagrees with the data set ------------


@case
def rle_three_samples_of_two_segments():
    ds = read("MR_small_RLE.dcm")
    ds.SamplesPerPixel = 3
    ds.PlanarConfiguration = 0
    ds.PhotometricInterpretation = "RGB"
    ds.BitsAllocated = 8
    ds.BitsStored = 8
    ds.HighBit = 7
    ds.Columns = 32
    ds.Rows = 32
    return dataset_bytes(ds)


@case
def rle_one_sample_of_three_segments():
    ds = read("SC_rgb_rle.dcm")
    ds.Modality = "MR"
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.4"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated = 24
    ds.BitsStored = 24
    ds.HighBit = 23
    if "PlanarConfiguration" in ds:
        del ds.PlanarConfiguration
    return dataset_bytes(ds)


@case
def jpeg_ls_other_rows():
    ds = read("MR_small_jpeg_ls_lossless.dcm")
    ds.Rows = 32
    return dataset_bytes(ds)


@case
def jpeg_ls_other_columns():
    ds = read("MR_small_jpeg_ls_lossless.dcm")
    ds.Columns = 128
    return dataset_bytes(ds)


def jpeg_ls_of_bits(bits, allocated=None):
    """MR_small.dcm scaled to `bits`-bit samples (8 or more: the DICOM
    library's encoder reads no fewer), JPEG-LS lossless, declaring
    `allocated` bits when given."""
    import numpy
    import subprocess
    import tempfile

    ds = read("MR_small.dcm")
    values = ds.pixel_array.astype(numpy.int64)
    values = (values - values.min()) * ((1 << bits) - 1) // max(int(values.max() - values.min()), 1)
    ds.BitsAllocated = 8 if bits <= 8 else 16
    ds.BitsStored = bits
    ds.HighBit = bits - 1
    ds.PixelRepresentation = 0
    ds.PixelData = values.astype(numpy.uint8 if bits <= 8 else "<u2").tobytes()
    with tempfile.TemporaryDirectory() as folder:
        native = os.path.join(folder, "native.dcm")
        encoded = os.path.join(folder, "encoded.dcm")
        ds.save_as(native, write_like_original=False)
        subprocess.run(["gdcmconv", "--jpegls", native, encoded], check=True, stdout=subprocess.DEVNULL)
        out = pydicom.dcmread(encoded)
    if allocated:
        out.BitsAllocated = allocated
    return dataset_bytes(out)


for _bits in (8, 10, 12):
    CASES["jpeg_ls_%d_bit" % _bits] = lambda bits=_bits: jpeg_ls_of_bits(bits)


@case
def jpeg_ls_8_bit_in_16_allocated():
    return jpeg_ls_of_bits(8, allocated=16)


@case
def jpeg_other_rows():
    ds = read("JPEG-lossy.dcm")
    ds.Rows = 512
    return dataset_bytes(ds)


def edit_first_frame(name, edit):
    """The file with its first compressed fragment replaced by edit(bytes)."""
    ds = read(name)
    data = ds.PixelData
    items = []
    at = 0
    while at + 8 <= len(data) and data[at : at + 4] == b"\xfe\xff\x00\xe0":
        (length,) = struct.unpack("<I", data[at + 4 : at + 8])
        items.append(data[at + 8 : at + 8 + length])
        at += 8 + length
    fragment = edit(bytearray(items[1]))
    if len(fragment) % 2:
        fragment += b"\x00"
    items[1] = bytes(fragment)
    out = b"".join(b"\xfe\xff\x00\xe0" + struct.pack("<I", len(i)) + i for i in items)
    ds.PixelData = out  # pydicom writes the sequence delimiter
    return dataset_bytes(ds)


def segment_of_codestream(data, marker):
    """Offset of a marker segment in the first JPEG 2000 codestream."""
    at = data.find(bytes([0xFF, marker]), data.find(b"\xff\x4f\xff\x51"))
    if at < 0:
        raise LookupError("marker %02X not found" % marker)
    return at


def segment(frame, marker):
    """Offset of a marker segment in the first JPEG frame of the bytes."""
    at = frame.find(bytes([0xFF, marker]), frame.find(b"\xff\xd8\xff"))
    if at < 0:
        raise LookupError("marker %02X not found" % marker)
    return at


def bytes_before_huffman_tables(inserted):
    """JPEG-lossy.dcm with bytes put between its frame and Huffman segments."""

    def edit(frame):
        at = segment(frame, 0xC4)
        return frame[:at] + inserted + frame[at:]

    return edit_first_frame("JPEG-lossy.dcm", edit)


@case
def jpeg_stray_bytes():
    return bytes_before_huffman_tables(b"\x00\x11\x22\x33")


def patch_first_frame(name, marker, offset, value):
    """The file with one byte of its first frame's marker segment changed."""
    data = raw(name)
    at = segment(data, marker)
    data[at + offset] = value
    return bytes(data)


@case
def jpeg_fill_bytes_between_segments():
    return bytes_before_huffman_tables(b"\xff\xff\xff")


@case
def jpeg_jfif_version_2():
    return patch_first_frame("SC_rgb_dcmtk_+eb+cy+np.dcm", 0xE0, 4 + 5, 2)


@case
def jpeg_adobe_transform_2():
    return patch_first_frame("SC_rgb_jpeg_app14_dcmd.dcm", 0xEE, 4 + 11, 2)


@case
def jpeg_lossy_precision_10():
    return patch_first_frame("JPEG-lossy.dcm", 0xC1, 4, 10)


@case
def jpeg_lossless_precision_4():
    data = bytearray(patch_first_frame("JPEG-lossy.dcm", 0xC1, 4, 4))
    data[segment(data, 0xC1) + 1] = 0xC3
    return bytes(data)


@case
def jpeg_2000_rows_1():
    ds = read("JPEG2000.dcm")
    ds.Rows = 1
    return dataset_bytes(ds)


@case
def jpeg_2000_other_columns():
    ds = read("MR_small_jp2klossless.dcm")
    ds.Columns = 128
    return dataset_bytes(ds)


# The main header edits the fuzz target found: GDCM has OpenJPEG read the
# header while it reads the file, and keeps (leaks) the decoder OpenJPEG
# refuses the header with.


def patch_codestream(name, marker, offset, value):
    """The file with bytes of its first codestream's marker segment set."""
    data = raw(name)
    at = segment_of_codestream(data, marker)
    data[at + offset : at + offset + len(value)] = value
    return bytes(data)


@case
def jpeg_2000_tiles_counted_as_none():
    # A tile height of 0xFFFFFF00: its decoder's 32-bit count of tile rows
    # comes to 0.
    return patch_codestream("MR_small_jp2klossless.dcm", 0x51, 26, struct.pack(">I", 0xFFFFFF00))


@case
def jpeg_2000_no_marker_in_main_header():
    # Two bytes that are no marker where the segment after the coding style
    # should start.
    data = raw("MR_small_jp2klossless.dcm")
    at = segment_of_codestream(data, 0x52)
    (length,) = struct.unpack(">H", data[at + 2 : at + 4])
    data[at + 2 + length : at + 4 + length] = b"\xd0\x55"
    return bytes(data)


@case
def jpeg_2000_precincts_without_sizes():
    # A coding style that says precinct sizes follow, and none do.
    data = raw("MR_small_jp2klossless.dcm")
    at = segment_of_codestream(data, 0x52)
    data[at + 4] |= 0x01
    return bytes(data)


# --- declared sizes far beyond the file -------------------------------------


@case
def jpeg_2000_segment_beyond_codestream():
    data = raw("MR_small_jp2klossless.dcm")
    at = segment_of_codestream(data, 0x5C)
    data[at + 2 : at + 4] = struct.pack(">H", 0xFFF0)
    return bytes(data)


@case
def jpeg_ls_huge_dimensions():
    ds = read("MR_small_jpeg_ls_lossless.dcm")
    ds.Rows = 32767
    ds.Columns = 32767
    return dataset_bytes(ds)


@case
def jpeg_2000_huge_dimensions():
    ds = read("MR_small_jp2klossless.dcm")
    ds.Rows = 32767
    ds.Columns = 32767
    return dataset_bytes(ds)


@case
def native_length_beyond_file():
    # 32767 x 32767 16-bit samples declared, a few hundred bytes present.
    ds = read("MR_small.dcm")
    ds.Rows = 32767
    ds.Columns = 32767
    ds.PixelData = ds.PixelData[:256]
    data = bytearray(dataset_bytes(ds))
    at = element_header(data, 0x7FE0, 0x0010, "OW")
    struct.pack_into("<I", data, at + 8, 32767 * 32767 * 2)
    return bytes(data)


def with_item_of_odd_length(group_length):
    """MR_small_implicit.dcm with a sequence whose one item holds an element
    of odd value length, with or without its meta group length."""
    data = raw("MR_small_implicit.dcm")
    at = data.find(struct.pack("<HH", 0x0010, 0x0010))
    sequence = (
        struct.pack("<HHI", 0x0009, 0x1001, 0xFFFFFFFF)
        + struct.pack("<HHI", 0xFFFE, 0xE000, 0xFFFFFFFF)
        + struct.pack("<HHI", 0x0009, 0x1002, 5)
        + b"1.2.3"
        + struct.pack("<HHI", 0xFFFE, 0xE00D, 0)
        + struct.pack("<HHI", 0xFFFE, 0xE0DD, 0)
    )
    data = data[:at] + sequence + data[at:]
    if not group_length:
        at = element_header(data, 0x0002, 0x0000, "UL")
        del data[at : at + 12]
    return bytes(data)


@case
def item_of_odd_length_without_group_length():
    return with_item_of_odd_length(False)


@case
def item_of_odd_length():
    return with_item_of_odd_length(True)


@case
def undefined_length_of_another_vr():
    # An empty private element of undefined length, as OB.
    data = raw("MR_small.dcm")
    at = element_header(data, 0x0010, 0x0010, "PN")
    element = struct.pack("<HH", 0x0009, 0x1001) + b"OB\x00\x00" + struct.pack("<I", 0xFFFFFFFF)
    element += struct.pack("<HHI", 0xFFFE, 0xE0DD, 0)
    return bytes(data[:at] + element + data[at:])


@case
def sequence_delimiter_with_length():
    data = raw("JPEG2000.dcm")
    at = data.rfind(struct.pack("<HHI", 0xFFFE, 0xE0DD, 0))
    if at < 0:
        raise LookupError("no sequence delimiter")
    struct.pack_into("<I", data, at + 4, 0xFFF60000)
    return bytes(data)


@case
def item_delimiter_with_length():
    # A sequence of one item of undefined length whose delimiter carries a
    # length.
    ds = read("MR_small.dcm")
    item = pydicom.Dataset()
    item.CodeValue = "T1"
    ds.add_new(0x00082218, "SQ", pydicom.Sequence([item]))
    ds[0x00082218].is_undefined_length = True
    ds[0x00082218].value[0].is_undefined_length_sequence_item = True
    data = bytearray(dataset_bytes(ds))
    at = data.find(struct.pack("<HHI", 0xFFFE, 0xE00D, 0))
    if at < 0:
        raise LookupError("no item delimiter")
    struct.pack_into("<I", data, at + 4, 0x10000)
    return bytes(data)


def little_endian_explicit(buffer):
    fp = pydicom.filebase.DicomFileLike(buffer)
    fp.is_little_endian = True
    fp.is_implicit_VR = False
    return fp


# Cases written only when named (large, slow to write).
ON_REQUEST = {}


@case
def deflate_bomb():
    # A deflated data set whose private value inflates to 160 MB of zeros:
    # the file is well under a megabyte.
    return deflated_with_private_zeros(160)


def deflate_bomb_of_900_mb():
    # The same inflating to 900 MB: a file of 0.9 MB.
    return deflated_with_private_zeros(900)


ON_REQUEST["deflate_bomb_of_900_mb"] = deflate_bomb_of_900_mb


def deflated_with_private_zeros(megabytes):
    ds = read("MR_small.dcm")
    low = pydicom.Dataset()
    high = pydicom.Dataset()
    for element in ds:
        (low if element.tag < 0x00290000 else high).add(element)
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    parts = []
    buffer = io.BytesIO()
    write_dataset(little_endian_explicit(buffer), low)
    parts.append(packer.compress(buffer.getvalue()))
    creator = b"TOVIK TEST"
    parts.append(packer.compress(struct.pack("<HH2sH", 0x0029, 0x0010, b"LO", len(creator)) + creator))
    size = megabytes << 20
    parts.append(packer.compress(struct.pack("<HH2sHI", 0x0029, 0x1010, b"OB", 0, size)))
    zeros = bytes(1 << 20)
    for _ in range(size >> 20):
        parts.append(packer.compress(zeros))
    buffer = io.BytesIO()
    write_dataset(little_endian_explicit(buffer), high)
    parts.append(packer.compress(buffer.getvalue()))
    parts.append(packer.flush())
    meta = pydicom.Dataset()
    for element in ds.file_meta:
        meta.add(element)
    meta.TransferSyntaxUID = "1.2.840.10008.1.2.1.99"
    out = io.BytesIO()
    out.write(b"\0" * 128 + b"DICM")
    write_file_meta_info(pydicom.filebase.DicomFileLike(out), meta, enforce_standard=True)
    out.write(b"".join(parts))
    return out.getvalue()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    names = sys.argv[2:] or list(CASES)
    os.makedirs(folder, exist_ok=True)
    for name in names:
        with open(os.path.join(folder, name + ".dcm"), "wb") as f:
            f.write({**CASES, **ON_REQUEST}[name]())
        print(name)


if __name__ == "__main__":
    main()
