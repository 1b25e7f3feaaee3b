#ifndef TOVIKPAINTMASK_H
#define TOVIKPAINTMASK_H

// The mask of a paint stroke over the 3D view: one byte per window pixel of
// the size the mask was made at, 1 where the stroke passed. Rows are counted
// from the bottom (GL window y), columns from the left; the byte of (column,
// row) is at row x width + column.
//
// The mask keeps its own size: when the window is resized while a stroke is
// drawn, the mask stays as it was, and every write is checked against the
// mask's own width and height, never the window's. Free of Qt and GL.

#include <cstdint>
#include <vector>

class tovikPaintMask {
public:
    tovikPaintMask() = default;
    // A zeroed mask; negative sizes count as 0.
    tovikPaintMask(int width, int height);

    // Replaces the mask by a zeroed one of the new size.
    void reset(int width, int height);
    // Zeroes every byte, keeping the size.
    void clear();

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    const std::vector<std::uint8_t>& getData() const { return m_data; }
    std::vector<std::uint8_t>& getData() { return m_data; }
    // The byte at (column, row); 0 outside the mask.
    std::uint8_t at(int column, int row) const;

    // Sets the byte at (column, row) to 1; false, writing nothing, outside.
    bool mark(int column, int row);
    // Marks the pixel under a mouse position (x, y) (widget pixels, y from
    // the top, truncated) in a window of windowHeight rows: column x, row
    // windowHeight - y.
    bool markWindowPoint(int x, int y, int windowHeight);

    // One paint step of a mouse move from (fromX, fromY) to (toX, toY)
    // (widget pixels, y from the top, truncated): marks the end point, then a
    // staircase from the start (not itself marked) to the end, both
    // coordinates stepping together until one arrives, then the other alone.
    void strokeTo(float fromX, float fromY, float toX, float toY, int windowHeight);

    // Fills the stroke's outline: each row between its first and last marked
    // pixel, then each column likewise.
    void fill();

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_data;
};

#endif
