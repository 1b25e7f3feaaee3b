#ifndef TOVIKGLTESTVIEW_H
#define TOVIKGLTESTVIEW_H

// A view for the GL tests: the program's view base with hooks in place of
// a renderer, and small helpers to read pixels back.

#include "QWidgetOpenGL.h"
#include "tovikGLStartup.h"

#include <QTest>

#include <functional>
#include <vector>

class tovikGlTestView : public QWidgetOpenGL {
public:
    tovikGlTestView(const QGLFormat& format, const QGLWidget* shareWidget)
        : QWidgetOpenGL(format, nullptr, shareWidget, Qt::WindowFlags())
    {
    }

    // Shows the view at the size, waits until it is on screen and runs its
    // GL initialisation; the context is left current.
    bool start(int width, int height)
    {
        resize(width, height);
        show();
        if (!QTest::qWaitForWindowExposed(this))
            return false;
        updateGL();
        makeCurrent();
        return isValid();
    }

    std::function<void()> onInitialize;
    std::function<void(int, int)> onResize;
    std::function<void()> onPaint;
    int initializeCount = 0;
    int resizeCount = 0;
    int paintCount = 0;

protected:
    void initializeScene() override
    {
        ++initializeCount;
        if (onInitialize)
            onInitialize();
    }
    void resizeScene(int width, int height) override
    {
        ++resizeCount;
        if (onResize)
            onResize(width, height);
    }
    void paintScene() override
    {
        ++paintCount;
        if (onPaint)
            onPaint();
    }
};

// The application's format as the main window fills it (its report is
// printed once more, which the tests ignore).
inline QGLFormat tovikTestFormat()
{
    QGLFormat format;
    setGLFormat(format);
    return format;
}

// RGBA bytes of the bound read framebuffer, rows from the top down.
inline std::vector<unsigned char> readPixelsTopDown(int width, int height)
{
    std::vector<unsigned char> bottomUp(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<unsigned char> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy(bottomUp.begin() + (height - 1 - y) * row, bottomUp.begin() + (height - y) * row,
                  topDown.begin() + y * row);
    return topDown;
}

#endif
