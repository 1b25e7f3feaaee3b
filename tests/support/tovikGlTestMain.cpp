// main() of the GL test programs: a QApplication on the xcb platform (the
// offscreen platform cannot host QGLWidget views), then every test.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing tests needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return RUN_ALL_TESTS();
    // GLEW loads its entry points through GLX; keep Qt on GLX as well.
    setenv("QT_XCB_GL_INTEGRATION", "xcb_glx", 0);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
