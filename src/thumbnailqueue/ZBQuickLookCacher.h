#pragma once

// One write of the thumbnail disk cache: a thumbnail saved as PNG at its cache path (temporary
// file, then rename), run as a low-priority operation of the rendering queue so waiting renders
// go first. Made by ZBQuickLook::createCacheFile on a render thread.

#include "thumbnailqueue/QuickLookQueue.h"

#include <QImage>
#include <QString>

class ZBQuickLookCacher : public QuickLookOperation {
public:
    // Priority in the rendering queue: below every render.
    static constexpr int kPriority = -4;

    ZBQuickLookCacher(const QImage& image, const QString& destinationPath);   // initWithImage:forPath:

    void main() override;
    QString destinationPath() const { return destinationPath_; }

private:
    void releaseStuff();

    QImage image;
    QString destinationPath_;
};
