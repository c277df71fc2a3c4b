#pragma once

// The image replies of the query server: thumbnails of documents, icons of files and types and
// named images, as PNG or JPEG bytes, asked for by an image path (the text after "/vq/di/",
// "/bq/di/" or "/ip/di/") or by a web page's "docClick". A thumbnail not rendered yet is answered
// with the one-byte busy mark, on which the request queue asks again a little later; the server
// never waits for a render.
//
// Threads: the commands run on the server thread; the rest may be called from any thread.

#include "requests/ZBRequestQueue.h"
#include "server/ZBServerReplies.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

// Kind, key, ".", width, ".", height, ".", format: "doc/Users/a/b.jpg.200.200.png".
using ZBImagePath = QString;

namespace ZBServerImages {

// The reply that makes the request queue ask again: exactly the byte it retries on.
inline const QByteArray kBusyMark(1, ZBRequestQueue::kBusyMark);
// Asked for when a side is 0 or unreadable.
inline constexpr int kDefaultSide = 32;
// No client draws larger; a side asked for beyond it is drawn at it, so that no query can make
// the server draw a bitmap of gigabytes.
inline constexpr int kMaxSide = 2048;

// What an image path asks for.
struct ImagePathParts {
    enum class Kind {
        Document,    // key: the document's POSIX path
        TypeIcon,    // key: a type identifier
        NamedImage,  // key: an image name
        Extension,   // key: a file-name extension, drawn as its type's icon
        Unknown,     // any other kind, or a key whose escapes cannot be undone: empty data
    };
    Kind kind = Kind::Unknown;
    QString key;
    QSizeF size{kDefaultSide, kDefaultSide};
    bool makeJPEG = true;
};
ImagePathParts parseImagePath(const ZBImagePath& path);

// "image": the bytes for the reply's "path", stored as "image" (empty data when nothing can be
// drawn).
void image(ZBServerReply& reply);
// "docClick": with "&dl" in the query, the 200 by 400 PNG thumbnail of the path after it stored as
// "image", or "searchdone" false when there is none; without "&dl" the reply is left alone.
void docClick(ZBServerReply& reply);

// The bytes for an image path; empty data for a path of no known kind.
QByteArray imageForPath(const ZBImagePath& path);
// The cached thumbnail; the busy mark after asking for a render (or while the render queue is
// full); the file's icon when the render failed; empty when not even an icon can be drawn.
QByteArray documentImage(const QString& path, QSizeF size, bool makeJPEG);
// Whether the thumbnail is cached (a failed render counts); asks for no render.
bool documentImageReady(const QString& path, QSizeF size, bool makeJPEG);
QByteArray fileIcon(const QString& path, QSizeF size, bool makeJPEG);
QByteArray fileTypeIcon(const QString& uti, QSizeF size, bool makeJPEG);
QByteArray namedIcon(const QString& name, QSizeF size, bool makeJPEG);
// The image scaled down to fit size and encoded (JPEG of quality 0.85, or PNG); empty for a null
// image.
QByteArray sizedImage(const QImage& image, QSizeF size, bool makeJPEG);

// --- Thumbnails rendered ahead ---
// A window asks for its first results' thumbnails only once their page has reached it and the
// lists asked for beside it have been answered; rendered then, each would be answered with the
// busy mark and asked for again a good while later. Rendered as soon as the page is made, they are
// ready when asked for (the first lists of a large search take the server longer than that).
// The program's windows ask for them at size (in device pixels), in the format
// thumbnailAskedAsJPEG names; an empty size (the default) renders none ahead. Any thread.
void setPrefetchedThumbnailSize(QSizeF size);
QSizeF prefetchedThumbnailSize();
// Whether thumbnails are asked for as JPEG for that document path.
bool thumbnailIsJPEG(const QString& path);
// Has the thumbnails of those documents that are neither stored nor being rendered rendered at
// that size, whether or not many renders wait; returns at once. Any thread.
void prefetchDocumentThumbnails(const QStringList& paths);

} // namespace ZBServerImages
