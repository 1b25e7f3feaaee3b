#ifndef TOVIKINTERFACEFONT_H
#define TOVIKINTERFACEFONT_H

// The interface font compiled into the program (":/Fonts/Ubuntu-R.ttf",
// stored uncompressed), added to Qt's font database from the compiled-in
// bytes themselves: the font engine reads it where it lies, as it would a
// font file, where adding the resource by name keeps a copy of the whole
// file in the heap. A compressed resource is added by name. Returns Qt's
// application font id, -1 when the font could not be added.
int tovikAddInterfaceFont();

#endif
