/*
 * Passes a report on, since calling an empty std::function would throw.
 */
#include "tovikImportProgress.h"

void publishImportProgress(const tovikImportProgressReceiver& receiver, const std::string& text, float value)
{
    if (receiver)
        receiver(text, value);
}
