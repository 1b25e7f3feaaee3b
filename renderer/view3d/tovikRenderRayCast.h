#ifndef TOVIKRENDERRAYCAST_H
#define TOVIKRENDERRAYCAST_H

// What the ray-cast renderers of the 3D views (the study's tovikRender3D,
// the registration's tovikRenderRegistration3D) offer their view widget,
// tovikRayCastView: the view matrices its tools write, the ray-cast
// settings of its slots, the pick of the shared cursor and the release of
// the GL objects. Column-major matrices; every call that touches GL needs
// the view's context current.
//
// Also the set-up both renderers share: linking a table of programs, the
// targets every ray cast draws through (the box's exit and entry faces and
// the ray-cast image, at the renderer's scaled size), the screen quads of
// the ray cast and the result pass, the four depth maps
// of the reformatting crop with their pass, the entry and exit faces of
// the clipping box, the cursor's arms and the view's label.

#include "tovikAbstractRender.h"
#include "tovikShaderStages.h"
#include "vmathMatrix.h"
#include "vmathVector.h"

#include <GL/glew.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>

class tovikFrameBufferObject;
class tovikPrimitive;
class tovikShaderProgram;
class tovikTextRenderer;

class tovikRenderRayCast : public tovikAbstractRender {
public:
    // Deletes the GL objects initialize() made; the next initialize() makes
    // them again.
    virtual void release() = 0;
    // The frame-buffer size level of the view's combo box.
    virtual void setFBOSize(int level) = 0;
    // While a clipping slider is held the ray casts take fewer samples.
    virtual void setFixedLowSteps() = 0;
    virtual void unsetFixedLowSteps() = 0;
    // Clipping box in cube coordinates (-1 .. 1).
    virtual void setClippingValues(float xLeft, float xRight, float yBottom, float yTop, float zBack, float zFront) = 0;
    // The point (scaled cube coordinates) of the visible surface under a
    // widget pixel (origin top-left, y down); none where the ray meets
    // nothing (the background beside the volume).
    virtual std::optional<vmath::Vector3f> pickSurfacePoint(int x, int y) = 0;
    // Moves the shared cursor onto that point while tovikControl asks for a
    // pick from depth, on the surface cursor or while the temporal points
    // are picked; false, the cursor where it was, when it did not move (no
    // pick asked for, nothing under the pixel).
    bool updateCursorFromMouse(int x, int y);
    // The eye-space length of one window pixel along x and y, through the
    // viewport and projection the ray cast is drawn with.
    virtual vmath::Vector2<float> eyeUnitsPerPixel() const = 0;

    // The box's exit faces (colour: the texture coordinate where each
    // pixel's ray leaves the box), its entry faces and the ray-cast image;
    // null before the first initialisation.
    tovikFrameBufferObject* getBackFaceFBO() const { return m_backFaceFBO.get(); }
    tovikFrameBufferObject* getFrontFaceFBO() const { return m_frontFaceFBO.get(); }
    tovikFrameBufferObject* getRaycastFBO() const { return m_raycastFBO.get(); }
    // The crop's nearest depth of the outer surface (layer 0 closed by the
    // band towards the layer's loop) and of the inner one (the layer); null
    // until made (the study view makes them at its first crop, the
    // registration view with its other targets).
    tovikFrameBufferObject* getOuterSurfaceFBO() const { return m_outerNearFBO.get(); }
    tovikFrameBufferObject* getInnerSurfaceFBO() const { return m_innerNearFBO.get(); }

    // --- Steps of initialize() and of the passes, with the context current.

    // The box's faces into the bound target under mvp with the
    // position-is-colour program (each pixel's colour the texture
    // coordinate of the face point it shows), the corners times scale
    // (extent over the largest extent per axis, w 1); the box is uploaded
    // first when it changed. Nothing without the program.
    void renderCubePositions(const vmath::Matrix4f& mvp, const vmath::Vector4f& scale);
    // The nearest (near) or farthest depth of the outer surface of the
    // layer (layer 0 closed by the band towards the layer's loop) into the
    // crop's outer target, and of the inner surface (the layer) into its
    // inner one (renderLayerDepth); nothing before the crop's targets.
    void renderOuterSurfaceDepth(int layer, bool near);
    void renderInnerSurfaceDepth(int layer, bool near);
    // The corners of the screen quad: positions (x, y) over -1 .. 1 and
    // texture coordinates (s, t) over 0 .. 1, counter-clockwise from the
    // bottom left.
    void setScreenQuad();
    // The ray cast's and the result pass's quads from those corners, into
    // their vertex arrays (names made by createScreenQuads).
    void setupRaycastQuad();
    void setupResultQuad();
    // Each quad as one triangle fan over the current viewport; the vertex
    // array is unbound afterwards.
    void drawRaycastQuad() const;
    void drawResultQuad() const;

protected:
    // The same from a viewport (x, y, width, height) and a projection that
    // scales eye x and y by its elements 0 and 5; 1 / 100 on an axis
    // without extent.
    static vmath::Vector2<float> eyeUnitsPerPixel(const std::array<int, 4>& viewport,
                                                  const vmath::Matrix4f& projection);

public:
    // --- View state the widget writes directly.
    // The steps combo box's index: 0 Auto, otherwise index x 100 samples.
    int m_steps = 0;
    vmath::Matrix4f m_rotationMatrix;
    vmath::Matrix4f m_zoomMatrix;
    vmath::Matrix4f m_panMatrix;
    vmath::Matrix4f m_projectionMatrix;

protected:
    tovikRenderRayCast();
    ~tovikRenderRayCast();

    // One row of a renderer's program table: the program and the resource
    // names of its vertex and fragment stages.
    struct ProgramStages {
        std::unique_ptr<tovikShaderProgram>* program;
        const tovikProgramStages& stages; // a vertex and a fragment stage
    };
    // Gives each row its program of its two stages, linked when a pass
    // first uses it. A row whose stages the build does not carry gets no
    // program (null: its passes draw nothing); a stage that is there must
    // compile (one that does not ends the program at that first use); a
    // program whose link fails is kept and draws nothing (use() refuses it).
    static void linkProgramTable(std::initializer_list<ProgramStages> table);
    // The programs of the passes both renderers draw (the table in the
    // .cpp), and their release.
    void linkSharedPrograms();
    void releaseSharedPrograms();

    // A new RGBA16 target of at least 1 x 1 pixels in fbo, with the depth
    // attachment of depthMode (tovikFrameBufferObject::DepthMode).
    static void makeFrameBuffer(std::unique_ptr<tovikFrameBufferObject>& fbo, int width, int height, int depthMode);
    // Deletes and forgets each target that exists.
    static void destroyFrameBuffers(std::initializer_list<std::unique_ptr<tovikFrameBufferObject>*> targets);
    // The three ray targets at width x height (the scaled size), the entry
    // faces' with the depth attachment of frontDepthMode, the others with a
    // depth texture; and the crop's four anew at that size when they exist.
    void createRayTargets(int width, int height, int frontDepthMode);
    // The crop's four depth targets at width x height, made now.
    void createCropTargets(int width, int height);
    bool hasCropTargets() const { return m_outerNearFBO != nullptr; }
    // The crop's four at the scaled size, when they are not there yet.
    void ensureCropTargets();
    // Deletes the three ray targets and the crop's four.
    void destroyRayTargets();
    // The size the ray targets have now (the window's times the renderer's
    // scale); the passes into them draw over all of it.
    virtual int scaledWidth() const = 0;
    virtual int scaledHeight() const = 0;

    // Grey of the background and of rays that meet nothing.
    static constexpr float kBackgroundGrey = 0.5f;
    // Binds the ray-cast target, clears its colour to (grey, grey, grey, 1)
    // and its depth, and sets the scaled viewport.
    void bindClearedRaycastTarget(float grey);

    // The box's exit faces into the back-face target, then its entry faces
    // into the front-face target, each cleared to black first: the
    // position-is-colour program under mvp, the box's corners times scale
    // (extent over the largest extent per axis, w 1).
    void renderEntryExitFaces(const vmath::Matrix4f& mvp, const vmath::Vector4f& scale);
    // The clipping box's faces uploaded when the box changed; drawn.
    virtual void updateCubeGeometry() = 0;
    virtual void drawCube() = 0;

    // The crop's four depth maps for a layer (made at the scaled size when
    // missing): the nearest depth of the outer and of the inner surface,
    // then their farthest.
    void renderCropDepths(int layer);
    // The target of the outer or the inner surface's nearest or farthest
    // depth (null before the crop's targets were made).
    tovikFrameBufferObject* cropTarget(bool outer, bool near) const;
    // One of those maps into target: cleared to white and to the far
    // depth (near) or the near depth (far), the depth test keeping the
    // nearest or the farthest, front faces counter-clockwise, the scaled
    // viewport, then the renderer's geometry of the surface; culling and
    // the depth test are put back afterwards. Nothing without a target.
    void renderLayerDepth(tovikFrameBufferObject* target, int layer, bool near, bool outer);
    // The outer surface (outer) or the inner one of the layer, with the
    // side walls towards the layer's loop, under the matrix the crop's
    // depth stages sample with; back faces culled for a near map and front
    // faces for a far one (the outer surface's walls the other way round).
    virtual void drawLayerDepthGeometry(int layer, bool near, bool outer) = 0;

    // The six cylinders of the cursor, along -z, +z, -y, +y, -x, +x:
    // radius 0.01, length 0.06, 24 segments, pink, centred on the origin.
    static void createCursorArms(std::array<std::unique_ptr<tovikPrimitive>, 6>& arms);
    // The blend function of the label, and its text "3D view" 5 pixels
    // from the top and the right, 15 x 6 pixel glyphs (a label made by an
    // earlier initialisation is kept).
    static void setupViewLabel(tovikTextRenderer& label);

    // The cursor's six arms (along -z, +z, -y, +y, -x, +x), each 0.05 off
    // the cursor on its axis, blended over the bound frame where the depth
    // textures of the volume's front and back surfaces let them through.
    static void drawCursorArms(const std::array<std::unique_ptr<tovikPrimitive>, 6>& arms,
                               const vmath::Vector3f& cursor, const vmath::Matrix4f& projection,
                               const vmath::Matrix4f& modelView, GLuint frontDepth, GLuint backDepth);

    // The two screen quads, the ray cast's and the result pass's: position
    // (x, y) over -1 .. 1 and texture coordinate (s, t) over 0 .. 1
    // interleaved, four corners drawn as one triangle fan. Made in the
    // current context (the renderer records it in its owner first, and
    // deletes the names with its other vertex arrays and buffers).
    void createScreenQuads();
    // Whether the result pass can draw (its program linked).
    bool canDrawRaycastImage() const;
    // The ray-cast image over the current viewport through the result
    // program, read from unit 0 with linear filtering (unit 0 left
    // unbound); nothing when the program cannot be used.
    void drawRaycastImage();
    GLuint m_raycastQuadArray = 0, m_resultQuadArray = 0;
    GLuint m_quadBuffers[4] = {0, 0, 0, 0};
    float m_quadPositions[4][2] = {};
    float m_quadTexCoords[4][2] = {};

    // The box's faces in their texture coordinates; the result pass; the
    // first-hit depth of the volume, seen from the front and the back; the
    // same between the crop's surfaces; the reformatting surfaces' depth.
    std::unique_ptr<tovikShaderProgram> m_positionIsColorProgram, m_drawResultProgram, m_meshDepthProgram,
        m_meshDepthBackProgram, m_cropDepthProgram, m_cropDepthBackProgram, m_clippingMeshDepthProgram;

    std::unique_ptr<tovikFrameBufferObject> m_backFaceFBO, m_frontFaceFBO, m_raycastFBO;
    std::unique_ptr<tovikFrameBufferObject> m_outerNearFBO, m_innerNearFBO, m_outerFarFBO, m_innerFarFBO;
};

#endif
