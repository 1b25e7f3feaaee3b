#ifndef TOVIKHEADMASK_H
#define TOVIKHEADMASK_H

// The head of a real volume worked out from its samples alone, for tests
// that judge a level against it: every voxel at or above a generous
// threshold, in pieces of at least a hundredth of the largest piece's size
// (specks of noise go, the parts of a head holder stay), closed by a few
// voxels (the edges of the grid repeat outwards, so a head cut by the field
// of view stays whole there) and filled: whatever no path of other voxels
// joins to the border of the grid is inside. Index x + dimX (y + dimY z).

#include "tovikAcquisition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tovikHeadMask {

struct Grid {
    int n[3] = {0, 0, 0};
    explicit Grid(const tovikAcquisition& v)
    {
        for (std::uint16_t a = 0; a < 3; ++a)
            n[a] = v.getDimensions(a);
    }
    std::size_t size() const { return std::size_t(n[0]) * std::size_t(n[1]) * std::size_t(n[2]); }
    std::size_t at(int x, int y, int z) const
    {
        return std::size_t(x) + std::size_t(n[0]) * (std::size_t(y) + std::size_t(n[1]) * std::size_t(z));
    }
    // The six neighbours of (x, y, z), each clamped into the grid.
    template <typename F> void forNeighbours(int x, int y, int z, bool clamp, F&& f) const
    {
        const int steps[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
        for (const auto& s : steps) {
            int p[3] = {x + s[0], y + s[1], z + s[2]};
            bool inside = true;
            for (int a = 0; a < 3; ++a) {
                if (p[a] < 0 || p[a] >= n[a])
                    inside = false;
                p[a] = std::clamp(p[a], 0, n[a] - 1);
            }
            if (inside || clamp)
                f(at(p[0], p[1], p[2]));
        }
    }
};

// One step of dilation (grow) or erosion of m by the six neighbours.
inline std::vector<char> morph(const Grid& g, const std::vector<char>& m, bool grow)
{
    std::vector<char> out(m);
    for (int z = 0; z < g.n[2]; ++z)
        for (int y = 0; y < g.n[1]; ++y)
            for (int x = 0; x < g.n[0]; ++x) {
                const std::size_t i = g.at(x, y, z);
                if (bool(m[i]) == grow)
                    continue;
                bool flip = false;
                g.forNeighbours(x, y, z, true, [&](std::size_t j) { flip = flip || bool(m[j]) == grow; });
                out[i] = flip ? char(grow) : m[i];
            }
    return out;
}

// A generous threshold under the skin of a head: -500 HU for a CT, a tenth
// of the 99.5th percentile of the samples for the other kinds.
inline int generousLevel(const tovikAcquisition& v)
{
    if (v.type == CT_ACQUISITION)
        return int(std::lround((-500.0 - v.getValueOffset()) / v.getValueSlope()));
    const std::size_t count = v.getDataSize() / 2;
    std::vector<std::uint16_t> sorted(v.getData(), v.getData() + count);
    const auto at = sorted.begin() + std::ptrdiff_t(0.995 * double(count));
    std::nth_element(sorted.begin(), at, sorted.end());
    return *at / 10;
}

// The samples at or above `level`, as the head of the file comment.
inline std::vector<char> headMask(const tovikAcquisition& v, int level, int closing = 3)
{
    const Grid g(v);
    const std::uint16_t* samples = v.getData();
    std::vector<char> m(g.size(), 0);
    for (std::size_t i = 0; i < g.size(); ++i)
        m[i] = samples[i] >= level;

    // Pieces (6-connected) and their sizes; the small ones go.
    std::vector<int> piece(g.size(), -1);
    std::vector<std::size_t> sizes;
    std::deque<std::size_t> queue;
    for (std::size_t seed = 0; seed < g.size(); ++seed) {
        if (!m[seed] || piece[seed] >= 0)
            continue;
        const int id = int(sizes.size());
        sizes.push_back(0);
        piece[seed] = id;
        queue.push_back(seed);
        while (!queue.empty()) {
            const std::size_t i = queue.front();
            queue.pop_front();
            ++sizes.back();
            const int x = int(i % std::size_t(g.n[0])), y = int(i / std::size_t(g.n[0]) % std::size_t(g.n[1])),
                      z = int(i / (std::size_t(g.n[0]) * std::size_t(g.n[1])));
            g.forNeighbours(x, y, z, false, [&](std::size_t j) {
                if (m[j] && piece[j] < 0) {
                    piece[j] = id;
                    queue.push_back(j);
                }
            });
        }
    }
    const std::size_t largest = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
    for (std::size_t i = 0; i < g.size(); ++i)
        m[i] = m[i] && 100 * sizes[std::size_t(piece[i])] >= largest;

    for (int k = 0; k < closing; ++k)
        m = morph(g, m, true);
    for (int k = 0; k < closing; ++k)
        m = morph(g, m, false);

    // Filled: the other voxels that reach the border are outside.
    std::vector<char> outside(g.size(), 0);
    for (int z = 0; z < g.n[2]; ++z)
        for (int y = 0; y < g.n[1]; ++y)
            for (int x = 0; x < g.n[0]; ++x) {
                const bool border = x == 0 || y == 0 || z == 0 || x == g.n[0] - 1 || y == g.n[1] - 1 || z == g.n[2] - 1;
                const std::size_t i = g.at(x, y, z);
                if (border && !m[i] && !outside[i]) {
                    outside[i] = 1;
                    queue.push_back(i);
                }
            }
    while (!queue.empty()) {
        const std::size_t i = queue.front();
        queue.pop_front();
        const int x = int(i % std::size_t(g.n[0])), y = int(i / std::size_t(g.n[0]) % std::size_t(g.n[1])),
                  z = int(i / (std::size_t(g.n[0]) * std::size_t(g.n[1])));
        g.forNeighbours(x, y, z, false, [&](std::size_t j) {
            if (!m[j] && !outside[j]) {
                outside[j] = 1;
                queue.push_back(j);
            }
        });
    }
    for (std::size_t i = 0; i < g.size(); ++i)
        m[i] = !outside[i];
    return m;
}

// The overlap 2 |A n B| / (|A| + |B|) of the shadows that `a` and `b` cast
// along voxel axis `axis` (a pixel of a shadow: any voxel of its line set).
inline double shadowDice(const Grid& g, const std::vector<char>& a, const std::vector<char>& b, int axis)
{
    const int u = axis == 0 ? 1 : 0, w = axis == 2 ? 1 : 2;
    std::size_t both = 0, inA = 0, inB = 0;
    for (int j = 0; j < g.n[w]; ++j)
        for (int i = 0; i < g.n[u]; ++i) {
            bool hitA = false, hitB = false;
            for (int k = 0; k < g.n[axis] && !(hitA && hitB); ++k) {
                int p[3];
                p[u] = i;
                p[w] = j;
                p[axis] = k;
                const std::size_t at = g.at(p[0], p[1], p[2]);
                hitA = hitA || a[at];
                hitB = hitB || b[at];
            }
            both += hitA && hitB;
            inA += hitA;
            inB += hitB;
        }
    return inA + inB == 0 ? 1.0 : 2.0 * double(both) / double(inA + inB);
}

} // namespace tovikHeadMask

#endif
