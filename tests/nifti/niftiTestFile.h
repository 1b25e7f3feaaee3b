#ifndef NIFTITESTFILE_H
#define NIFTITESTFILE_H

// Writes small NIfTI-1 and Analyze 7.5 files for the tests, byte by byte at
// the format's offsets (independent of the reader's header struct), in
// either byte order.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

struct NiftiTestHeader {
    bool bigEndian = false;
    std::string magic = "n+1"; // "ni1" for a pair, "" for Analyze 7.5
    std::int32_t sizeofHdr = 348;
    std::int16_t dim[8] = {3, 1, 1, 1, 1, 1, 1, 1};
    std::int16_t datatype = 2;
    std::int16_t bitpix = 8;
    float pixdim[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    float voxOffset = 352;
    float sclSlope = 0, sclInter = 0;
    float calMax = 0, calMin = 0;
    std::int16_t qformCode = 0, sformCode = 0;
    float quatern[3] = {0, 0, 0};
    float qoffset[3] = {0, 0, 0};
    float srow[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    // Bytes poked in after the fields above: (offset, byte).
    std::vector<std::pair<int, unsigned char>> poke;

    void setGrid(int nx, int ny, int nz)
    {
        dim[0] = 3;
        dim[1] = std::int16_t(nx);
        dim[2] = std::int16_t(ny);
        dim[3] = std::int16_t(nz);
    }
    void setSpacing(float x, float y, float z)
    {
        pixdim[1] = x;
        pixdim[2] = y;
        pixdim[3] = z;
    }
    // sform_code 1 with the given voxel axes (NIfTI frame, unit vectors)
    // scaled by pixdim.
    void setSform(const double axis[3][3])
    {
        sformCode = 1;
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 3; ++i)
                srow[r][i] = float(axis[i][r] * pixdim[i + 1]);
    }

    template <typename T> void put(std::vector<unsigned char>& b, int offset, T value) const
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i)
            b[offset + i] = bytes[bigEndian ? sizeof(T) - 1 - i : i];
    }

    std::vector<unsigned char> bytes() const
    {
        std::vector<unsigned char> b(348, 0);
        put(b, 0, sizeofHdr);
        for (int i = 0; i < 8; ++i)
            put(b, 40 + 2 * i, dim[i]);
        put(b, 70, datatype);
        put(b, 72, bitpix);
        for (int i = 0; i < 8; ++i)
            put(b, 76 + 4 * i, pixdim[i]);
        put(b, 108, voxOffset);
        put(b, 112, sclSlope);
        put(b, 116, sclInter);
        put(b, 124, calMax);
        put(b, 128, calMin);
        if (!magic.empty()) {
            put(b, 252, qformCode);
            put(b, 254, sformCode);
            for (int i = 0; i < 3; ++i) {
                put(b, 256 + 4 * i, quatern[i]);
                put(b, 268 + 4 * i, qoffset[i]);
            }
            for (int r = 0; r < 3; ++r)
                for (int i = 0; i < 4; ++i)
                    put(b, 280 + 16 * r + 4 * i, srow[r][i]);
            std::memcpy(&b[344], magic.data(), std::min<std::size_t>(magic.size(), 4));
        }
        for (const auto& p : poke)
            b[p.first] = p.second;
        return b;
    }
};

// The elements as stored in a file of the given byte order.
template <typename T> std::vector<unsigned char> voxelBytes(const std::vector<T>& values, bool bigEndian)
{
    std::vector<unsigned char> out(values.size() * sizeof(T));
    for (std::size_t e = 0; e < values.size(); ++e) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &values[e], sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i)
            out[e * sizeof(T) + i] = bytes[bigEndian ? sizeof(T) - 1 - i : i];
    }
    return out;
}

// Paths are UTF-8, as the program's own (wide names on Windows).
inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes `path`: a single file for magic "n+1" (header, zero padding up to
// vox_offset, voxels), otherwise the header alone, and the voxels, after
// vox_offset bytes of zeros, into the .img file named after it.
inline void writeNiftiFile(const std::string& path, const NiftiTestHeader& h, const std::vector<unsigned char>& voxels)
{
    std::vector<unsigned char> head = h.bytes();
    const std::size_t pad = h.voxOffset > 0 ? std::size_t(h.voxOffset) : 0;
    if (h.magic.size() >= 2 && h.magic[1] == '+') {
        head.resize(std::max(head.size(), pad), 0);
        head.insert(head.end(), voxels.begin(), voxels.end());
        writeBytes(path, head);
        return;
    }
    writeBytes(path, head);
    std::vector<unsigned char> image(pad, 0);
    image.insert(image.end(), voxels.begin(), voxels.end());
    writeBytes(path.substr(0, path.size() - 4) + ".img", image);
}

// Writes a single-file NIfTI-1 volume of nx x ny x nz elements of T
// (datatype code `datatype`) with voxels of the given size, slice by slice
// (a file of hundreds of megabytes is never held whole); the values vary
// along every axis. Returns the file's size.
template <typename T>
std::uint64_t writeLargeNifti(const std::string& path, int datatype, int nx, int ny, int nz, const float spacing[3])
{
    NiftiTestHeader h;
    h.setGrid(nx, ny, nz);
    h.datatype = std::int16_t(datatype);
    h.bitpix = std::int16_t(8 * sizeof(T));
    h.setSpacing(spacing[0], spacing[1], spacing[2]);
    std::vector<unsigned char> head = h.bytes();
    head.resize(std::size_t(h.voxOffset), 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    std::vector<T> slice(std::size_t(nx) * ny);
    for (int k = 0; k < nz; ++k) {
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                slice[std::size_t(j) * nx + i] = T((i + 2 * j + 3 * k) % 120 - 20);
        out.write(reinterpret_cast<const char*>(slice.data()), std::streamsize(slice.size() * sizeof(T)));
    }
    out.close();
    if (!out)
        throw std::runtime_error("can't write " + path);
    return std::filesystem::file_size(path);
}

// A fresh folder under the test output folder, as a UTF-8 path.
inline std::string testFolder(const std::string& name)
{
    const std::filesystem::path dir
        = std::filesystem::u8path(TOVIK_TEST_OUTPUT_DIR) / "nifti" / std::filesystem::u8path(name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.u8string();
}

#endif
