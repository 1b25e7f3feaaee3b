#ifndef TOVIKIMPORTPROGRESS_H
#define TOVIKIMPORTPROGRESS_H

#include <functional>
#include <string>

// How far a long import has come: a status text and the completed fraction
// (0 to 1). The importers publish; whoever shows the progress installs the
// one receiver (the main window routes it to the program-wide shared state
// that its progress display reads). Without a receiver a report goes
// nowhere. GUI thread only.
using tovikImportProgressReceiver = std::function<void(const std::string& text, float value)>;

// Replaces the receiver; an empty one drops every later report.
void setImportProgressReceiver(tovikImportProgressReceiver receiver);
// Hands one report to the receiver, if there is one.
void publishImportProgress(const std::string& text, float value);

#endif
