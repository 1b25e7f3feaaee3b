#ifndef TOVIKIMPORTPROGRESS_H
#define TOVIKIMPORTPROGRESS_H

#include <functional>
#include <string>

// How far a long import has come: a status text and the completed fraction
// (0 to 1). Whoever starts an import hands the importer its receiver (the
// main window's routes the reports to the shared state its progress display
// reads); there is no receiver of the process. The importer calls it on the
// thread the import runs on, so the receiver must be safe to call there and
// must live until the import has returned. What it throws ends the import
// at that report and leaves the import as it was thrown. An empty receiver
// drops every report.
using tovikImportProgressReceiver = std::function<void(const std::string& text, float value)>;

// Hands one report to the receiver, if there is one.
void publishImportProgress(const tovikImportProgressReceiver& receiver, const std::string& text, float value);

#endif
