// The facts a document reads on first use: status, kind, size, time, pixel size, palette,
// rating and the trash test.

#include "documents/ZBDoc.h"

#include "documents/ZBDocCaches.h"
#include "documents/ZBDocFactSources.h"
#include "documents/ZBDocLocks.h"
#include "images/ZBDocPalette.h"
#include "platform/files/FileStatus.h"
#include "platform/imagedecode/HeifDecode.h"
#include "volumes/PathUtils.h"
#include "volumes/QWFileUtils.h"
#include "xelvar/Xelvar.h"

#include <QFile>
#include <QImageReader>

namespace {

std::optional<ZBDocFileStatus> docStatusOf(const std::optional<FileStatus>& file)
{
    if (!file)
        return std::nullopt;
    return ZBDocFileStatus::of(*file);
}

} // namespace

ZBDocFileStatus ZBDocFileStatus::of(const FileStatus& file)
{
    ZBDocFileStatus status;
    if (file.isRegular())
        status.type = Type::Regular;
    else if (file.isFolder())
        status.type = Type::Folder;
    else if (file.isSymLink())
        status.type = Type::SymLink;
    status.size = file.size;
    status.mtimeSeconds = file.modified.seconds;
    status.mtimeNanoseconds = file.modified.nanoseconds;
    return status;
}

std::optional<ZBDocFileStatus> ZBDocFileStatus::ofPath(const QByteArray& path)
{
    return docStatusOf(FileStatus::of(path));
}

void ZBDoc::setFileInfo()
{
    if (const auto status = ZBDocFileStatus::ofPath(fileSystemRepresentation()))
        setLStatInfo(*status);
}

void ZBDoc::updateFromLStat(const ZBDocFileStatus* status)
{
    if (status)
        setLStatInfo(*status);
}

void ZBDoc::setLStatInfo(const ZBDocFileStatus& status)
{
    using Type = ZBDocFileStatus::Type;
    setOff(kIsDirectorySet | kIsDirectory);
    _modSecondsSince2000.store(double(status.mtimeSeconds) + double(status.mtimeNanoseconds) * 1e-9
                                   - kCFAbsoluteTimeIntervalSince1970,
                               std::memory_order_relaxed);
    switch (status.type) {
    case Type::Regular:
        setOn(kPackageStatusSet | kIsDirectorySet | kIsRegularFileSet | kIsRegularFile | kIsSymLinkSet);
        setOff(kPackage | kIsDirectory | kIsSymLink);
        break;
    case Type::Folder:
        setOn(kIsDirectorySet | kIsDirectory | kIsRegularFileSet | kIsSymLinkSet);
        setOff(kIsRegularFile | kIsSymLink);
        break;
    case Type::SymLink:
        setOn(kIsDirectorySet | kIsRegularFileSet | kIsSymLinkSet | kIsSymLink);
        setOff(kIsDirectory | kIsRegularFile);
        break;
    case Type::Other:
        break;
    }
    // A status read that reports 0 keeps an earlier size (a file being rewritten in place).
    if (_sizeBytes.load(std::memory_order_relaxed) > 0 && status.size == 0)
        return;
    _sizeBytes.store(float(status.size), std::memory_order_relaxed);
    if (status.size == 0)
        addResourceForkInfoToSize();
}

void ZBDoc::addResourceForkInfoToSize()
{
    // No file system here has named forks ("<file>/..namedfork/rsrc" always fails with ENOTDIR),
    // so there is never anything to add, and asking would cost a second status call for every
    // file a folder walk meets.
}

bool ZBDoc::isDirectoryOrPackage()
{
    if (!is(kIsDirectorySet))
        setFileInfo();
    return is(kIsDirectory);
}

bool ZBDoc::isRegularFile()
{
    if (!is(kIsRegularFileSet))
        setFileInfo();
    return is(kIsRegularFile);
}

bool ZBDoc::isDirectory()
{
    return isDirectoryOrPackage() && !isPackage();
}

bool ZBDoc::isPackage()
{
    if (is(kPackageStatusSet))
        return is(kPackage);
    if (isRegularFile() || !isDirectoryOrPackage())
        return false;
    const bool package = IsFilePackageAtPathCaching(filePath());
    set(kPackage, package);
    setOn(kPackageStatusSet);
    return package;
}

bool ZBDoc::isInvisible()
{
    if (!is(kIsInVisibleSet)) {
        set(kIsInVisible, IsInvisibleFileAtPathCString(fileSystemRepresentation()));
        setOn(kIsInVisibleSet);
    }
    return is(kIsInVisible);
}

bool ZBDoc::isAliasFile()
{
    if (is(kIsSymLinkSet) && is(kIsSymLink))
        return true;
    if (!is(kAliasStatusSet)) {
        set(kAlias, fileType() == u"com.apple.alias-file");
        setOn(kAliasStatusSet);
    }
    return is(kAlias);
}

qint64 ZBDoc::unixFileSize() const
{
    return qint64(_sizeBytes.load(std::memory_order_relaxed));
}

double ZBDoc::fileSize()
{
    // The kind question reads the status when needed, so ask it first: the size is then known.
    const bool folderOrPackage = isDirectoryOrPackage();
    if (folderOrPackage)
        return isPackage() ? kFakeFileSizePackage : kFakeFileSizeFolder;
    return double(_sizeBytes.load(std::memory_order_relaxed));
}

double ZBDoc::unixFileModificationDate()
{
    return modSecondsSince2000() + kCFAbsoluteTimeIntervalSince1970;
}

double ZBDoc::modSecondsSince2000()
{
    if (!statusKnown())
        setFileInfo();
    return _modSecondsSince2000.load(std::memory_order_relaxed);
}

QDateTime ZBDoc::modificationDateOfFile()
{
    return QDateTime::fromMSecsSinceEpoch(qint64(unixFileModificationDate() * 1000.0), Qt::UTC);
}

void ZBDoc::modificationYearMonthDay(int* year, int* month, int* day)
{
    const QDate date = modificationDateOfFile().toLocalTime().date();
    if (year)
        *year = date.year();
    if (month)
        *month = date.month() - 1;
    if (day)
        *day = date.day();
}

bool ZBDoc::sortByName(ZBDoc& a, ZBDoc& b)
{
    return a.fsName().compare(b.fsName(), Qt::CaseInsensitive) < 0;
}

bool ZBDoc::sortByModificationDate(ZBDoc& a, ZBDoc& b)
{
    return a.modSecondsSince2000() > b.modSecondsSince2000();
}

QSizeF ZBDoc::imageSize()
{
    if (!imageSizeSet())
        loadImageSize();
    return imageSizeIfCached();
}

QSizeF ZBDoc::imageSizeIfCached() const
{
    if (!imageSizeSet())
        return QSizeF(0, 0);
    return QSizeF(_imageWidth.load(std::memory_order_relaxed), _imageHeight.load(std::memory_order_relaxed));
}

void ZBDoc::setImageSize(float width, float height)
{
    _imageHeight.store(height, std::memory_order_relaxed);
    _imageWidth.store(width, std::memory_order_relaxed);
}

bool ZBDoc::cacheImageSize()
{
    if (imageSizeSet())
        return false;
    loadImageSize();
    return true;
}

namespace {

// The pixel size as displayed (turned by the file's orientation, as the index gives it) that the
// header states, without decoding the image; invalid when the header cannot be read. Files on
// slow volumes are not opened: a network share may not answer.
QSize headerPixelSize(const QString& path)
{
    if (path.isEmpty() || QWFileUtils::pathIsOnSlowVolume(path))
        return QSize();
    if (HeifDecode::isHeifFile(path))
        return HeifDecode::pixelSize(path);
    QImageReader reader(path);
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

} // namespace

bool ZBDoc::loadImageSizeFromIndex()
{
    const MDItemRef item = mdItem();
    const QVariant width = item ? item->valueForAttribute(QStringLiteral("kMDItemPixelWidth")) : QVariant();
    const QVariant height = item ? item->valueForAttribute(QStringLiteral("kMDItemPixelHeight")) : QVariant();
    if (!width.isValid() || !height.isValid())
        return false;
    setImageSize(width.toFloat(), height.toFloat());
    return true;
}

void ZBDoc::loadImageSize()
{
    if (loadImageSizeFromIndex())
        return;
    // The index holds no size (a type it does not read, or a file outside it): the header's.
    const QSize header = headerPixelSize(filePath());
    if (header.isValid() && !header.isEmpty())
        setImageSize(float(header.width()), float(header.height()));
    else
        setImageSize(0, 0);
}

std::shared_ptr<const ZBDocPalette> ZBDoc::palette()
{
    // The palette read here is the one handed back: a drop of the facts right after the read
    // must not turn it into none.
    std::shared_ptr<const ZBDocPalette> cached = paletteIfCached();
    return cached ? cached : readStoredPalette();
}

bool ZBDoc::loadPalette()
{
    if (paletteSet())
        return false;
    readStoredPalette();
    return true;
}

namespace {

// What a file without a usable stored palette holds: no colours, stamped with time 0. Most files
// have none, so all of them share this one rather than each holding a copy.
const std::shared_ptr<const ZBDocPalette>& noStoredPalette()
{
    static const auto palette = std::make_shared<const ZBDocPalette>(*ZBDocPalette::initWithString(
        QString::fromLatin1(kPaletteLeadingString) + ZBDocPalette::secondsSince2000ToTimeVersionStampString(0)));
    return palette;
}

} // namespace

std::shared_ptr<const ZBDocPalette> ZBDoc::readStoredPalette()
{
    QString text;
    if (ZBDocPaletteSource* source = ZBDocFactSources::paletteSource())
        text = source->getXelvarPalleteInformationForPath(filePath());
    const auto parsed = text.isEmpty() ? std::nullopt : ZBDocPalette::initWithString(text);
    auto loaded = parsed ? std::make_shared<const ZBDocPalette>(*parsed) : noStoredPalette();
    std::lock_guard guard(ZBDocLocks::lockFor(this));
    // A palette set while the stored one was read is as new or newer: it stays.
    if (!_palette) {
        _palette = std::move(loaded);
        _paletteSet.store(true, std::memory_order_release);
    }
    return _palette;
}

void ZBDoc::setPalette(std::shared_ptr<const ZBDocPalette> palette)
{
    std::lock_guard guard(ZBDocLocks::lockFor(this));
    _palette = std::move(palette);
    _paletteSet.store(_palette != nullptr, std::memory_order_release);
}

bool ZBDoc::paletteIsStale()
{
    const auto current = paletteIfCached();
    return current && ZBDocFactSources::paletteSource() && !current->timeStampOK(modSecondsSince2000());
}

bool ZBDoc::updatePalette()
{
    // No lock over the computation: it decodes the image and may wait seconds for a render, and
    // every reader of a document sharing the lock would wait with it. Renders of one path are
    // shared, so two updates of one document compute it once.
    if (palette()->timeStampOK(modSecondsSince2000()))
        return false;
    ZBDocPaletteSource* source = ZBDocFactSources::paletteSource();
    if (!source)
        return false;
    const QString text = source->setXelvarPalleteInformationForPath(filePath());
    if (const auto parsed = text.isEmpty() ? std::nullopt : ZBDocPalette::initWithString(text))
        setPalette(std::make_shared<const ZBDocPalette>(*parsed));
    return true;
}

float ZBDoc::ratingFromCache()
{
    if (!sRatings)
        return 0;
    const QVariant value = sRatings->valueForItem(mdItem());
    return value.isValid() ? value.toFloat() : 0;
}

float ZBDoc::rating()
{
    return float(Xelvar::getRating(filePath()));
}

bool ZBDoc::setRating(float rating)
{
    return !Xelvar::setRating(double(rating), filePath()).has_value();
}

namespace {

// The design's trash folders, and the per-volume trash folders of this desktop (".Trash-<uid>").
bool isInTrashFolder(const QByteArray& path)
{
    return path.contains("/.Trashes/") || path.contains("/.Trash/") || path.contains("/.Trash-");
}

} // namespace

bool ZBDoc::passesExcludePaths(const QByteArray& fileSystemPath)
{
    return !fileSystemPath.isEmpty() && !isInTrashFolder(fileSystemPath);
}

bool ZBDoc::passesExcludePaths()
{
    if (is(kPassesExcludePathsSet))
        return is(kPassesExcludePaths);
    return rememberExcludePathsTest(passesExcludePaths(fileSystemRepresentation()));
}

bool ZBDoc::passesExcludePathsAtPath(const QString& path)
{
    if (is(kPassesExcludePathsSet))
        return is(kPassesExcludePaths);
    // Every trash folder's name begins ".Trash": a path without one passes unencoded, as nearly
    // every path a first listing meets does.
    return rememberExcludePathsTest(!path.isEmpty()
                                    && (!path.contains(u"/.Trash") || passesExcludePaths(QFile::encodeName(path))));
}

bool ZBDoc::rememberExcludePathsTest(bool passes)
{
    set(kPassesExcludePaths, passes);
    setOn(kPassesExcludePathsSet);
    return passes;
}

bool ZBDoc::isInTrash()
{
    return isInTrashFolder(fileSystemRepresentation());
}
