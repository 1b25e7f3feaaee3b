#ifndef TOVIKTABADDRESSING_H
#define TOVIKTABADDRESSING_H

// Which list entry a tab of the main window's study tab widget addresses.
// The window keeps its views in lists per kind (study tabs, registration
// tabs), so a view list is indexed with a tab's position among the tabs of
// its own kind, never with its raw index.

#include <QString>
#include <QStringList>

// A tab titled exactly "Reg" (case-sensitive) is a registration tab; every
// other tab is a study tab, whatever its text.
bool isRegistrationTabText(const QString& text);

// The position of tab currentIndex among the tabs of its own kind, from the
// texts of all tabs in order; -1 for an index outside the list (no current
// tab).
int tabIndexAmongKind(const QStringList& tabTexts, int currentIndex);

int countRegistrationTabs(const QStringList& tabTexts);
int countStudyTabs(const QStringList& tabTexts);

#endif
