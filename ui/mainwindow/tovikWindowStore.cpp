#include "tovikWindowStore.h"

#include "tovikAdviseHugePages.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include <cstddef>

void tovikPrepareWindowStore(QWidget* window)
{
    if (window == nullptr || !window->isWindow())
        return;
    QBackingStore* store = window->backingStore();
    if (store == nullptr)
        return;
    // The size the widgets' repaint asks for: a store already at it is kept.
    if (store->size() != window->size())
        store->resize(window->size());
    const QImage* image = dynamic_cast<const QImage*>(store->paintDevice());
    if (image == nullptr || image->isNull())
        return;
    // constBits: the store's image is not detached from its memory.
    tovikPrefaultPages(const_cast<uchar*>(image->constBits()), static_cast<std::size_t>(image->sizeInBytes()));
}
