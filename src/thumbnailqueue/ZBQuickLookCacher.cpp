/*
 * Encodes one rendered thumbnail and saves it in the disk cache, then publishes the original
 * file's name so that ZBQuickLook::cachedFilePath starts looking for copies of it.
 */
#include "thumbnailqueue/ZBQuickLookCacher.h"

#include "images/ZBImageUtils.h"
#include "thumbnailqueue/ZBQuickLook.h"
#include "thumbnailqueue/ZBQuickLookState.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {


bool writeAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write drops the temporary file, so a truncated PNG never replaces what stands at
    // path.
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

ZBQuickLookCacher::ZBQuickLookCacher(const QImage& image, const QString& destinationPath)
    : image(image)
    , destinationPath_(destinationPath)
{
}

void ZBQuickLookCacher::main()
{
    const QByteArray data = ZBImageUtils::createDataForCGImage(image, false, 1.0f);
    if (!data.isEmpty() && !writeAtomically(destinationPath_, data))
        qWarning("thumbnail disk cache: cannot write %s", qPrintable(destinationPath_));
    // Named even when the write failed: a lookup then finds no file and renders normally.
    const QString fileName = QFileInfo(destinationPath_).fileName();
    // "a.jpg_xxUc_5000_1700000000_0_.png" is published as "a.jpg", the part lookups compare.
    ZBQuickLook::addAvailableName(fileName.left(fileName.indexOf(QuickLookState::kNameMarker)));
    releaseStuff();
}

void ZBQuickLookCacher::releaseStuff()
{
    // Lets go of the pixels now, even if the operation object lives on.
    image = QImage();
    destinationPath_.clear();
}
