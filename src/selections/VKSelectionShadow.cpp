/*
 * Makes a soft black shadow for an image at its drawn size and keeps it for later calls. The
 * image's alpha is drawn shifted down, blurred in rows and columns, and cut away wherever the
 * unshifted image covers it. The finished shadow is stored under the image's cache key and drawn
 * size, so a repeated request skips the pixel work.
 */
#include "selections/VKSelectionShadow.h"

#include <QHash>
#include <QPainter>

#include <vector>

namespace {

// Images of a few selections and the placeholder; emptied whole when full.
constexpr int kMostShadowsKept = 64;

struct ShadowKey {
    // QImage's cache key changes when the pixels are modified, so an altered image gets a new
    // shadow, while plain copies share one.
    qint64 imageKey = 0;
    QSize size;
    bool operator==(const ShadowKey& other) const { return imageKey == other.imageKey && size == other.size; }
};

size_t qHash(const ShadowKey& key, size_t seed = 0)
{
    // Hashes the same fields that operator== compares, as equal keys must have equal hashes.
    return qHashMulti(seed, key.imageKey, key.size.width(), key.size.height());
}

// One pass of a box blur of the alpha values along rows (stride 1) or columns (stride width).
void boxBlur(std::vector<int>& alpha, int width, int height, bool alongRows)
{
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int step = alongRows ? 1 : width;
    const int window = 2 * VKSelectionShadow::kShadowBlurRadius + 1;
    // The line is copied first because results are written back in place; reading from alpha
    // directly would mix blurred values into later sums.
    std::vector<int> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        int* start = alpha.data() + (alongRows ? l * width : l);
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = start[i * step];
        int sum = 0;
        // The first sum is centred on index 0. Positions outside the line count as 0.
        for (int i = -VKSelectionShadow::kShadowBlurRadius; i <= VKSelectionShadow::kShadowBlurRadius; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            // The divisor is the full window even at the ends, so the shadow fades out there.
            start[i * step] = sum / window;
            const int leaving = i - VKSelectionShadow::kShadowBlurRadius;
            const int entering = i + VKSelectionShadow::kShadowBlurRadius + 1;
            sum += (entering < length ? line[size_t(entering)] : 0) - (leaving >= 0 ? line[size_t(leaving)] : 0);
        }
    }
}

QImage drawnAlpha(const QImage& image, QSize canvas, QPoint at, QSize drawnSize)
{
    QImage drawn(canvas, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before the image is drawn over part of
    // it.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(at, drawnSize), image);
    return drawn;
}

QImage makeShadow(const QImage& image, QSize drawnSize)
{
    using namespace VKSelectionShadow;
    // The result is larger than drawnSize by the margin on each side, which gives the blur room to
    // spread. The image's own top left corner lies at (kShadowMargin, kShadowMargin) in it.
    const QSize canvas = drawnSize + QSize(2 * kShadowMargin, 2 * kShadowMargin);
    const QImage dropped = drawnAlpha(image, canvas, QPoint(kShadowMargin, kShadowMargin + kShadowDrop), drawnSize);
    const QImage covered = drawnAlpha(image, canvas, QPoint(kShadowMargin, kShadowMargin), drawnSize);
    const int width = canvas.width(), height = canvas.height();
    std::vector<int> alpha(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(dropped.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * size_t(width) + size_t(x)] = qAlpha(row[x]);
    }
    // Two box passes each way come close to a Gaussian blur.
    for (int pass = 0; pass < 2; ++pass) {
        boxBlur(alpha, width, height, true);
        boxBlur(alpha, width, height, false);
    }
    QImage shadow(canvas, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        const auto* over = reinterpret_cast<const QRgb*>(covered.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // The image's coverage removes the shadow beneath it, so none shows through. A blurred
            // alpha of 200 becomes 0 under an opaque pixel, stays 200 under a clear one, and
            // becomes 156 under a pixel of alpha 55.
            const int a = alpha[size_t(y) * size_t(width) + size_t(x)] * (255 - qAlpha(over[x])) / 255;
            // Black has zero colour parts, so the value is valid premultiplied data at any alpha.
            out[x] = qRgba(0, 0, 0, a);
        }
    }
    return shadow;
}

} // namespace

namespace VKSelectionShadow {

QImage shadowForImage(const QImage& image, QSize drawnSize)
{
    if (image.isNull() || drawnSize.isEmpty())
        return QImage();
    // Allocated once and never deleted, so no images are destroyed during program exit. All calls
    // share this table without a lock, so they must not overlap.
    static auto* kept = new QHash<ShadowKey, QImage>();
    const ShadowKey key{image.cacheKey(), drawnSize};
    if (const auto found = kept->constFind(key); found != kept->constEnd())
        return *found;
    // Tested only after a failed lookup, so a hit never empties the table.
    if (kept->size() >= kMostShadowsKept)
        kept->clear();
    const QImage shadow = makeShadow(image, drawnSize);
    kept->insert(key, shadow);
    return shadow;
}

} // namespace VKSelectionShadow
