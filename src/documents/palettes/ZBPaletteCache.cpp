#include "documents/palettes/ZBPaletteCache.h"

#include "changelog/ZBEngineMessage.h"
#include "changelog/ZBMessageLog.h"
#include "documents/ZBDocCache.h"
#include "filetypes/ZBFileType.h"
#include "foundation/ZBDictionary.h"
#include "images/ZBPaletteAccumulator.h"
#include "platform/mdindex/query/MDAttributeRegistry.h"
#include "platform/mdindex/queries/MetadataQuery.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/paths/StandardFolders.h"
#include "platform/plist/PropertyList.h"
#include "platform/threads/ProcessState.h"
#include "volumes/QWFileUtils.h"

#include <QDebug>
#include <QFileInfo>

namespace {

ZBDictionary<QString>& readOnlyPalettes()
{
    // Never destroyed: the analyser's threads may use it while the process ends.
    static auto* palettes = new ZBDictionary<QString>(100);
    return *palettes;
}

} // namespace

ZBPaletteCache::ZBPaletteCache(bool startPasses)
{
    if (startPasses)
        startPalettePasses();
    loadReadOnlyPalettes();
}

namespace {

// The index's text of the palette, else the store's for the document's path, parsed and given to
// the document.
void givePaletteToDoc(ZBDoc& doc, QString text)
{
    if (text.isEmpty())
        text = ZBPaletteCache::paletteForPath(doc.filePath());
    if (text.isEmpty())
        return;
    if (const std::optional<ZBDocPalette> palette = ZBDocPalette::initWithString(text))
        doc.setPalette(std::make_shared<const ZBDocPalette>(*palette));
}

} // namespace

void ZBPaletteCache::setValueForDoc(ZBDoc& doc, const MetadataQuery& query, qsizetype index)
{
    if (const MDItemRef item = query.resultAtIndex(index))
        setValueForDoc(doc, *item);
}

void ZBPaletteCache::setValueForDoc(ZBDoc& doc, const MDItem& item)
{
    // Named once: threads offering palettes side by side would otherwise meet at the registry's
    // lock for every document.
    static const MDAttributeId kPalette = MDAttributeRegistry::shared().idFor(u"kNembicPalette");
    if (!doc.paletteSet())
        givePaletteToDoc(doc, item.value(kPalette).toString());
}

std::shared_ptr<const ZBDocPalette> ZBPaletteCache::paletteFromIndexForDoc(ZBDoc& doc)
{
    // Most results of a search hold no palette: that is told without the document's lock.
    if (doc.paletteSet()) {
        if (std::shared_ptr<const ZBDocPalette> cached = doc.paletteIfCached())
            return cached;
    }
    // A query carrying palettes offered this one its palette, and the index had none: asking again
    // for each such result (most of them, where few images have palettes) would cost a
    // similar-colour sort more than the sort itself.
    if (doc.is(kQueryFactsOffered))
        return nullptr;
    const MDItemRef item = doc.mdItem();
    givePaletteToDoc(doc, item ? item->valueForAttribute(QStringLiteral("kNembicPalette")).toString() : QString());
    return doc.paletteIfCached();
}

ZBPaletteString ZBPaletteCache::paletteForPath(const QString& path)
{
    return readOnlyPalettes().objectForKey(path);
}

void ZBPaletteCache::setPalette(const ZBPaletteString& palette, const QString& path)
{
    readOnlyPalettes().setObject(palette, path);
}

void ZBPaletteCache::removePaletteForPath(const QString& path)
{
    readOnlyPalettes().removeObjectForKey(path);
}

QString ZBPaletteCache::readOnlyStoredPath()
{
    return StandardFolders::mapPath(QStringLiteral("~/Library/Caches/com.nembic.palettes.plist"));
}

namespace {

bool hasColours(const QString& palette)
{
    const std::optional<ZBDocPalette> parsed = ZBDocPalette::initWithString(palette);
    return parsed && parsed->rawColors()[0] >= 0;
}

// Entries of files that are gone go, and so do the colourless entries of documents that are not
// images (earlier versions stored one for every folder and text). Files on slow volumes are kept
// unchecked: a share that does not answer must not hold the start up.
bool storedEntryStillServes(const QString& path, const QString& palette)
{
    if (QWFileUtils::pathIsOnSlowVolume(path))
        return true;
    if (!QFileInfo::exists(path))
        return false;
    return hasColours(palette) || ZBFileType::isImage(path);
}

} // namespace

void ZBPaletteCache::loadReadOnlyPalettes()
{
    const PropertyList::DecodeResult read = PropertyList::readFile(readOnlyStoredPath());
    if (!read.ok() || read.value.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap stored = read.value.toMap();
    QList<QPair<QString, QString>> kept;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString && storedEntryStillServes(it.key(), it.value().toString()))
            kept.append({it.key(), it.value().toString()});
    }
    ZBDictionary<QString>& palettes = readOnlyPalettes();
    std::lock_guard guard(palettes.syncObject());
    for (const auto& [path, palette] : std::as_const(kept))
        palettes.setObject(palette, path);
}

bool ZBPaletteCache::writeOutReadOnlyPalettes()
{
    ZBDictionary<QString>& palettes = readOnlyPalettes();
    std::lock_guard guard(palettes.syncObject());
    QVariantMap stored;
    for (auto it = palettes.dict().cbegin(); it != palettes.dict().cend(); ++it)
        stored.insert(it.key(), it.value());
    QString error;
    if (!PropertyList::writeFile(readOnlyStoredPath(), stored, PropertyList::Format::Binary, &error)) {
        qWarning() << "The stored palettes could not be written:" << error;
        return false;
    }
    return true;
}

void ZBPaletteCache::sendProgressMessageToServer(int done, int numToDo)
{
    ZBMessageLog::globalMessages().addMessage(QLatin1String(kEngineMessagePaletteProgress),
                                              QStringLiteral("%1_%2").arg(done).arg(numToDo));
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("server_palettesCalculated"));
}

void ZBPaletteCache::writePaletteStats(const MetadataQuery& query)
{
    ZBPaletteAccumulator accumulator;
    for (const MDItemRef& item : query.results()) {
        if (gIsTerminating.load())
            return;
        if (const ZBDocRef doc = ZBDocCache::docFromMDItemRetained(item))
            accumulator.addPalette(doc->palette().get());
    }
    writeStats(accumulator);
}
