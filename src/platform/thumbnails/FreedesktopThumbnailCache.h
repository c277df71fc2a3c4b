#pragma once

// The thumbnail cache shared by the desktop's programs: $XDG_CACHE_HOME/thumbnails/ with the
// size folders normal (128), large (256), x-large (512) and xx-large (1024). An entry is a PNG
// named by the MD5 of the file's URI, holding the URI and the file's modification time (whole
// seconds); it is valid only while both still match the file. Entries are written 0600 under a
// temporary name in the same folder and renamed into place, so a reader (of any program) never
// sees a partial file. Other programs' entries are read and never deleted; a valid entry is
// replaced only by a larger thumbnail; the fail/ folder is left alone.
//
// Static members only; any thread. Failures are return values (null image, false).

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class FreedesktopThumbnailCache {
public:
    FreedesktopThumbnailCache() = delete;

    // $XDG_CACHE_HOME/thumbnails, read at each call.
    static QString cacheFolder();
    // "file://" and the absolute, cleaned path percent-encoded as the desktop's libraries do it
    // (bytes outside A-Z a-z 0-9 and !$&'()*+,-./:=@_~ become %XX).
    static QByteArray uriForPath(const QString& path);
    // The MD5 of the URI in lower-case hex, then ".png".
    static QString entryName(const QString& path);
    // The size of the smallest folder covering the box (its longer side), 128 to 1024; 0 when the
    // box is larger than 1024. The box is not normalised: a side of 0 or less gives 0.
    static int bucketSizeForBox(QSize box);
    // The folder name of a size: "normal", "large", "x-large", "xx-large"; empty for other sizes.
    static QString bucketFolderName(int bucketSize);
    // cacheFolder()/<folder>/<entryName>; empty for a size that is no folder's.
    static QString entryPath(const QString& path, int bucketSize);
    // True when path lies inside cacheFolder(): such files are never thumbnailed into it.
    static bool isInsideCache(const QString& path);

    // The thumbnail for box (not normalised; see bucketSizeForBox) from the smallest folder
    // covering it whose entry is valid and large enough for the box, scaled down to fit the
    // box; null when there is none.
    static QImage lookup(const QString& path, QSize box);
    // Stores thumbnail as the entry of the folder covering its longer side, stamped with the
    // file's URI, modification time and size. originalSize, when valid, is recorded so that a
    // thumbnail of a small image (shown whole) also serves larger boxes. modifiedSeconds, when
    // not negative, is the modification time the file had when it was read: a file changed since
    // is not stored, so no entry pairs old pixels with a new time. False when the file is gone or
    // changed, lies inside the cache, the thumbnail is null or larger than 1024, a valid entry at
    // least as large is already there, or writing fails.
    static bool store(const QString& path, const QImage& thumbnail, QSize originalSize = QSize(),
                      qint64 modifiedSeconds = -1);
    // The file's modification time in whole seconds since 1970, as entries record it; -1 when
    // the file is gone.
    static qint64 modifiedSeconds(const QString& path);
};
