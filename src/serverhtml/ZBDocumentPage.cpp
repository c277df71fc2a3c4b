/*
 * Turns a percent-escaped document path into what a browser gets: the raw bytes of the file, or an
 * HTML page for a path that ends in ".html". Both ways pass indexKnows before a document is
 * opened. A page is the document's own HTML when it has some, else the "quickImage" template
 * filled by imagePageDict. Failure shows as absence, a nullopt or a reply without "html".
 */
#include "serverhtml/ZBDocumentPage.h"

#include "documents/ZBDocCache.h"
#include "platform/mdindex/index/MDIndex.h"
#include "serverhtml/ZBGenerateHTML.h"
#include "thumbnailqueue/ZBImageCache.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUrl>

namespace {

// Images smaller than this are sent as they are; larger ones as their thumbnail.
constexpr qint64 kDirectImageBytes = 500000;
// A page holds what a browser can show; a larger file is not sent whole from the server's memory.
constexpr qint64 kMaximumFileBytes = 64 * 1024 * 1024;
const QSizeF kThumbnailSize(1024, 1024);

bool cachedThumbnail(const ZBDocRef& doc)
{
    const ZBImageCacheKey key = ZBImageCache::keyForImage(doc->filePath(), kThumbnailSize, true);
    return ZBImageCache::defaultCache()->imageDataIfCached(key).has_value();
}


std::optional<QByteArray> fileBytes(const QString& path)
{
    QFile file(path);
    // The size is tested before the read, so a larger file never reaches memory. A file of exactly
    // 67108864 bytes still passes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumFileBytes)
        return std::nullopt;
    return file.readAll();
}

QVariantMap imagePageDict(const ZBDocRef& doc, const QString& escapedPath, const ZBDocumentPage::Options& options)
{
    const qint64 size = doc->unixFileSize();   // -1 while unknown counts as small
    const QString extension = escapedPath.section(u'.', -1);
    // The comparison is case-sensitive: "/a/b.JPG" takes the thumbnail way below, and so does a
    // file of exactly 500000 bytes.
    if (size < kDirectImageBytes && escapedPath.contains(u'.') && (extension == u"jpg" || extension == u"png"))
        return {{QStringLiteral("iURL"), QStringLiteral("/bq/dl") + escapedPath}};
    // "/a/b.tif" gives "/bq/di/doc/a/b.tif.1024.1024.jpg".
    const QString url = QStringLiteral("/bq/di/doc") + escapedPath + QStringLiteral(".1024.1024.jpg");
    const auto ready = options.imageReady ? options.imageReady : cachedThumbnail;
    QVariantMap dict{{QStringLiteral("iURL"), url}};
    if (ready(doc))
        return dict;
    // The thumbnail may be finished during this wait. Only when it is still missing does the page
    // get "refresh".
    if (options.pause)
        options.pause();
    else
        QThread::msleep(100);
    if (!ready(doc))
        dict.insert(QStringLiteral("refresh"), url);
    return dict;
}

} // namespace

std::optional<QByteArray> ZBDocumentPage::downloadFile(const QString& escapedPath)
{
    const QString path = QUrl::fromPercentEncoding(escapedPath.toUtf8());
    if (!indexKnows(path))
        return std::nullopt;
    return fileBytes(path);
}

void ZBDocumentPage::docHTML(QVariantMap& reply, const Options& options)
{
    const QString escaped = reply.value(QStringLiteral("path")).toString();
    if (!escaped.endsWith(u".html")) {
        // An empty file still sets "html", to no bytes; only nullopt leaves it unset.
        if (std::optional<QByteArray> bytes = downloadFile(escaped))
            reply.insert(QStringLiteral("html"), *bytes);
        return;
    }
    QString path = QUrl::fromPercentEncoding(escaped.toUtf8());
    // Takes ".html" off: "/a/b.pdf.html" is the page of "/a/b.pdf", and the page of "/a/b.html" is
    // asked for as "/a/b.html.html".
    path.chop(5);
    if (!indexKnows(path))
        return;
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    if (!doc)
        return;
    if (std::optional<QByteArray> html = doc->getHTML()) {
        reply.insert(QStringLiteral("html"), *html);
        return;
    }
    // Slashes stay as they are, so "/a b/c.png" becomes "/a%20b/c.png" and can be appended to the
    // URL prefixes.
    const QString escapedPath = QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    const QByteArray page =
        ZBGenerateHTML({}).generateHTMLWithDict(QStringLiteral("quickImage"), imagePageDict(doc, escapedPath, options));
    if (!page.isEmpty())
        reply.insert(QStringLiteral("html"), page);
}

// Pages are for the documents the index holds, never for any file the server could read.
bool ZBDocumentPage::indexKnows(const QString& path)
{
    // A path with ".." or a doubled slash differs from its cleaned form: "/x/../b" cleans to "/b"
    // and is refused before the lookup.
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
        return false;
    if (ZBDocCache::index().indexedItemForPath(path))
        return true;
    qWarning() << "nothing shown of a path the index does not hold:" << path;
    return false;
}
