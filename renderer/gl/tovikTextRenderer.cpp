/*
 * Keeps a list of text items and draws them through a glyph atlas program. The setters find an
 * item by index and lay it out at once with the stored inverse viewport extents, so render only
 * passes finished values on. A resize changes those extents and lays every item out again.
 */
#include "tovikTextRenderer.h"

#include "tovikBmpImage.h"
#include "tovikShaderStages.h"

#include <iostream>

namespace {
const char* const kMessagePrefix = "tovikTextRenderer::";
}

tovikTextRenderer::tovikTextRenderer() = default;
tovikTextRenderer::~tovikTextRenderer() = default;

void tovikTextRenderer::initialize()
{
    const tovikProgramStages& stages = tovikShaderStages::kText;
    m_gl.initialize(
        stages.vertex, stages.geometry, stages.fragment, true, [this](const char* name) { return loadBMPImage(name); },
        true);
}

void tovikTextRenderer::resize(std::uint16_t width, std::uint16_t height)
{
    m_viewportWidth = width;
    m_viewportHeight = height;
    // Cached because each layout call multiplies by them; they must be set before updateLayout
    // reads them.
    m_inverseWidth = 1.0f / width;
    m_inverseHeight = 1.0f / height;
    updateLayout();
}

void tovikTextRenderer::setFontSize(std::uint16_t glyphHeight, std::uint16_t glyphWidth)
{
    m_fontGlyphHeight = glyphHeight;
    m_fontGlyphWidth = glyphWidth;
}

// The setters go through this lookup, so an index that addresses nothing makes them do nothing.
// With three items, -1 and 2 both give the last one and 3 gives null.
tovikTextItem* tovikTextRenderer::getTextItem(short index)
{
    if (m_items.empty())
        return nullptr;
    if (index < 0)
        return m_items.back().get();
    if (static_cast<std::size_t>(index) >= m_items.size())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
}

void tovikTextRenderer::addText(const char* text)
{
    std::unique_ptr<tovikTextItem> item(new tovikTextItem);
    item->setCharacters(text);
    // Items are held by pointer, so one obtained from getTextItem stays valid while others are
    // added, until it is removed itself.
    m_items.push_back(std::move(item));
    // Index -1 is the item just added; this gives it the font size and computes its first origin.
    setTextSize(m_fontGlyphHeight, m_fontGlyphWidth, -1);
}

void tovikTextRenderer::setText(const char* text, short index)
{
    tovikTextItem* item = getTextItem(index);
    if (item == nullptr)
        return;
    item->setCharacters(text);
    // The start of a right-aligned text depends on its length: in 400 pixels with glyphs 8 wide,
    // going from two to four characters moves x from 384 to 368.
    if (item->rightAligned)
        item->alignRight(0, m_viewportWidth, m_inverseWidth, m_inverseHeight);
}

void tovikTextRenderer::setTextColor(float red, float green, float blue, float alpha, short index)
{
    tovikTextItem* item = getTextItem(index);
    if (item == nullptr)
        return;
    item->color[0] = red;
    item->color[1] = green;
    item->color[2] = blue;
    item->color[3] = alpha;
}

void tovikTextRenderer::setTextPosition(std::uint16_t y, std::uint16_t x, short index)
{
    if (tovikTextItem* item = getTextItem(index))
        item->applyPosition(y, x, m_inverseWidth, m_inverseHeight);
}

void tovikTextRenderer::alignTextRight(short index, std::uint16_t rightMargin)
{
    if (tovikTextItem* item = getTextItem(index))
        item->alignRight(rightMargin, m_viewportWidth, m_inverseWidth, m_inverseHeight);
}

void tovikTextRenderer::setTextSize(std::uint16_t glyphHeight, std::uint16_t glyphWidth, short index)
{
    if (tovikTextItem* item = getTextItem(index))
        item->applySize(glyphHeight, glyphWidth, m_inverseWidth, m_inverseHeight);
}

void tovikTextRenderer::updateLayout()
{
    for (const auto& item : m_items) {
        // The size comes first, because alignRight places the text by its glyph width.
        item->applySize(item->glyphHeight, item->glyphWidth, m_inverseWidth, m_inverseHeight);
        if (item->rightAligned)
            item->alignRight(item->rightMargin, m_viewportWidth, m_inverseWidth, m_inverseHeight);
    }
}

void tovikTextRenderer::removeText(short index)
{
    // Unlike in getTextItem, a negative index does not mean the last item here.
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        return;
    // Later items move down by one: after removing 1, the former item 2 is addressed as 1.
    m_items.erase(m_items.begin() + index);
}

void tovikTextRenderer::render()
{
    // When begin refuses, neither the items nor end are reached.
    if (!m_gl.begin())
        return;
    for (const auto& item : m_items) {
        if (item->length == 0)
            continue;
        m_gl.setItem(*item);
        m_gl.draw(*item);
    }
    m_gl.end();
}

void tovikTextRenderer::uploadText(const char* characters, std::uint16_t count)
{
    m_gl.uploadText(characters, count);
}

bool tovikTextRenderer::loadResourceFile(const char* name, std::vector<unsigned char>& bytes)
{
    return tovikBmpImage::loadResourceFile(name, kMessagePrefix, bytes);
}

GLuint tovikTextRenderer::loadBMPImage(const char* name)
{
    std::cout << "Reading image " << name << std::endl;
    tovikBmpImage image;
    if (!image.load(name, kMessagePrefix))
        return 0;
    // The pixels belong to the local image, which is freed on return.
    return tovikBmpImage::createTexture(image.width(), image.height(), image.pixels().data());
}
