/*
 * Builds line, sphere and cylinder meshes in memory, copies them to GL buffers and draws them with
 * a shader program, optional textures and an optional text label. A create method fills m_vertices
 * and m_indices, initialize() makes the GL objects, and updateBuffers() sends geometry that
 * changed afterwards. For a frame the order is setMatrices(), useProgram(), draw(),
 * unuseProgram(), because draw() sets uniforms on the program already in use. m_kind, chosen by
 * the create methods, decides how a solid draw reads the indices.
 */
#include "tovikPrimitive.h"

#include "QTextLabel.h"
#include "tovikControl.h"
#include "tovikGLNames.h"
#include "tovikImageTexture.h"
#include "tovikShader.h"
#include "tovikShaderProgram.h"
#include "tovikShaderStages.h"

#include <cmath>
#include <iostream>

namespace {
// Largest value the 16-bit counts can hold; indices into that many vertices end at 65534, so they
// fit GL_UNSIGNED_SHORT.
const std::size_t kMaxCount = 65535;
const double kPi = 3.14159265358979323846;

void setVertex(tovikPrimitive::Vertex& v, float px, float py, float pz, float u, float t, float nx, float ny, float nz)
{
    v.position[0] = px;
    v.position[1] = py;
    v.position[2] = pz;
    v.texCoord[0] = u;
    v.texCoord[1] = t;
    v.normal[0] = nx;
    v.normal[1] = ny;
    v.normal[2] = nz;
}

void copyColor(float (&to)[4], const float (&from)[4])
{
    for (int i = 0; i < 4; ++i)
        to[i] = from[i];
}
}

tovikPrimitive::tovikPrimitive() = default;

tovikPrimitive::~tovikPrimitive()
{
    releaseBuffers();
}

// Covers the vertex array and the two buffers; picture textures are deleted by deleteTextures().
void tovikPrimitive::releaseBuffers()
{
    tovikGLNames::release(m_bufferOwner, {&m_vertexArray}, {&m_vertexBuffer, &m_indexBuffer});
}

// First step of the create methods: checks both counts, then sets the arrays to zeroed elements
// for the caller to fill. A refusal returns before anything is changed, so the earlier geometry
// stays usable. A null changeMessage keeps the call silent.
bool tovikPrimitive::resizeGeometry(std::size_t vertexCount, std::size_t indexCount, const char* operation,
                                    const char* changeMessage)
{
    if (vertexCount > kMaxCount || indexCount > kMaxCount) {
        std::cerr << "tovikPrimitive::" << operation << " -> Too many vertices or indices for 16 bits! Value = "
                  << (vertexCount > indexCount ? vertexCount : indexCount) << std::endl;
        return false;
    }
    // Printed only when earlier geometry is being replaced, not on the first creation.
    if (changeMessage != nullptr && !m_vertices.empty())
        std::cout << changeMessage << std::endl;
    // assign() also overwrites elements kept from the earlier shape, which resize() would leave in
    // place.
    m_vertices.assign(vertexCount, Vertex{{0, 0, 0}, {0, 0}, {0, 0, 0}});
    m_indices.assign(indexCount, 0);
    m_vertexCount = static_cast<std::uint16_t>(vertexCount);
    m_indexCount = static_cast<std::uint16_t>(indexCount);
    return true;
}

bool tovikPrimitive::createLine(const vmath::Vector3f& a, const vmath::Vector3f& b, const float (&color)[4])
{
    // The result can be ignored, as two vertices and two indices are within the limit.
    resizeGeometry(2, 2, "createLine", nullptr);
    m_kind = Line;
    copyColor(m_color, color);
    // Undefined for parallel end points; the shaders do not use normals.
    vmath::Vector3f n = a.crossProduct(b);
    n.normalize();
    const vmath::Vector3f ends[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        const vmath::Vector3f t = toTexCoord3f(ends[i]);
        setVertex(m_vertices[i], ends[i].x, ends[i].y, ends[i].z, t.x, t.y, n.x, n.y, n.z);
        m_indices[i] = static_cast<std::uint16_t>(i);
    }
    return true;
}

// Takes the points as they come, one vertex and one index each, so a line strip joins them in list
// order. Texture coordinates are simply x and y, and normals are zero. An empty list is accepted
// and gives a primitive with nothing to draw.
bool tovikPrimitive::freeLineContinue(const QList<vmath::Vector3f>& points, const float (&color)[4])
{
    const std::size_t n = static_cast<std::size_t>(points.size());
    if (!resizeGeometry(n, n, "freeLineContinue", "freeLineContinue - change data"))
        return false;
    copyColor(m_color, color);
    m_kind = Line;
    for (std::size_t i = 0; i < n; ++i) {
        const vmath::Vector3f& p = points[static_cast<int>(i)];
        setVertex(m_vertices[i], p.x, p.y, p.z, p.x, p.y, 0, 0, 0);
        m_indices[i] = static_cast<std::uint16_t>(i);
    }
    return true;
}

// Lays out a grid of rings by sectors vertices, from the pole at -radius on y to the pole at
// +radius. The first and last sector of a ring lie at the same place but have texture coordinates
// 0 and 1, so a picture closes at the seam. Each pole is a full ring of coinciding vertices.
bool tovikPrimitive::createSphere(float radius, std::uint16_t rings, std::uint16_t sectors, const float (&color)[4])
{
    // One ring or one sector would make the divisions for R and S divide by zero.
    if (rings < 2 || sectors < 2) {
        std::cerr << "tovikPrimitive::createSphere -> A sphere needs at least 2 rings and 2 sectors!" << std::endl;
        return false;
    }
    // The cast comes first, as the product of two 16-bit values is otherwise computed in int and
    // can overflow.
    const std::size_t vertexCount = static_cast<std::size_t>(rings) * sectors;
    // 100 x 100 gives 6 * 99 * 99 = 58806 indices, which fits; 110 x 110 gives 71286 and is
    // refused. The unsigned product could wrap only for sizes whose vertex count is already over
    // the limit.
    const std::size_t indexCount = 6u * (rings - 1u) * (sectors - 1u);
    if (!resizeGeometry(vertexCount, indexCount, "createSphere", "sphere - change data"))
        return false;
    m_kind = Triangles;
    m_size = radius;
    copyColor(m_color, color);
    const double R = 1.0 / (rings - 1), S = 1.0 / (sectors - 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sectors; ++s) {
            // With 3 rings R is 0.5: ring 0 has y = -1 and circle radius sin(0) = 0, ring 1 has y
            // = 0 and radius 1, and ring 2 has y = 1 and radius 0.
            const double y = std::sin(-kPi / 2 + kPi * r * R);
            const double x = std::cos(2 * kPi * s * S) * std::sin(kPi * r * R);
            const double z = std::sin(2 * kPi * s * S) * std::sin(kPi * r * R);
            // x, y and z form a unit vector, used unscaled as the normal and multiplied by the
            // radius for the position.
            setVertex(m_vertices[static_cast<std::size_t>(r) * sectors + s], static_cast<float>(radius * x),
                      static_cast<float>(radius * y), static_cast<float>(radius * z), static_cast<float>(s * S),
                      static_cast<float>(r * R), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
        }
    std::size_t k = 0;
    // Both loops stop one short, since each quad also takes the next ring and the next sector.
    for (int r = 0; r < rings - 1; ++r)
        for (int s = 0; s < sectors - 1; ++s) {
            // With 4 sectors, r = 1 and s = 2 give c = 6 and n = 10, hence the triangles 6, 10, 11
            // and 11, 7, 6.
            const std::uint16_t c = static_cast<std::uint16_t>(r * sectors + s);
            const std::uint16_t n = static_cast<std::uint16_t>(c + sectors);
            const std::uint16_t quad[6] = {c,
                                           n,
                                           static_cast<std::uint16_t>(n + 1),
                                           static_cast<std::uint16_t>(n + 1),
                                           static_cast<std::uint16_t>(c + 1),
                                           c};
            for (std::uint16_t index : quad)
                m_indices[k++] = index;
        }
    return true;
}

// Vertices lie in three runs, in drawing order: 2N for the side strip, then a centre and N rim
// points for the cap at -height/2, then the same for the cap at +height/2. For N = 4 the side is 0
// to 7, the first cap has centre 8 and rim 9 to 12, the second has centre 13 and rim 14 to 17, 18
// in all. The largest N that fits 16 bits is 16383.
bool tovikPrimitive::createCylinder(float radius, float height, std::uint16_t segments, const float (&color)[4])
{
    const std::size_t N = segments;
    // N - 1 is a divisor below, for the angles and for u.
    if (N < 2) {
        std::cerr << "tovikPrimitive::createCylinder -> A cylinder needs at least 2 segments!" << std::endl;
        return false;
    }
    if (!resizeGeometry(4 * N + 2, 4 * N + 2, "createCylinder", nullptr))
        return false;
    m_kind = Cylinder;
    copyColor(m_color, color);
    m_size = radius;
    // Index counts of the three runs, which drawElements() adds up to find where each begins;
    // their sum has to stay 4N + 2.
    m_partSizes = {static_cast<int>(2 * N), static_cast<int>(N + 1), static_cast<int>(N + 1)};
    std::vector<double> sines(N), cosines(N);
    // N = 5 gives the angles 0, 90, 180, 270 and 0 degrees again, so five columns enclose four
    // faces. Taking exactly 0 for the last one avoids a rounding gap.
    for (std::size_t i = 0; i < N; ++i) {
        // The last column closes the side on the first.
        const double theta = i + 1 < N ? i * 2 * kPi / (N - 1) : 0.0;
        sines[i] = std::sin(theta);
        cosines[i] = std::cos(theta);
    }
    const float half = height / 2;
    for (std::size_t i = 0; i < N; ++i) {
        const float s = static_cast<float>(sines[i]), c = static_cast<float>(cosines[i]);
        vmath::Vector3f n(s, 0.0f, c);
        n.normalize();
        // Runs from 0 at the first column to 1 at the last, which share a position but not a
        // texture coordinate.
        const float u = static_cast<float>(i) / static_cast<float>(N - 1);
        setVertex(m_vertices[2 * i], radius * s, half, radius * c, u, 0, n.x, n.y, n.z);
        setVertex(m_vertices[2 * i + 1], radius * s, -half, radius * c, u, 1, n.x, n.y, n.z);
    }
    // A negative height swaps which cap is on top, so the cap normals turn with it and still point
    // outwards.
    const float capNormal = height < 0 ? -1.0f : 1.0f;
    setVertex(m_vertices[2 * N], 0, -half, 0, 0.5f, 0.5f, 0, -capNormal, 0);
    setVertex(m_vertices[3 * N + 1], 0, half, 0, 0.5f, 0.5f, 0, capNormal, 0);
    for (std::size_t k = 0; k < N; ++k) {
        const float s = static_cast<float>(sines[k]), c = static_cast<float>(cosines[k]);
        const vmath::Vector2<float> first = toTexCoord2f(vmath::Vector2<float>(s, c));
        const vmath::Vector2<float> second = toTexCoord2f(vmath::Vector2<float>(s, -c));
        // The sine is negated here so that this rim runs the other way round the axis. For
        // positive sizes both fans then wind counter-clockwise seen from outside, which a single
        // rim direction could not give.
        setVertex(m_vertices[2 * N + 1 + k], -radius * s, -half, radius * c, first.x, first.y, 0, -capNormal, 0);
        setVertex(m_vertices[3 * N + 2 + k], radius * s, half, radius * c, second.x, second.y, 0, capNormal, 0);
    }
    // The vertices are already in drawing order, so index j is simply vertex j.
    for (std::size_t j = 0; j < m_indices.size(); ++j)
        m_indices[j] = static_cast<std::uint16_t>(j);
    return true;
}

// Needs the context current and the geometry created. Calling it again is allowed: createBuffers()
// first releases the earlier objects.
void tovikPrimitive::initialize()
{
    if (!m_enabled)
        return;
    // m_hasProgram marks a program given through setProgram(). The default one does not set it, so
    // each further initialize() builds the default program anew.
    if (!m_hasProgram)
        createDefaultProgram();
    createBuffers();
    uploadBuffers();
}

GLuint tovikPrimitive::getProgramId() const
{
    return m_program ? m_program->getProgramId() : 0;
}

void tovikPrimitive::createDefaultProgram()
{
    // Linked at the first draw (useProgram): a view's measure line and
    // cursor arms are made with the view and mostly never drawn.
    m_program.reset(new tovikShaderProgram);
    const tovikProgramStages& stages = tovikShaderStages::kSphere;
    m_program->linkResourcesAtFirstUse({{GL_VERTEX_SHADER, stages.vertex}, {GL_FRAGMENT_SHADER, stages.fragment}},
                                       false);
}

// Compiles one stage from a resource and links a program from it. A failed compile or link clears
// m_enabled, after which initialize() and draw() return at once.
bool tovikPrimitive::setProgram(GLenum type, const char* resourceName)
{
    tovikShader shader;
    const GLuint id = shader.compileFromResource(type, resourceName);
    if (id == 0) {
        m_enabled = m_hasProgram = false;
        return false;
    }
    m_program.reset(new tovikShaderProgram);
    m_program->addShader(id);
    if (m_program->link()) {
        m_hasProgram = true;
        return true;
    }
    m_enabled = m_hasProgram = false;
    m_program.reset();
    return false;
}

void tovikPrimitive::createBuffers()
{
    releaseBuffers();
    // Has to follow releaseBuffers(), which checks the old record to decide on deletion and then
    // clears it.
    m_bufferOwner.recordCurrent();
    glGenVertexArrays(1, &m_vertexArray);
    glGenBuffers(1, &m_vertexBuffer);
    glGenBuffers(1, &m_indexBuffer);
}

void tovikPrimitive::uploadBuffers()
{
    // Bound first, because the attribute pointers, their enabled state and the element buffer
    // binding are all stored in the vertex array.
    glBindVertexArray(m_vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertexCount * sizeof(Vertex)), m_vertices.data(),
                 GL_DYNAMIC_DRAW);
    const GLsizei stride = sizeof(Vertex);
    // The byte offsets repeat the layout of Vertex: three position floats from 0, two texture
    // floats from 12, three normal floats from 20. A change to that struct has to be carried over
    // here.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(20));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_indexCount * sizeof(std::uint16_t)),
                 m_indices.data(), GL_DYNAMIC_DRAW);
    // The element buffer is left bound until now; unbinding it while the vertex array is bound
    // would remove it from the array.
    glBindVertexArray(0);
}

// Sends the current geometry to the existing buffers, so createBuffers() must have run.
// glBufferData allocates anew, so the counts may have grown or shrunk; the attribute set-up still
// holds, as the buffer names are unchanged.
void tovikPrimitive::updateBuffers()
{
    glBindVertexArray(m_vertexArray);
    const GLsizeiptr vertexBytes = static_cast<GLsizeiptr>(m_vertexCount * sizeof(Vertex));
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, m_vertices.data(), GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, m_vertices.data());
    const GLsizeiptr indexBytes = static_cast<GLsizeiptr>(m_indexCount * sizeof(std::uint16_t));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, m_indices.data(), GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, indexBytes, m_indices.data());
    glBindVertexArray(0);
}

// Needed before every draw(), which multiplies the object's own placement into m_modelViewMatrix.
void tovikPrimitive::setMatrices(const vmath::Matrix4f& projection, const vmath::Matrix4f& modelView)
{
    m_projectionMatrix = projection;
    m_modelViewMatrix = modelView;
}

// For the default program this is also where linking takes place. After a failure m_program is
// null, so getProgramId() gives 0 and draw() and unuseProgram() do nothing.
void tovikPrimitive::useProgram()
{
    // A program that does not link turns the primitive off.
    if (m_program && !m_program->use()) {
        m_enabled = false;
        m_program.reset();
    }
}

void tovikPrimitive::unuseProgram()
{
    if (m_program)
        m_program->unuse();
}

void tovikPrimitive::draw(int mode)
{
    if (!m_enabled || !m_program)
        return;
    // The product is stored back in the member: a second draw() without setMatrices() in between
    // would apply the placement twice.
    m_modelViewMatrix = m_modelViewMatrix * (m_translationMatrix * m_rotationMatrix * m_localMatrix);
    const GLuint program = m_program->getProgramId();
    // Looked up by name at each draw. A name the program lacks gives -1, which glUniform ignores,
    // so the same code serves programs that use only some of these uniforms.
    auto location = [program](const char* name) { return glGetUniformLocation(program, name); };
    glUniformMatrix4fv(location("ModelViewMatrix"), 1, GL_FALSE, m_modelViewMatrix.data);
    glUniformMatrix4fv(location("ProjectionMatrix"), 1, GL_FALSE, m_projectionMatrix.data);
    glUniform1i(location("StateTexImage"), m_stateTexImage ? 1 : 0);
    glUniform1i(location("StateTex2D"), m_stateTex2D ? 1 : 0);
    glUniform1i(location("StateDepthTex2D"), m_stateDepthTex2D ? 1 : 0);
    glUniform1i(location("StateDepthTex2DBack"), m_stateDepthTex2DBack ? 1 : 0);
    glUniform1i(location("StateTex3D"), m_stateTex3D ? 1 : 0);
    glUniform4f(location("Color"), m_color[0], m_color[1], m_color[2], m_color[3]);
    // Samplers of different types may not share a unit: give every sampler
    // its unit even when its state is off.
    glUniform1i(location("DepthTexture2D"), 0);
    glUniform1i(location("TextureBMP"), 1);
    glUniform1i(location("Texture2D"), 1);
    glUniform1i(location("Texture3D"), 2);
    glUniform1i(location("DepthTexture2DBack"), 3);
    if (m_stateDepthTex2D) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_depthTexture);
        glUniform3f(location("DepthScaleFactor"), m_depthScaleFactor[0], m_depthScaleFactor[1], m_depthScaleFactor[2]);
    }
    if (m_stateDepthTex2DBack) {
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, m_depthTextureBack);
    }
    // TextureBMP and Texture2D share unit 1, so only one can be bound and the picture wins over
    // the plain 2D texture. In the two and three texture modes drawElements() binds unit 1 part by
    // part instead.
    if (!m_twoTextureMode && !m_threeTextureMode) {
        if (m_stateTexImage) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, m_bmpTexture);
        } else if (m_stateTex2D) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, m_texture2D);
        }
    }
    if (m_stateTex3D) {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_3D, m_texture3D);
        // Filters belong to the texture object, so this setting stays in force for other users of
        // the same texture.
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    // The range test relies on the modes from Lines to LineStrip being the ones a line can be
    // drawn with. Without the change of mode, drawElements() would draw nothing for a line.
    if (m_kind == Line && (mode < Lines || mode > LineStrip)) {
        std::cerr << "Não pode usar solid, porque esta desenhando uma linha, o mode mudara para mode==line_strip.";
        mode = LineStrip;
    }
    drawElements(mode);
    // Drawn last and with the model view matrix that already holds the placement, so the label
    // moves and turns with the object.
    if (m_labelVisible && m_label)
        m_label->render(m_projectionMatrix, m_modelViewMatrix);
}

// Lines, Points and LineStrip send all indices as one run, whatever the kind; another mode means
// solid and depends on m_kind.
void tovikPrimitive::drawElements(int mode)
{
    glBindVertexArray(m_vertexArray);
    switch (mode) {
    case Lines:
        glDrawElements(GL_LINES, m_indexCount, GL_UNSIGNED_SHORT, nullptr);
        break;
    case Points:
        if (m_pointSizeEnabled)
            glPointSize(m_pointSize);
        glDrawElements(GL_POINTS, m_indexCount, GL_UNSIGNED_SHORT, nullptr);
        // Point size is context state, so the GL default of 1 is put back for later drawing.
        if (m_pointSizeEnabled)
            glPointSize(1.0f);
        break;
    case LineStrip:
        glDrawElements(GL_LINE_STRIP, m_indexCount, GL_UNSIGNED_SHORT, nullptr);
        break;
    default:
        if (m_kind == Triangles) {
            glDrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_SHORT, nullptr);
        } else if (m_kind == Cylinder) {
            // Counted in indices and turned into bytes for GL. With N = 4 the parts have 8, 5 and
            // 5 indices and start at 0, 8 and 13, which is byte 0, 16 and 26.
            std::size_t offset = 0;
            for (int part = 0; part < 3; ++part) {
                // In two texture mode the third part binds nothing and is drawn with the picture
                // left on unit 1 by the second.
                const bool textured = m_threeTextureMode || (m_twoTextureMode && part < 2);
                // The size check matters because a mode can be on while fewer pictures were loaded
                // than it has parts.
                if (textured && static_cast<std::size_t>(part) < m_partTextures.size()) {
                    glActiveTexture(GL_TEXTURE1);
                    glBindTexture(GL_TEXTURE_2D, m_partTextures[static_cast<std::size_t>(part)]);
                    if (m_program)
                        glUniform1i(glGetUniformLocation(m_program->getProgramId(), "TextureBMP"), 1);
                }
                glDrawElements(part == 0 ? GL_TRIANGLE_STRIP : GL_TRIANGLE_FAN, m_partSizes[part], GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(offset * sizeof(std::uint16_t)));
                offset += static_cast<std::size_t>(m_partSizes[part]);
            }
        }
        break;
    }
    glBindVertexArray(0);
}

// Builds the matrix afresh, so a new position replaces the old one. Elements 12 to 14 are the
// translation in the column order in which draw() hands matrices to GL.
void tovikPrimitive::setPosition(const vmath::Vector3f& p)
{
    m_translationMatrix = vmath::Matrix4f();
    m_translationMatrix.data[12] = p.x;
    m_translationMatrix.data[13] = p.y;
    m_translationMatrix.data[14] = p.z;
}

void tovikPrimitive::setRotation(float x, float y, float z)
{
    m_rotationMatrix = vmath::Matrix4f::createEulerRotation(x, y, z);
}

void tovikPrimitive::setColor(float red, float green, float blue, float alpha)
{
    m_color[0] = red;
    m_color[1] = green;
    m_color[2] = blue;
    m_color[3] = alpha;
}

// Also turns the depth state on. Zero is ignored and leaves texture and state as they were;
// setDepthTestEnabled() turns the state off. The label receives the texture only if it exists by
// then.
void tovikPrimitive::setDepthTexture(GLuint texture)
{
    if (texture == 0)
        return;
    m_depthTexture = texture;
    m_stateDepthTex2D = true;
    if (m_label)
        m_label->setDepthTexture(texture);
}

void tovikPrimitive::setDepthTestEnabled(bool enabled)
{
    // Enabling without a texture leaves the state off, so draw() does not bind texture 0 as depth.
    m_stateDepthTex2D = m_depthTexture != 0 && enabled;
    if (m_depthTexture != 0 && m_label)
        m_label->setDepthTestEnabled(enabled);
}

void tovikPrimitive::setDepthScaleFactor(float x, float y, float z)
{
    m_depthScaleFactor[0] = x;
    m_depthScaleFactor[1] = y;
    m_depthScaleFactor[2] = z;
    if (m_label)
        m_label->setDepthScaleFactor(x, y, z);
}

// Works as setDepthTexture() does, but on unit 3 and without passing anything to the label.
void tovikPrimitive::setDepthTextureBack(GLuint texture)
{
    if (texture == 0)
        return;
    m_depthTextureBack = texture;
    m_stateDepthTex2DBack = true;
}

void tovikPrimitive::setDepthTestBackEnabled(bool enabled)
{
    m_stateDepthTex2DBack = m_depthTextureBack != 0 && enabled;
}

// Storing a texture also switches it on; 0 changes nothing, so use setTexture2DEnabled() to switch
// it off.
void tovikPrimitive::setTexture2D(GLuint texture)
{
    if (texture == 0)
        return;
    m_texture2D = texture;
    m_stateTex2D = true;
}

void tovikPrimitive::setTexture2DEnabled(bool enabled)
{
    m_stateTex2D = m_texture2D != 0 && enabled;
}

void tovikPrimitive::setTexture3D(GLuint texture)
{
    if (texture == 0)
        return;
    m_texture3D = texture;
    m_stateTex3D = true;
}

void tovikPrimitive::setTexture3DEnabled(bool enabled)
{
    m_stateTex3D = m_texture3D != 0 && enabled;
}

// Replacing the holder does not delete the GL texture it named, so deleteTextures() belongs before
// a repeated load.
void tovikPrimitive::loadTextureBMP(const char* resourceName)
{
    m_imageTextures[0].reset(new tovikImageTexture);
    m_bmpTexture = m_imageTextures[0]->loadBMPImage(resourceName);
    m_stateTexImage = true;
}

// The order is that of the cylinder's parts: first for the side, second for the cap at -height/2.
void tovikPrimitive::loadTexturesBMP(const char* first, const char* second)
{
    m_partTextures.clear();
    const char* names[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        m_imageTextures[i].reset(new tovikImageTexture);
        m_partTextures.push_back(m_imageTextures[i]->loadBMPImage(names[i]));
    }
    m_stateTexImage = m_twoTextureMode = true;
}

// Reads image files through Qt, not BMP resources; the third picture goes to the cap at +height/2.
void tovikPrimitive::loadTextureImages(const char* first, const char* second, const char* third)
{
    m_partTextures.clear();
    const char* names[3] = {first, second, third};
    for (int i = 0; i < 3; ++i) {
        m_imageTextures[i].reset(new tovikImageTexture);
        m_partTextures.push_back(m_imageTextures[i]->loadImage(names[i]));
    }
    m_threeTextureMode = m_stateTexImage = true;
}

// Needs a context current in which the textures are valid. With the holders empty, the three
// methods that switch pictures on keep them off until another load.
void tovikPrimitive::deleteTextures()
{
    for (auto& texture : m_imageTextures) {
        if (texture) {
            texture->deleteTexture();
            texture.reset();
        }
    }
    m_stateTexImage = m_twoTextureMode = m_threeTextureMode = false;
}

void tovikPrimitive::setTextureImageEnabled(bool enabled)
{
    m_stateTexImage = m_imageTextures[0] != nullptr && enabled;
}

// With at least one picture loaded, mode and picture state switch together; with none, the mode is
// forced off and the picture state is left alone.
void tovikPrimitive::setTwoTextureMode(bool enabled)
{
    if (m_imageTextures[0] || m_imageTextures[1]) {
        m_twoTextureMode = m_stateTexImage = enabled;
    } else {
        m_twoTextureMode = false;
    }
}

void tovikPrimitive::setThreeTextureMode(bool enabled)
{
    if (m_imageTextures[0] || m_imageTextures[1] || m_imageTextures[2]) {
        m_threeTextureMode = m_stateTexImage = enabled;
    } else {
        m_threeTextureMode = false;
    }
}

// Makes the label on first need and does nothing afterwards. m_newLabel tells changeLabel() that
// it has not laid the label out yet. Needs the context current, since the label is initialised
// here.
void tovikPrimitive::makeLabel()
{
    if (m_label)
        return;
    m_label.reset(new QTextLabel);
    m_label->setShaderVerbose(false);
    m_label->initialize();
    m_newLabel = true;
}

// Centres the text on the 100 x 100 area its callers set with resize(). Text of 4 bytes at scale
// 0.5 gives h = 25 and w = lround(25 * 0.5) = 13, placed at (100 - 25) / 2 = 37 and 50 - 4 * 0.5 *
// 13 = 24. n counts bytes, so a multi-byte character takes several places.
void tovikPrimitive::layOutLabel(const char* text, float scale)
{
    const int n = static_cast<int>(std::string(text).size());
    // An empty text is set directly, as n is a divisor below.
    if (n == 0) {
        m_label->setText("");
        return;
    }
    const long h = std::lround(50.0 * scale);
    const long w = std::lround((100 / n) * static_cast<double>(scale));
    m_label->setFontSize(static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(w));
    m_label->setText(text);
    m_label->setTextPosition(static_cast<std::uint16_t>((100 - h) / 2),
                             static_cast<std::uint16_t>(static_cast<long>(50 - n * 0.5 * w)));
}

void tovikPrimitive::setLabel(const char* text)
{
    makeLabel();
    m_label->resize(100, 100);
    // Serves both as glyph scale and as distance along z. A sphere of radius 0.5 gets its label at
    // z = 0.5, on its surface, with glyphs 25 high; a cylinder of radius 0.25 gets s = 1.
    const float s = m_kind == Cylinder ? m_size * 4 : m_size;
    layOutLabel(text, s);
    m_labelVisible = true;
    m_label->position[0] = 0.0f;
    m_label->position[1] = 0.0f;
    m_label->position[2] = s;
    // Position and the translation of modelMatrix hold the same point, here and in the two setters
    // below, and have to change together.
    m_label->modelMatrix.data[12] = 0.0f;
    m_label->modelMatrix.data[13] = 0.0f;
    m_label->modelMatrix.data[14] = s;
    m_label->modelMatrix.data[15] = 1.0f;
}

void tovikPrimitive::changeLabel(const char* text, float glyphScale)
{
    makeLabel();
    m_label->resize(100, 100);
    // Only the first call lays the text out. Later ones swap the text and ignore glyphScale, so
    // size and place stay as they were.
    if (m_newLabel) {
        layOutLabel(text, glyphScale);
        m_newLabel = false;
    } else {
        std::cout << "changetext" << std::endl;
        m_label->changeText(text);
    }
    m_labelVisible = true;
}

void tovikPrimitive::setLabelVisible(bool visible)
{
    // Without a label the flag stays false, whatever is asked for.
    m_labelVisible = m_label != nullptr && visible;
}

void tovikPrimitive::setLabelPosition(const vmath::Vector3f& p)
{
    if (!m_label)
        return;
    m_label->position[0] = p.x;
    m_label->position[1] = p.y;
    m_label->position[2] = p.z;
    m_label->modelMatrix.data[12] = p.x;
    m_label->modelMatrix.data[13] = p.y;
    m_label->modelMatrix.data[14] = p.z;
    m_label->modelMatrix.data[15] = 1.0f;
}

// Takes a whole matrix, rotation and scale included, where setLabelPosition() changes the
// translation only. Without a label the call has no effect and is not remembered.
void tovikPrimitive::setLabelMatrix(const vmath::Matrix4f& m)
{
    if (!m_label)
        return;
    m_label->modelMatrix = m;
    m_label->position[0] = m.data[12];
    m_label->position[1] = m.data[13];
    m_label->position[2] = m.data[14];
}
