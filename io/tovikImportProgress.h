#ifndef TOVIKIMPORTPROGRESS_H
#define TOVIKIMPORTPROGRESS_H

#include <string>

// Publishes the status text and the completed fraction (0 to 1) of a long
// import to the program-wide shared state, where the main window's forced
// progress display reads them. GUI thread only.
void publishImportProgress(const std::string& text, float value);

#endif
