/*
 * Stores an import's text and fraction in tovikControl, without clamping.
 */
#include "tovikImportProgress.h"

#include "tovikControl.h"

void publishImportProgress(const std::string& text, float value)
{
    tovikControl::progressText = text;
    tovikControl::progressValue = value;
}
