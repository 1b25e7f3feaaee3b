#ifndef TOVIKOPENGLCHECK_H
#define TOVIKOPENGLCHECK_H

// Whether this system can run the views: a valid OpenGL context of version
// 3.3 or later in the core profile, made and checked on a hidden surface.
// Qt's own "has OpenGL" only says that the platform has some GL at all.
// Needs the QGuiApplication. Writes the version found (or why there is
// none) into report when it is not null.

#include <string>

bool tovikHasOpenGL33(std::string* report = nullptr);

#endif
