#ifndef TOVIKREGISTRATIONCIMG_H
#define TOVIKREGISTRATIONCIMG_H

// The one way the registration engine includes the image library: without
// its display layer (no X11 macros that could meet Qt's), and without its
// console messages (failures still arrive as CImgException).
#if defined(cimg_display) && cimg_display != 0
#error "the registration engine needs the image library without display"
#endif
#ifndef cimg_display
#define cimg_display 0
#endif
#ifndef cimg_verbosity
#define cimg_verbosity 0
#endif
#include <CImg.h>

#endif
