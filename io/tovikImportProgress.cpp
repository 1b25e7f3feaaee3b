#include "tovikImportProgress.h"

void publishImportProgress(const std::string& text, float value)
{
    // The shared state is wired in once it exists; until then the import
    // publishes nowhere.
    (void)text;
    (void)value;
}
