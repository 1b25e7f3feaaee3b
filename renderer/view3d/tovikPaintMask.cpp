#include "tovikPaintMask.h"

#include <algorithm>

tovikPaintMask::tovikPaintMask(int width, int height)
{
    reset(width, height);
}

void tovikPaintMask::reset(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_data.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), 0);
}

void tovikPaintMask::clear()
{
    std::fill(m_data.begin(), m_data.end(), 0);
}

std::uint8_t tovikPaintMask::at(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_width || row >= m_height)
        return 0;
    return m_data[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_width) + column];
}

bool tovikPaintMask::mark(int column, int row)
{
    if (column < 0 || row < 0 || column >= m_width || row >= m_height)
        return false;
    m_data[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_width) + column] = 1;
    return true;
}

bool tovikPaintMask::markWindowPoint(int x, int y, int windowHeight)
{
    return mark(x, windowHeight - y);
}

void tovikPaintMask::strokeTo(float fromX, float fromY, float toX, float toY, int windowHeight)
{
    const int tx = static_cast<int>(toX), ty = static_cast<int>(toY);
    markWindowPoint(tx, ty, windowHeight);
    int cx = static_cast<int>(fromX), cy = static_cast<int>(fromY);
    // Directions from the truncated ends, so that the walk always arrives.
    const int sx = cx <= tx ? 1 : -1;
    const int sy = cy <= ty ? 1 : -1;
    while (cx != tx) {
        cx += sx;
        if (cy != ty)
            cy += sy;
        markWindowPoint(cx, cy, windowHeight);
    }
    while (cy != ty) {
        cy += sy;
        markWindowPoint(cx, cy, windowHeight);
    }
}

void tovikPaintMask::fill()
{
    const std::size_t w = static_cast<std::size_t>(m_width);
    for (int row = 0; row < m_height; ++row) {
        std::uint8_t* line = m_data.data() + static_cast<std::size_t>(row) * w;
        std::uint8_t* first = std::find(line, line + w, 1);
        if (first == line + w)
            continue;
        std::uint8_t* last = line + w - 1;
        while (*last != 1)
            --last;
        std::fill(first, last + 1, 1);
    }
    for (int column = 0; column < m_width; ++column) {
        int first = -1, last = -1;
        for (int row = 0; row < m_height; ++row)
            if (m_data[static_cast<std::size_t>(row) * w + column] == 1) {
                if (first < 0)
                    first = row;
                last = row;
            }
        for (int row = first; first >= 0 && row <= last; ++row)
            m_data[static_cast<std::size_t>(row) * w + column] = 1;
    }
}
