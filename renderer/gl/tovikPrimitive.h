#ifndef TOVIKPRIMITIVE_H
#define TOVIKPRIMITIVE_H

// A small drawable over the views: a segment, a free-hand polyline, a
// latitude-longitude sphere or a closed cylinder, with a colour, an
// optional 3D label, optional textures and an optional depth test against
// the ray-cast volume's depth textures (window depth, 0 near .. 1 far, red
// channel, one texel per window pixel).
//
// Positions are in the primitive's model coordinates; draw takes them
// through projection x (model-view x (translation x rotation x local)),
// column-major matrices. Geometry can be made without GL; initialize, the
// buffer operations, draw and the texture loaders need the owning view's
// context current. Counts are 16-bit: geometry that would need more
// vertices or indices is refused with a message and the old geometry kept.
// The primitive owns its program, vertex array and buffers: initialize()
// releases those of an earlier initialisation first, and the destructor
// releases them (the vertex array only in the context that made it).

#include "tovikGLOwner.h"
#include "vmathMatrix.h"
#include "vmathVector.h"

#include <GL/glew.h>

#include <QList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QTextLabel;
class tovikImageTexture;
class tovikShaderProgram;

class tovikPrimitive {
public:
    // Interleaved vertex of the vertex buffer, 32 bytes.
    struct Vertex {
        float position[3];
        float texCoord[2];
        float normal[3];
    };
    enum Kind { Triangles = 0, Line = 1, Cylinder = 6 };
    // Draw modes; other values draw solid, by kind.
    enum Mode { Solid = 0, Lines = 1, Points = 2, LineStrip = 3 };

    tovikPrimitive();
    ~tovikPrimitive();
    tovikPrimitive(const tovikPrimitive&) = delete;
    tovikPrimitive& operator=(const tovikPrimitive&) = delete;

    // Geometry; each replaces the whole geometry and sets kind and colour.
    // False when refused (counts beyond 16 bits, too few rings, sectors or
    // segments).
    bool createLine(const vmath::Vector3f& a, const vmath::Vector3f& b, const float (&color)[4]);
    bool freeLineContinue(const QList<vmath::Vector3f>& points, const float (&color)[4]);
    bool createSphere(float radius, std::uint16_t rings, std::uint16_t sectors, const float (&color)[4]);
    bool createCylinder(float radius, float height, std::uint16_t segments, const float (&color)[4]);

    void initialize();
    // Deletes the vertex array and the buffers; initialize() makes them
    // again. The program stays.
    void releaseBuffers();
    void createDefaultProgram();
    bool setProgram(GLenum type, const char* resourceName);
    void createBuffers();
    void uploadBuffers();
    void updateBuffers();

    void setMatrices(const vmath::Matrix4f& projection, const vmath::Matrix4f& modelView);
    void useProgram();
    void unuseProgram();
    // The caller has used the program and set the matrices for this draw:
    // the stored model-view becomes model-view x the primitive's transform.
    void draw(int mode);
    void drawElements(int mode);

    void setPosition(const vmath::Vector3f& p);
    // Angles in degrees about x, y and z.
    void setRotation(float x, float y, float z);

    void setColor(float red, float green, float blue, float alpha);
    const float* getColor() const { return m_color; }
    int getKind() const { return m_kind; }
    void setDepthTexture(GLuint texture);
    void setDepthTestEnabled(bool enabled);
    void setDepthScaleFactor(float x, float y, float z);
    void setDepthTextureBack(GLuint texture);
    void setDepthTestBackEnabled(bool enabled);
    void setTexture2D(GLuint texture);
    void setTexture2DEnabled(bool enabled);
    void setTexture3D(GLuint texture);
    void setTexture3DEnabled(bool enabled);
    void setPointSizeEnabled(bool enabled) { m_pointSizeEnabled = enabled; }
    void setPointSize(float size) { m_pointSize = size; }

    void loadTextureBMP(const char* resourceName);
    void loadTexturesBMP(const char* first, const char* second);
    void loadTextureImages(const char* first, const char* second, const char* third);
    void deleteTextures();
    void setTextureImageEnabled(bool enabled);
    void setTwoTextureMode(bool enabled);
    void setThreeTextureMode(bool enabled);

    // Label at distance size (x 4 for a cylinder) along the local z axis,
    // its text centred in the label's 100 x 100 square.
    void setLabel(const char* text);
    void changeLabel(const char* text, float glyphScale);
    void setLabelVisible(bool visible);
    void setLabelPosition(const vmath::Vector3f& p);
    void setLabelMatrix(const vmath::Matrix4f& m);

    // Inspection.
    const std::vector<Vertex>& vertices() const { return m_vertices; }
    const std::vector<std::uint16_t>& indices() const { return m_indices; }
    std::uint16_t vertexCount() const { return m_vertexCount; }
    std::uint16_t indexCount() const { return m_indexCount; }
    const std::array<int, 3>& partSizes() const { return m_partSizes; }
    bool isEnabled() const { return m_enabled; }
    bool hasProgram() const { return m_hasProgram; }
    bool getDepthTestEnabled() const { return m_stateDepthTex2D; }
    bool getLabelVisible() const { return m_labelVisible; }
    QTextLabel* getLabel() const { return m_label.get(); }
    const vmath::Matrix4f& getModelViewMatrix() const { return m_modelViewMatrix; }
    float getSize() const { return m_size; }
    GLuint getVertexArray() const { return m_vertexArray; }
    GLuint getVertexBuffer() const { return m_vertexBuffer; }
    GLuint getProgramId() const;

private:
    bool resizeGeometry(std::size_t vertexCount, std::size_t indexCount, const char* operation,
                        const char* changeMessage);
    void makeLabel();
    void layOutLabel(const char* text, float scale);

    std::unique_ptr<QTextLabel> m_label;
    std::vector<Vertex> m_vertices;
    std::uint16_t m_vertexCount = 0;
    std::vector<std::uint16_t> m_indices;
    std::array<int, 3> m_partSizes = {0, 0, 0};
    std::uint16_t m_indexCount = 0;
    bool m_hasProgram = false;
    bool m_enabled = true;
    int m_kind = Triangles;
    std::unique_ptr<tovikShaderProgram> m_program;
    GLuint m_vertexArray = 0;
    GLuint m_vertexBuffer = 0;
    GLuint m_indexBuffer = 0;
    tovikGLOwner m_bufferOwner;
    std::unique_ptr<tovikImageTexture> m_imageTextures[3];
    GLuint m_bmpTexture = 0;
    std::vector<GLuint> m_partTextures;
    GLuint m_texture2D = 0;
    GLuint m_depthTexture = 0;
    GLuint m_depthTextureBack = 0;
    GLuint m_texture3D = 0;
    bool m_stateTexImage = false;
    bool m_twoTextureMode = false;
    bool m_threeTextureMode = false;
    bool m_stateTex2D = false;
    bool m_stateDepthTex2D = false;
    bool m_stateDepthTex2DBack = false;
    bool m_stateTex3D = false;
    bool m_labelVisible = false;
    bool m_pointSizeEnabled = false;
    float m_depthScaleFactor[3] = {1.0f, 1.0f, 1.0f};
    float m_size = 0.0f;
    float m_pointSize = 1.0f;
    float m_color[4] = {0.0f, 0.5f, 0.0f, 0.5f};
    vmath::Matrix4f m_translationMatrix;
    vmath::Matrix4f m_rotationMatrix;
    vmath::Matrix4f m_localMatrix;
    vmath::Matrix4f m_projectionMatrix;
    vmath::Matrix4f m_modelViewMatrix;
    bool m_newLabel = false;
};

#endif
