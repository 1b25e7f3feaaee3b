/*
 * Records a mouse stroke in a byte mask and fills its outline. Window points are turned into
 * bottom-up rows by markWindowPoint and written by mark, which drops those outside, so strokeTo
 * can walk beyond the mask's edges.
 */
#include "tovikPaintMask.h"

#include "tovikPaintedSurface.h"

#include <algorithm>

tovikPaintMask::tovikPaintMask(int width, int height)
{
    reset(width, height);
}

void tovikPaintMask::reset(int width, int height)
{
    // Negative sizes are cut to 0 before the cast below, which would turn them into huge unsigned
    // ones.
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
    // From (0, 0) to (3, 1) the walk marks (1, 1), (2, 1) and (3, 1) in window pixels; a move
    // within one pixel marks just the end point.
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
    fillPaintedMask(m_data.data(), m_width, m_height);
}
