#include "tovikBlockMaximum.h"

#include <algorithm>
#include <cstddef>

namespace {

// The voxels cell c covers along an axis of n voxels: [first, last].
struct Span {
    int first, last;
};

std::vector<Span> spansAlong(int voxels, int cells)
{
    std::vector<Span> spans(static_cast<std::size_t>(cells));
    for (int c = 0; c < cells; ++c)
        spans[c] = {std::max(c * tovikBlockMaximumSide - 1, 0),
                    std::min(c * tovikBlockMaximumSide + tovikBlockMaximumSide, voxels - 1)};
    return spans;
}

} // namespace

tovikBlockMaximum tovikComputeBlockMaximum(const std::uint16_t* samples, int width, int height, int depth)
{
    tovikBlockMaximum grid;
    if (samples == nullptr || width <= 0 || height <= 0 || depth <= 0)
        return grid;
    const int cx = (width + tovikBlockMaximumSide - 1) / tovikBlockMaximumSide;
    const int cy = (height + tovikBlockMaximumSide - 1) / tovikBlockMaximumSide;
    const int cz = (depth + tovikBlockMaximumSide - 1) / tovikBlockMaximumSide;
    const std::vector<Span> sx = spansAlong(width, cx), sy = spansAlong(height, cy), sz = spansAlong(depth, cz);
    const auto at = [](int a, int b, int c, int na, int nb) { return (static_cast<std::size_t>(c) * nb + b) * na + a; };

    // The largest of a box is the largest along x of the largest along y of
    // the largest along z: one axis at a time, each pass reading its input
    // once or a little more (the rings overlap).
    std::vector<std::uint16_t> rows(static_cast<std::size_t>(cx) * height * depth);
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < height; ++y) {
            const std::uint16_t* row = samples + at(0, y, z, width, height);
            for (int i = 0; i < cx; ++i)
                rows[at(i, y, z, cx, height)] = *std::max_element(row + sx[i].first, row + sx[i].last + 1);
        }
    std::vector<std::uint16_t> planes(static_cast<std::size_t>(cx) * cy * depth, 0);
    for (int z = 0; z < depth; ++z)
        for (int j = 0; j < cy; ++j)
            for (int y = sy[j].first; y <= sy[j].last; ++y)
                for (int i = 0; i < cx; ++i) {
                    std::uint16_t& cell = planes[at(i, j, z, cx, cy)];
                    cell = std::max(cell, rows[at(i, y, z, cx, height)]);
                }
    grid.cells.assign(static_cast<std::size_t>(cx) * cy * cz, 0);
    for (int k = 0; k < cz; ++k)
        for (int z = sz[k].first; z <= sz[k].last; ++z)
            for (int j = 0; j < cy; ++j)
                for (int i = 0; i < cx; ++i) {
                    std::uint16_t& cell = grid.cells[at(i, j, k, cx, cy)];
                    cell = std::max(cell, planes[at(i, j, z, cx, cy)]);
                }
    grid.width = cx;
    grid.height = cy;
    grid.depth = cz;
    return grid;
}
