/*
 * Draws one text label by combining a text item, which holds characters, colour and layout, with a
 * glyph program that owns the GL side. The setters only change the item or the label's own state;
 * render passes both to the program at each draw. Layout depends on the inverse viewport size, so
 * resize lays the current item out again.
 */
#include "QTextLabel.h"

#include "tovikBmpImage.h"
#include "tovikShaderStages.h"

namespace {
const char* const kMessagePrefix = "QTextLabel::";
}

QTextLabel::QTextLabel() : m_item(new tovikTextItem)
{
    // Gives the label a laid-out item from the start, so the other methods can use m_item without
    // a null check. The inverse sizes already hold their 0.1 defaults here.
    m_item->applySize(1, 1, m_inverseWidth, m_inverseHeight);
}

QTextLabel::~QTextLabel() = default;

void QTextLabel::initialize()
{
    const tovikProgramStages& stages = tovikShaderStages::kLabel;
    // The atlas is loaded through this callback, where a texture name of 0 reports failure.
    m_gl.initialize(
        stages.vertex, stages.geometry, stages.fragment, m_shaderVerbose,
        [this](const char* name) { return loadBMPImage(name); }, false);
}

void QTextLabel::resize(std::uint16_t width, std::uint16_t height)
{
    m_viewportWidth = width;
    m_viewportHeight = height;
    // One virtual pixel as a fraction of the viewport: a width of 200 gives 0.005.
    m_inverseWidth = 1.0f / width;
    m_inverseHeight = 1.0f / height;
    updateLayout();
}

void QTextLabel::setFontSize(std::uint16_t glyphHeight, std::uint16_t glyphWidth)
{
    m_fontGlyphHeight = glyphHeight;
    m_fontGlyphWidth = glyphWidth;
}

void QTextLabel::setText(const char* text)
{
    // The new item is complete before it replaces the old one, so an exception on the way leaves
    // the old text in place. The swap invalidates pointers from getTextItem and drops colour and
    // position, so set those after setText.
    std::unique_ptr<tovikTextItem> item(new tovikTextItem);
    item->setCharacters(text);
    item->applySize(m_fontGlyphHeight, m_fontGlyphWidth, m_inverseWidth, m_inverseHeight);
    m_item = std::move(item);
}

void QTextLabel::changeText(const char* text)
{
    m_item->setCharacters(text);
}

void QTextLabel::clearText()
{
    m_item->setCharacters("");
}

void QTextLabel::setTextColor(float red, float green, float blue, float alpha)
{
    m_item->color[0] = red;
    m_item->color[1] = green;
    m_item->color[2] = blue;
    m_item->color[3] = alpha;
}

void QTextLabel::setTextPosition(std::uint16_t y, std::uint16_t x)
{
    m_item->applyPosition(y, x, m_inverseWidth, m_inverseHeight);
}

void QTextLabel::setTextSize(std::uint16_t glyphHeight, std::uint16_t glyphWidth)
{
    m_item->applySize(glyphHeight, glyphWidth, m_inverseWidth, m_inverseHeight);
}

void QTextLabel::updateLayout()
{
    setTextSize(m_item->glyphHeight, m_item->glyphWidth);
}

void QTextLabel::setDepthTexture(GLuint texture)
{
    if (texture == 0)
        return;
    // Keeping a texture turns the test on even if it was switched off before.
    m_depthTexture = texture;
    m_depthTest = true;
}

void QTextLabel::setDepthTestEnabled(bool enabled)
{
    // Without a texture a request to enable is dropped, not remembered.
    m_depthTest = m_depthTexture != 0 && enabled;
}

void QTextLabel::setDepthScaleFactor(float x, float y, float z)
{
    m_depthScaleFactor[0] = x;
    m_depthScaleFactor[1] = y;
    m_depthScaleFactor[2] = z;
}

void QTextLabel::render(vmath::Matrix4f projection, vmath::Matrix4f modelView)
{
    // Nothing has been set yet at this point, and end is called only after a begin that succeeded.
    if (!m_gl.begin())
        return;
    const GLuint program = m_gl.getProgramId();
    glUniform1i(glGetUniformLocation(program, "Sampler"), 0);
    m_gl.setItem(*m_item);
    // Corners pass through modelMatrix first, then modelView, then projection; modelMatrix is read
    // at each draw, so the owner's changes show in the next one.
    const vmath::Matrix4f mvp = projection * (modelView * modelMatrix);
    glUniform1i(glGetUniformLocation(program, "StateDepthTex2D"), m_depthTest ? 1 : 0);
    glUniformMatrix4fv(glGetUniformLocation(program, "MVP"), 1, GL_FALSE, mvp.data);
    // Selected before the bind, so the depth texture lands on unit 1 and leaves unit 0 to Sampler.
    glActiveTexture(GL_TEXTURE1);
    if (m_depthTest) {
        glBindTexture(GL_TEXTURE_2D, m_depthTexture);
        glUniform1i(glGetUniformLocation(program, "DepthTexture2D"), 1);
        glUniform3f(glGetUniformLocation(program, "DepthScaleFactor"), m_depthScaleFactor[0], m_depthScaleFactor[1],
                    m_depthScaleFactor[2]);
    } else {
        // The sampler must not share unit 0 with the atlas.
        glUniform1i(glGetUniformLocation(program, "DepthTexture2D"), 1);
    }
    m_gl.draw(*m_item);
    // Unit 1 stays active, as the owners expect.
    m_gl.end();
}

void QTextLabel::uploadText(const char* characters, std::uint16_t count)
{
    m_gl.uploadText(characters, count);
}

bool QTextLabel::loadResourceFile(const char* name, std::vector<unsigned char>& bytes)
{
    return tovikBmpImage::loadResourceFile(name, kMessagePrefix, bytes);
}

GLuint QTextLabel::loadBMPImage(const char* name)
{
    tovikBmpImage image;
    if (!image.load(name, kMessagePrefix))
        return 0;
    return tovikBmpImage::createTexture(image.width(), image.height(), image.pixels().data());
}
