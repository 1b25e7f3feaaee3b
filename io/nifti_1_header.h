#ifndef NIFTI_1_HEADER_H
#define NIFTI_1_HEADER_H

#include <cstddef>
#include <cstdint>

// The 348-byte header of a NIfTI-1 file, field by field at the byte offsets
// of the NIfTI-1 format (noted on the right). An Analyze 7.5 header has the
// same size and holds the same fields up to byte 148 (dim, datatype, bitpix,
// pixdim, vox_offset, cal_max, cal_min); from 148 on it is the Analyze data
// history, and 112/116 are its spare floats (used as slope and intercept by
// some writers). Numbers are in the machine's byte order once NiftiReader has
// read the header.
//
// World frame of the orientation fields: the NIfTI frame, x towards the
// subject's right, y anterior, z superior (RAS), millimetres.
struct nifti_1_header {
    std::int32_t sizeof_hdr; //   0  must be 348
    char data_type[10]; //   4
    char db_name[18]; //  14
    std::int32_t extents; //  32
    std::int16_t session_error; //  36
    char regular; //  38
    char dim_info; //  39
    std::int16_t dim[8]; //  40  dim[0] = number of dimensions, dim[1..7] voxel counts
    float intent_p1; //  56
    float intent_p2; //  60
    float intent_p3; //  64
    std::int16_t intent_code; //  68
    std::int16_t datatype; //  70  voxel type code
    std::int16_t bitpix; //  72  bits per voxel
    std::int16_t slice_start; //  74
    float pixdim[8]; //  76  pixdim[0] = qfac, pixdim[1..3] voxel size (mm)
    float vox_offset; // 108  byte offset of the voxels
    float scl_slope; // 112  value = stored x scl_slope + scl_inter (slope 0: unscaled)
    float scl_inter; // 116
    std::int16_t slice_end; // 120
    char slice_code; // 122
    char xyzt_units; // 123
    float cal_max; // 124  display window top
    float cal_min; // 128  display window bottom
    float slice_duration; // 132
    float toffset; // 136
    std::int32_t glmax; // 140
    std::int32_t glmin; // 144
    char descrip[80]; // 148
    char aux_file[24]; // 228
    std::int16_t qform_code; // 252  > 0: quaternion orientation present
    std::int16_t sform_code; // 254  != 0: affine srow_* present
    float quatern_b; // 256  rotation quaternion (a is derived)
    float quatern_c; // 260
    float quatern_d; // 264
    float qoffset_x; // 268  quaternion translation (mm)
    float qoffset_y; // 272
    float qoffset_z; // 276
    float srow_x[4]; // 280  rows of the voxel-index-to-world affine
    float srow_y[4]; // 296
    float srow_z[4]; // 312
    char intent_name[16]; // 328
    char magic[4]; // 344  "n+1\0" single file, "ni1\0" header + .img
};

static_assert(sizeof(nifti_1_header) == 348, "the NIfTI-1 header is 348 bytes");
static_assert(offsetof(nifti_1_header, dim) == 40, "NIfTI-1 layout");
static_assert(offsetof(nifti_1_header, pixdim) == 76, "NIfTI-1 layout");
static_assert(offsetof(nifti_1_header, cal_max) == 124, "NIfTI-1 layout");
static_assert(offsetof(nifti_1_header, qform_code) == 252, "NIfTI-1 layout");
static_assert(offsetof(nifti_1_header, srow_x) == 280, "NIfTI-1 layout");
static_assert(offsetof(nifti_1_header, magic) == 344, "NIfTI-1 layout");

#endif
