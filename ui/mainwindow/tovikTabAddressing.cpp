/*
 * Sorts tabs into two kinds by title alone and counts within a kind, so renaming a tab to or from
 * "Reg" shifts the positions of others.
 */
#include "tovikTabAddressing.h"

bool isRegistrationTabText(const QString& text)
{
    return text == QLatin1String("Reg");
}

int tabIndexAmongKind(const QStringList& tabTexts, int currentIndex)
{
    if (currentIndex < 0 || currentIndex >= tabTexts.size())
        return -1;
    const bool registration = isRegistrationTabText(tabTexts[currentIndex]);
    // The current tab counts itself, hence the final minus one: for "A", "Reg", "B" and index 2
    // the count is 2, the position 1.
    int count = 0;
    for (int i = 0; i <= currentIndex; ++i)
        if (isRegistrationTabText(tabTexts[i]) == registration)
            ++count;
    return count - 1;
}

int countRegistrationTabs(const QStringList& tabTexts)
{
    int count = 0;
    for (const QString& text : tabTexts)
        if (isRegistrationTabText(text))
            ++count;
    return count;
}

int countStudyTabs(const QStringList& tabTexts)
{
    return tabTexts.size() - countRegistrationTabs(tabTexts);
}
