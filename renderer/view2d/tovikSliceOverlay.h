#ifndef TOVIKSLICEOVERLAY_H
#define TOVIKSLICEOVERLAY_H

// The GL side that every slice renderer (a study's and a registration's)
// draws alike: the buffers and draw calls of the slice quad, the cursor
// cross and the cutting-plane trace.
//
// Positions are slice-plane coordinates (tovikSliceGeometry); the cross is
// drawn with the cursor program (its centre through mvp_matrix, its bars in
// units of the view's square), the trace with the line program (mvp_matrix,
// color). create() and the draw calls need the view's context current;
// release() deletes the vertex arrays only in the context that made them and
// the buffers in any context of its share group, and forgets them otherwise.

#include "tovikGLOwner.h"
#include "tovikSliceGeometry.h"
#include "vmathMatrix.h"
#include "vmathVector.h"

#include <GL/glew.h>

#include <array>
#include <vector>

class tovikSliceOverlay {
public:
    tovikSliceOverlay() = default;
    tovikSliceOverlay(const tovikSliceOverlay&) = delete;
    tovikSliceOverlay& operator=(const tovikSliceOverlay&) = delete;
    ~tovikSliceOverlay() { release(); }

    // Makes the three vertex arrays and their buffers (an earlier set goes
    // first); uploadPlaneLine and uploadCursorMarker then fill the trace's
    // and the cross's.
    void create();
    // The trace's four points (48 bytes, dynamic) as attribute 0 of three
    // floats, and its indices 0, 1, 2, 3.
    void uploadPlaneLine(const std::array<vmath::Vector3f, 4>& planeLine);
    // The cross's whole vertex block (300 bytes, dynamic) as attribute 0 of
    // three floats, and its 24 indices (two triangles per bar).
    void uploadCursorMarker();
    void release();
    bool isCreated() const { return m_quadArray != 0; }
    // The names held, appended.
    void appendNames(std::vector<GLuint>& vertexArrays, std::vector<GLuint>& buffers) const;

    // Interleaved positions and texture coordinates (attributes 0 and 1);
    // the first upload allocates, later ones replace.
    void uploadSliceQuad(const tovikSliceGeometry::SliceQuad& quad);
    // A triangle fan of the four corners.
    void drawQuad() const;

    // The cross's four bars, 0.018 wide, from inner to outer (view units)
    // off the centre, in the program bound by the caller's cursor program.
    void drawCursor(GLuint cursorProgram, const vmath::Matrix4f& mvp, const vmath::Vector3f& centre, float inner,
                    float outer);
    // Segment 0-1 (the trace) and 2-3 (the normal's tick).
    void drawPlaneLine(GLuint lineProgram, const vmath::Matrix4f& mvp, const std::array<vmath::Vector3f, 4>& line,
                       const vmath::Vector4f& colour);

private:
    GLuint m_quadArray = 0, m_quadBuffer = 0, m_quadIndexBuffer = 0;
    bool m_quadFirstUpload = true;
    GLuint m_cursorArray = 0, m_cursorBuffer = 0, m_cursorIndexBuffer = 0;
    GLuint m_planeLineArray = 0, m_planeLineBuffer = 0, m_planeLineIndexBuffer = 0;
    // The cross's vertex block: 25 points, the first 16 used.
    vmath::Vector3f m_cursorVertices[25];
    tovikGLOwner m_owner;
};

#endif
