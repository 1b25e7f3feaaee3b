// Program entry.
#include <QApplication>
#include <QGLFormat>
#include <QLabel>
#include <QMainWindow>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (!QGLFormat::hasOpenGL()) {
        std::printf("This system has no OpenGL support\n");
        return 1;
    }
    QMainWindow window;
    window.setWindowTitle("TOVIK");
    window.setCentralWidget(new QLabel("This software is not certified as a medical device for primary diagnosis;"
                                       " it is meant for scientific research.",
                                       &window));
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
