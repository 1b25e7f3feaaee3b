#ifndef TOVIKWINDOWSTORE_H
#define TOVIKWINDOWSTORE_H

class QWidget;

// Makes a shown top-level window's backing store (the image its widgets are
// painted into) at the window's size and has the kernel back all its pixels
// in one call, before the first paint writes them. At 1920 x 1080 the store
// is 8 MB, some two thousand pages, and on a virtual machine each page
// faulted in by the paint is a costly trip out of the guest. The paint that
// follows finds the store at its size and uses it as it is. Widgets that are
// not windows, windows without a store and stores that are not images are
// left as they are.
void tovikPrepareWindowStore(QWidget* window);

#endif
