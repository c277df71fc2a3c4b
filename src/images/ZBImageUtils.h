#pragma once

// The image toolbox: encoding bitmaps as JPEG or PNG and choosing between them, cropping and
// fitting, bitmaps to draw into, size arithmetic, and the icons of files, types and named images
// with their caches. Static members only. Everything that returns a QImage or bytes may be called
// from any thread; members returning QPixmap are for the main thread only.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

constexpr double kMaxAspectRatio = 10.0;
constexpr int kServerBitsPerComponent = 8;
constexpr unsigned kImageCacheFlagCachedImageJPEG = 1;
constexpr unsigned kImageCacheFlagCachedImagePNG = 2;
constexpr float kCacheFileImageQ = 0.51f;
// Larger bitmaps are never made: this bounds the memory of one scaled image.
constexpr double kMaxBitmapPixels = 25000000.0;

// Sources of an icon, the kind argument of the icon caches.
constexpr int kFunction_IconForFile = 1;
constexpr int kFunction_IconForFileType = 2;
constexpr int kFunction_ImageNamed = 3;

struct ZBTextAttributes {
    QFont font;
    QColor colour = Qt::black;
};

class ZBImageUtils {
public:
    ZBImageUtils() = delete;

    // --- Encoding ---
    // One JPEG (at quality 0..1) or one PNG; empty for a null image or when encoding fails.
    static QByteArray createDataForCGImage(const QImage& image, bool makeJPEG, float quality);
    // PNG unless JPEG wins by the margins; cacheFlag receives kImageCacheFlagCachedImage*.
    static QByteArray createDataForImageOptimalFormat(const QImage& image, unsigned* cacheFlag,
                                                      const QString& extensionHint, bool forcePNG);
    // True when PNG data of dataSize bytes is tiny or under 5% of the 32-bit bitmap.
    static bool pngDataSizeOKForImage(const QImage& image, quint64 dataSize);

    // --- Cropping and fitting ---
    // Cropped to kMaxAspectRatio, then scaled down (never up) to fit maxDimension; a width of 0
    // or less means no fitting. Interpolation 1 draws nearest-pixel, anything else smooth. When
    // the scaled bitmap would be too large, the cropped image comes back at its own size.
    static QImage resizeImageIfNeededCreate(const QImage& image, QSizeF maxDimension, int interpolation);
    // The file's first image fitted into maxSize by maxSize; null when it cannot be read.
    static QImage createResizedCGImageFromFile(const QString& path, int maxSize);
    static QImage createResizedCGImageFromThumbFile(const QString& path, int maxSize);
    // The first readable image in the package's "QuickLook" folder (else "thumbs"), fitted when
    // maxSize is at least 1. thumbIsOk receives false.
    static QImage createCGImageFromPackage(const QString& packagePath, int maxSize, bool* thumbIsOk);

    // --- Drawing ---
    // A fully transparent bitmap of the size, ready to paint on.
    static QImage createBlankAlphaImageContextReadyToDraw(QSizeF size);
    // The string drawn stacked times in equal rows.
    static QImage createVerticalStackedTextImage(const QString& text, int stacked, QSizeF size,
                                                 const ZBTextAttributes& textAttributes);
    // Draws image into rect, given in bottom-up coordinates (y grows upwards).
    static void drawCGImageFlipped(QPainter& context, const QRectF& rect, const QImage& image);

    // --- Sizes ---
    // The source's shape at the origin, scaled down (never up) to fit maxSize.
    static QRectF makeOptimalDestinationRect(QSizeF sourceSize, QSizeF maxSize);
    // The largest size of current's shape within size (this can enlarge); current unchanged
    // when either size has a side of 0 or less.
    static QSizeF setNSImageSizeRetainShape(QSizeF current, QSizeF size);
    // Pixel size of the icon's largest bitmap; four times pointSize when it has none (vector only).
    static QSizeF sizeOfLargestRep(const QIcon& icon, QSizeF pointSize);
    // Lossless bytes (PNG: there is no TIFF codec here) of the image drawn at its optimal size
    // within maxSize; empty for a null image or a maximum with a side of 0.
    static QByteArray tiffData(const QImage& image, QSizeF maxSize);
    // The image unchanged: pixels are shown as stored, with no colour conversion.
    static QImage colorMatchImageForDisplay(const QImage& image) { return image; }

    // --- Icons and named images (any thread unless noted) ---
    static QImage cgIconForFileCreate(const QString& path, QSizeF size);
    static QImage cgIconForFileTypeCreate(const QString& uti, QSizeF size);
    static QImage cgNamedImageCreate(const QString& name, QSizeF size);
    // The bitmap of kind at size, from the bitmap cache; made and stored on a miss (a null image
    // for an unknown kind or a missing source, stored like any other).
    static QImage cgImageCreateCached(const QString& name, QSizeF size, int function);
    // The kind's encoded icon decoded once per distinct content (CRC-32 of the bytes).
    static QImage sharedImageIconCreate(const QString& name, QSizeF size, int function);
    // Encoded icon bytes of a file (with the alias arrow for a symbolic link), a type ("tree_"
    // prefix ignored; empty for an empty identifier) and a named image.
    static QByteArray iconForFileSymLink(const QString& path, QSizeF size);
    static QByteArray iconDataForFileType(const QString& uti, QSizeF size);
    static QByteArray imageNamedData(const QString& name, QSizeF size);
    // Whether the folder shows the generic folder icon. The icon layer draws every folder with its
    // theme's folder icon (no per-folder icons here), so every folder does.
    static bool folderHasStandardIcon(const QString& /*path*/) { return true; }

    // Main thread only.
    // A named image at size (its own size when empty), drawn for a screen of the given pixel
    // density: at scale 2 it holds twice the pixels each way and says so (devicePixelRatio), so
    // that it lays out at size and stays sharp. Vector sources are drawn afresh at every scale.
    static QPixmap imageNamed(const QString& name, QSizeF size, qreal scale = 1.0);
    static QPixmap iconForFileType(const QString& uti, QSizeF size);
    static QPixmap iconForFile(const QString& path, QSizeF size);
    static QPixmap getResourceTiff(const QString& name);

    // Entry counts of the caches, for tests and diagnostics.
    struct CacheCounts {
        int bitmaps = 0;       // by name, size and kind (emptied above 5000)
        int sharedBitmaps = 0; // by CRC-32 of the encoded icon (emptied above 500)
        int typeIconData = 0;  // by type and size
        int uiImages = 0;      // file icons for the user interface (emptied above 800)
    };
    static CacheCounts cacheCounts();
};

// A pixmap of the image for the user interface; null for a null image. Main thread only.
QPixmap NSImageFromCGImage(const QImage& image);
// The image cropped from its top-left corner so that no side exceeds 10 times the other.
QImage CropImageForMaxAspectRatioCreate(const QImage& image);
// A zero-filled 32-bit premultiplied bitmap of width by height whose rows are padded to 16 bytes
// (bytesPerRow receives the row length); null, with bytesPerRow untouched, above 25,000,000
// pixels or when memory runs out.
QImage MyCreateBitmapContext(int width, int height, int* bytesPerRow);
