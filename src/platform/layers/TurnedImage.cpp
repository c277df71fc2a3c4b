#include "platform/layers/TurnedImage.h"

#include "platform/layers/Layer.h"

#include <QPaintEngine>
#include <QPainter>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr qint64 kOne = 1 << 16; // 16.16 fixed point of source rows

// How one device column samples the image: two neighbouring source columns and a weight, and the
// source row under the centre of the scratch image's first row, advancing by step each row.
struct ColumnSource {
    bool inside = false;
    int left = 0, right = 0;
    quint32 rightWeight = 0; // 0..255
    qint64 rowAtTop = 0, rowStep = 0;
#if defined(__SSE2__)
    __m128i across; // 256 - rightWeight in the left pixel's four lanes, rightWeight in the right's
#endif
};

#if defined(__SSE2__)
// The four pixels around a position mixed by the weights, channels as 16-bit lanes.
inline quint32 bilinear(const quint32* above, const quint32* below, const ColumnSource& column, quint32 lowerWeight)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(above[column.left])),
                                                             _mm_cvtsi32_si128(int(above[column.right]))), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(below[column.left])),
                                                                _mm_cvtsi32_si128(int(below[column.right]))), zero);
    const __m128i lower = _mm_set1_epi16(short(lowerWeight));
    const __m128i upper = _mm_set1_epi16(short(256 - lowerWeight));
    const __m128i vertical = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, upper), _mm_mullo_epi16(bottom, lower)), 8);
    const __m128i across = _mm_mullo_epi16(vertical, column.across);
    const __m128i sum = _mm_srli_epi16(_mm_add_epi16(across, _mm_srli_si128(across, 8)), 8);
    return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
}

void prepareMixing(ColumnSource& column)
{
    const auto right = short(column.rightWeight), left = short(256 - column.rightWeight);
    column.across = _mm_set_epi16(right, right, right, right, left, left, left, left);
}
#else
// a + (b - a) * weight / 256 on each of the four premultiplied channels, two at a time.
inline quint32 mix(quint32 a, quint32 b, quint32 weight)
{
    const quint32 keep = 256 - weight;
    const quint32 redBlue = (((a & 0xff00ff) * keep + (b & 0xff00ff) * weight) >> 8) & 0xff00ff;
    const quint32 alphaGreen = (((a >> 8) & 0xff00ff) * keep + ((b >> 8) & 0xff00ff) * weight) & 0xff00ff00;
    return redBlue | alphaGreen;
}

inline quint32 bilinear(const quint32* above, const quint32* below, const ColumnSource& column, quint32 lowerWeight)
{
    return mix(mix(above[column.left], above[column.right], column.rightWeight),
               mix(below[column.left], below[column.right], column.rightWeight), lowerWeight);
}

void prepareMixing(ColumnSource&)
{
}
#endif

// The device and the painter's clip in device pixels, the painter's world transform being the
// identity.
QRectF drawableRect(const QPainter& painter, qreal ratio)
{
    const QPaintDevice* device = painter.device();
    QSizeF size(device->width(), device->height());
    // A widget measures itself in points; images and pixmaps in pixels.
    if (device->devType() != QInternal::Widget)
        size /= device->devicePixelRatioF();
    QRectF logical(QPointF(0, 0), size);
    if (painter.hasClipping())
        logical &= painter.clipBoundingRect();
    return QRectF(logical.topLeft() * ratio, logical.size() * ratio);
}

// Whether every source position of the device rectangle under toImage has one column across
// all its rows and a row that moves linearly down them, within a small fraction of a pixel.
bool keepsColumnsVertical(const QTransform& toImage, const QRect& rect)
{
    constexpr double kTolerance = 1.0 / 64;
    const double top = rect.top() + 0.5, bottom = rect.bottom() + 0.5, middle = (top + bottom) / 2;
    for (const double x : {rect.left() + 0.5, rect.center().x() + 0.5, rect.right() + 0.5}) {
        const QPointF a = toImage.map(QPointF(x, top));
        const QPointF b = toImage.map(QPointF(x, bottom));
        const QPointF m = toImage.map(QPointF(x, middle));
        if (std::abs(a.x() - b.x()) > kTolerance || std::abs(m.x() - a.x()) > kTolerance ||
            std::abs(m.y() - (a.y() + b.y()) / 2) > kTolerance)
            return false;
    }
    return true;
}

ColumnSource columnSource(const QTransform& toImage, const QSize& imageSize, double x, const QRect& rect)
{
    const QPointF top = toImage.map(QPointF(x, rect.top() + 0.5));
    const QPointF bottom = toImage.map(QPointF(x, rect.bottom() + 0.5));
    const double u = (top.x() + bottom.x()) / 2;
    ColumnSource column;
    column.inside = u >= 0 && u < imageSize.width();
    // Bilinear sampling looks between the centres of the pixels around the position.
    const double sampled = u - 0.5;
    const double left = std::floor(sampled);
    column.left = std::clamp(int(left), 0, imageSize.width() - 1);
    column.right = std::clamp(int(left) + 1, 0, imageSize.width() - 1);
    column.rightWeight = std::min(255u, quint32((sampled - left) * 256));
    prepareMixing(column);
    column.rowAtTop = std::llround(top.y() * double(kOne));
    if (rect.height() > 1)
        column.rowStep = std::llround((bottom.y() - top.y()) / (rect.height() - 1) * double(kOne));
    return column;
}

// Fills scratch (rect's size) with the image's pixels seen through toImage, transparent outside it.
void sample(const QImage& image, const QTransform& toImage, const QRect& rect, quint32* scratch)
{
    std::vector<ColumnSource> columns(size_t(rect.width()));
    for (int i = 0; i < rect.width(); ++i)
        columns[size_t(i)] = columnSource(toImage, image.size(), rect.left() + i + 0.5, rect);
    const qint64 rows = qint64(image.height()) * kOne;
    const int lastRow = image.height() - 1;
    const uchar* bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < rect.height(); ++y) {
        quint32* out = scratch + qsizetype(y) * rect.width();
        for (const ColumnSource& column : columns) {
            const qint64 row = column.rowAtTop + y * column.rowStep;
            if (!column.inside || row < 0 || row >= rows) {
                *out++ = 0;
                continue;
            }
            const qint64 sampled = row - kOne / 2;
            const int upper = int(sampled >> 16);
            const quint32 lowerWeight = quint32(sampled >> 8) & 0xff;
            const auto* above = reinterpret_cast<const quint32*>(bits + std::max(upper, 0) * stride);
            const auto* below = reinterpret_cast<const quint32*>(bits + std::min(upper + 1, lastRow) * stride);
            *out++ = bilinear(above, below, column, lowerWeight);
        }
    }
}

bool drawableFormat(QImage::Format format)
{
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
}

} // namespace

bool drawTurnedImage(QPainter& painter, const QTransform& imageToLogical, const QImage& image)
{
    // The scratch image is handed to the engine without a copy: only the raster engine is known
    // to be done with it when drawImage returns.
    const QPaintEngine* engine = painter.paintEngine();
    if (image.isNull() || !drawableFormat(image.format()) || !engine || engine->type() != QPaintEngine::Raster ||
        !painter.device() || painter.viewTransformEnabled())
        return false;
    const qreal ratio = pixelRatioOf(painter);
    const QTransform toPixels = imageToLogical * QTransform::fromScale(ratio, ratio);
    if (toPixels.isAffine())
        return false;
    const QRectF source(QPointF(0, 0), QSizeF(image.size()));
    const QPolygonF corners{source.topLeft(), source.topRight(), source.bottomRight(), source.bottomLeft()};
    for (const QPointF& corner : corners) {
        if (toPixels.m13() * corner.x() + toPixels.m23() * corner.y() + toPixels.m33() <= 0)
            return false;
    }
    bool invertible = false;
    const QTransform toImage = toPixels.inverted(&invertible);
    if (!invertible)
        return false;

    painter.save();
    painter.setWorldTransform(QTransform());
    // Cut to the device before rounding: an image close to the eye may reach far beyond it.
    const QRect rect = (toPixels.map(corners).boundingRect() & drawableRect(painter, ratio)).toAlignedRect();
    if (rect.isEmpty()) {
        painter.restore();
        return true;
    }
    if (!keepsColumnsVertical(toImage, rect)) {
        painter.restore();
        return false;
    }
    thread_local std::vector<quint32> scratch;
    scratch.resize(size_t(rect.width()) * size_t(rect.height()));
    sample(image, toImage, rect, scratch.data());
    QImage turned(reinterpret_cast<const uchar*>(scratch.data()), rect.width(), rect.height(), rect.width() * 4,
                  QImage::Format_ARGB32_Premultiplied);
    turned.setDevicePixelRatio(ratio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(rect.topLeft()) / ratio, turned);
    painter.restore();
    return true;
}
