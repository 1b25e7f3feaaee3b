#include "tovikImportProgress.h"

#include <utility>

namespace {

tovikImportProgressReceiver& receiver()
{
    static tovikImportProgressReceiver installed;
    return installed;
}

} // namespace

void setImportProgressReceiver(tovikImportProgressReceiver next)
{
    receiver() = std::move(next);
}

void publishImportProgress(const std::string& text, float value)
{
    if (receiver())
        receiver()(text, value);
}
