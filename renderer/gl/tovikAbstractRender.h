#ifndef TOVIKABSTRACTRENDER_H
#define TOVIKABSTRACTRENDER_H

// Interface between a view widget and the renderer that draws it.
//
// The view calls initialize once from its first GL initialisation, resize
// on every size change and render on every repaint, each with its context
// current. Renderers live as long as the process and are never deleted
// through this interface (it has no virtual destructor by design).

#include <cstdint>
#include <iosfwd>

class tovikAcquisition;
class tovikTransferFunction;

class tovikAbstractRender {
public:
    tovikAbstractRender();

    virtual void initialize() = 0;
    virtual void render() = 0;
    // New view size in pixels.
    virtual void resize(int width, int height) = 0;
    // Stores the volume (not owned) and derives what the renderer needs from
    // its geometry.
    virtual void setAcquisition(tovikAcquisition* acquisition) = 0;
    virtual tovikAcquisition* getAcquisition() = 0;
    // Stores the study's table (not owned; the study entry keeps it alive).
    virtual void setTransferFunction(tovikTransferFunction* transferFunction) = 0;

    // Renderer type id: 1 3D; 2, 3, 4 2D coronal, sagittal, axial;
    // 5 registration 3D; 6, 7, 8 registration 2D coronal, sagittal, axial;
    // 0 until the factory sets it (every view refuses type 0).
    int getType() const { return m_type; }
    void setType(const int& type) { m_type = type; }
    // Instance id, from a process-wide 16-bit counter starting at 0 (it wraps
    // after 65,536 renderers).
    std::uint16_t getId() const { return m_id; }

    // Frame-rate report: counts a frame and, once more than a second has
    // passed since the current interval began, prints "FPS : <rate>" on
    // standard output and starts a new interval. Process-wide.
    void countFrames();

    // The counter of countFrames at an explicit time (seconds of
    // getTimeSeconds), reporting to out; returns the rate printed, or -1
    // when nothing was printed.
    static int countFramesAt(double nowSeconds, std::ostream& out);

protected:
    // Not deleted through the interface; see the class comment.
    ~tovikAbstractRender() = default;

private:
    int m_type = 0;
    std::uint16_t m_id;
};

#endif
