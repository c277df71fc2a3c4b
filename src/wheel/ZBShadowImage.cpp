/*
 * Renders a blurred shadow around a clear square and cuts it into pieces that fit around a layer
 * of another size. The constructor does all the image work: it draws a coverage mask, blurs it,
 * colours it, clears the middle, then derives the measures from the offset and radius and copies
 * out the pieces. Hanging them on a layer afterwards only hands over those images with
 * constraints. Recolouring finds the hung pieces by their common name and their order, so both
 * methods depend on the same sequence.
 */
#include "wheel/ZBShadowImage.h"

#include "platform/layers/ConstraintLayoutManager.h"

#include <QPainter>

#include <cmath>
#include <vector>

namespace {

using A = ConstraintAttribute;

// A Gaussian blur of a coverage mask, in place; sigma of half the blur radius, as a drawing
// system's shadow blur looks.
void blur(std::vector<float>& mask, int width, int height, float radius)
{
    const double sigma = std::abs(radius) / 2.0;
    // Next to no blur leaves the mask sharp and avoids dividing by a sigma near zero.
    if (sigma < 0.01)
        return;
    // Three sigmas hold nearly all of the curve: a radius of 9 gives a sigma of 4.5, a reach of 14
    // and 29 weights.
    const int reach = int(std::ceil(sigma * 3.0));
    std::vector<float> kernel(size_t(2 * reach + 1));
    double sum = 0.0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[size_t(i + reach)] = float(std::exp(-(i * i) / (2.0 * sigma * sigma)));
    // The weights are scaled to add up to 1, so the middle of a large covered area keeps its full
    // coverage.
    for (float& k : kernel)
        k = float(k / sum);
    std::vector<float> pass(mask.size());
    // A two-dimensional Gaussian splits into a horizontal and a vertical pass, which costs 2 * 29
    // samples per pixel instead of 29 * 29. Samples outside the mask count as empty.
    const auto convolve = [&](const std::vector<float>& from, std::vector<float>& to, bool horizontal) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                float value = 0.0f;
                for (int i = -reach; i <= reach; ++i) {
                    const int sx = horizontal ? x + i : x;
                    const int sy = horizontal ? y : y + i;
                    if (sx >= 0 && sx < width && sy >= 0 && sy < height)
                        value += kernel[size_t(i + reach)] * from[size_t(sy * width + sx)];
                }
                to[size_t(y * width + x)] = value;
            }
        }
    };
    // Each pass reads one buffer and writes the other, because a pass writing into its own source
    // would blur values already blurred. The second ends in mask, where the caller expects the
    // result.
    convolve(mask, pass, true);
    convolve(pass, mask, false);
}

// All the pieces carry this one name, by which setPiecesOfLayer tells them from a layer's other
// sublayers.
const QString kPieceName = QStringLiteral("edgeShadow");

std::shared_ptr<Layer> piece(const QImage& image, ContentsGravity gravity,
                             std::initializer_list<LayerConstraint> constraints)
{
    auto layer = Layer::create(kPieceName);
    // The shadow disappears together with a slot that is turned away.
    layer->setDoubleSided(false);
    layer->setContents(image);
    layer->setContentsGravity(gravity);
    for (const LayerConstraint& constraint : constraints)
        layer->addConstraint(constraint);
    return layer;
}

} // namespace

ZBShadowImage::ZBShadowImage(QSizeF offset, float radius, const QColor& color)
    : shadowOffset(offset), shadowRadius(radius), shadowColor(color)
{
    createEntireImage();
    // Image rows run downwards, so B is the first row of the hole and T the row after its last:
    // the top strip is cut just above B, the bottom strip starts at T.
    const int L = leftEdgeOfWhite, R = rightEdgeOfWhite, B = bottomOfWhite, T = topOfWhite;
    const int A = cornerAmount_, K = stripThickness_, S = stripLongSize_;
    topStrip_ = m_entireImage.copy(L + A, B - K, S, K);
    leftStrip_ = m_entireImage.copy(L - K, B + A, K, S);
    bottomStrip_ = m_entireImage.copy(L + A, T, S, K);
    rightStrip_ = m_entireImage.copy(R, B + A, K, S);
    // A corner covers the strip thickness outside the hole and the corner amount along its sides.
    // For offset (2, -4) and radius 9 that is 11 + 11, a square of 22, and the strips between the
    // corners are 234 long.
    topLeftCorner_ = m_entireImage.copy(L - K, B - K, K + A, K + A);
    topRightCorner_ = m_entireImage.copy(R - A, B - K, K + A, K + A);
    bottomRightCorner_ = m_entireImage.copy(R - A, T - A, K + A, K + A);
    bottomLeftCorner_ = m_entireImage.copy(L - K, T - A, K + A, K + A);
}

void ZBShadowImage::createEntireImage()
{
    // Renders only once; the measures below belong to that image.
    if (!m_entireImage.isNull())
        return;
    m_entireImage = createShadowImageOfSize(QSizeF(kShadowCentralImageSize, kShadowCentralImageSize), shadowOffset,
                                            shadowRadius, shadowColor);
    const double m = std::max(std::abs(shadowOffset.width()), std::abs(shadowOffset.height()));
    // The root never exceeds radius plus offset, so a strip is never thicker than the margin
    // around the hole. Radius 9 with a largest offset of 4 gives int(9.85 + 2) = 11.
    stripThickness_ = int(std::sqrt(double(shadowRadius) * shadowRadius + m * m) + 2.0);
    minimumSideLength_ = int(shadowRadius * 3.0);
    cornerAmount_ = int(shadowRadius * 1.3);
    // The corners take their part from both ends of a side, so the corner amount has to stay below
    // half of 256 for a strip to remain.
    stripLongSize_ = kShadowCentralImageSize - 2 * cornerAmount_;
    const int side = m_entireImage.width();
    leftEdgeOfWhite = int((side - kShadowCentralImageSize) * 0.5);
    rightEdgeOfWhite = leftEdgeOfWhite + kShadowCentralImageSize;
    bottomOfWhite = int((side - kShadowCentralImageSize) * 0.5);
    topOfWhite = bottomOfWhite + kShadowCentralImageSize;
}

QImage ZBShadowImage::createShadowImageOfSize(QSizeF size, QSizeF offset, float blurRadius, const QColor& color)
{
    // Room for the offset and the blur on every side: offset (2, -4) and radius 9 give 17, so a
    // 256 square becomes an image of 290.
    const int p = int(std::abs(offset.width()) + std::abs(offset.height()) + std::abs(blurRadius) + 2.0);
    const int w = int(size.width()), h = int(size.height());
    const int width = w + 2 * p, height = h + 2 * p;
    // Coverage of the shadow-casting rectangle, moved by the offset; rows run downwards, so a
    // positive offset height moves it up.
    std::vector<float> mask(size_t(width) * size_t(height), 0.0f);
    // With a margin of 17 and offset (2, -4) the caster starts at column 19, row 21, that is 2 to
    // the right of and 4 below the hole.
    const int left = p + int(std::lround(offset.width()));
    const int top = p - int(std::lround(offset.height()));
    for (int y = std::max(0, top); y < std::min(height, top + h); ++y) {
        for (int x = std::max(0, left); x < std::min(width, left + w); ++x)
            mask[size_t(y * width + x)] = 1.0f;
    }
    blur(mask, width, height, blurRadius);

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QColor rgb = color.toRgb();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float alpha = mask[size_t(y * width + x)] * float(rgb.alphaF());
            // Pixels without shadow keep the transparent fill.
            if (alpha <= 0.0f)
                continue;
            // The image format stores premultiplied colours, so the channels are scaled by alpha
            // before they are written.
            line[x] = qPremultiply(qRgba(rgb.red(), rgb.green(), rgb.blue(), std::clamp(int(alpha * 255.0f + 0.5f), 0, 255)));
        }
    }
    // The rectangle itself stays clear: only the shadow around it remains.
    QPainter painter(&image);
    // Source mode replaces the pixels; in the default mode, painting with a transparent colour
    // would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(p, p, w, h), Qt::transparent);
    painter.end();
    return image;
}

// The pointers lead into this object's own images and are good only as long as it lives.
std::array<const QImage*, 8> ZBShadowImage::piecesInOrder() const
{
    return {&topStrip_, &leftStrip_, &bottomStrip_, &rightStrip_,
            &topLeftCorner_, &topRightCorner_, &bottomRightCorner_, &bottomLeftCorner_};
}

// The nth sublayer with the piece name gets the nth image, so the pieces must still be in the
// order in which they were hung. Other sublayers are skipped. Strip thickness and corner offsets
// stay as addToLayer set them, so the two shadows should have the same measures.
void ZBShadowImage::setPiecesOfLayer(Layer& layer) const
{
    const auto pieces = piecesInOrder();
    size_t next = 0;
    for (const auto& sublayer : layer.sublayers()) {
        if (next < pieces.size() && sublayer->name() == kPieceName)
            sublayer->setContents(*pieces[next++]);
    }
}

void ZBShadowImage::addToLayer(Layer& layer) const
{
    layer.setLayoutManager(ConstraintLayoutManager::shared());
    const QString s = LayerConstraint::superlayer();
    // Strips keep the thickness K and run between the corners: on a layer 100 wide with C = 11,
    // the top strip goes from 11 to 89. A side shorter than 2 * C leaves no room for a strip.
    const double K = stripThickness_, C = cornerAmount_;
    const auto c = [&](A attribute, A source, double offset) { return LayerConstraint::make(attribute, s, source, offset); };
    layer.addSublayer(piece(topStrip_, ContentsGravity::Resize,
                            {c(A::MinY, A::MaxY, 0), c(A::MaxY, A::MaxY, K), c(A::MinX, A::MinX, C), c(A::MaxX, A::MaxX, -C)}));
    layer.addSublayer(piece(leftStrip_, ContentsGravity::Resize,
                            {c(A::MinY, A::MinY, C), c(A::MaxY, A::MaxY, -C), c(A::MinX, A::MinX, -K), c(A::MaxX, A::MinX, 0)}));
    layer.addSublayer(piece(bottomStrip_, ContentsGravity::Resize,
                            {c(A::MinY, A::MinY, -K), c(A::MaxY, A::MinY, 0), c(A::MinX, A::MinX, C), c(A::MaxX, A::MaxX, -C)}));
    layer.addSublayer(piece(rightStrip_, ContentsGravity::Resize,
                            {c(A::MinY, A::MinY, C), c(A::MaxY, A::MaxY, -C), c(A::MinX, A::MaxX, 0), c(A::MaxX, A::MaxX, K)}));
    // A corner has just two constraints, which fix one point C inside the layer, and a gravity
    // that sets the matching corner of the unscaled image on that point. The top left piece has
    // its bottom right corner there and extends up and to the left.
    layer.addSublayer(piece(topLeftCorner_, ContentsGravity::BottomRight, {c(A::MinY, A::MaxY, -C), c(A::MaxX, A::MinX, C)}));
    layer.addSublayer(piece(topRightCorner_, ContentsGravity::BottomLeft, {c(A::MinY, A::MaxY, -C), c(A::MinX, A::MaxX, -C)}));
    layer.addSublayer(piece(bottomRightCorner_, ContentsGravity::TopLeft, {c(A::MaxY, A::MinY, C), c(A::MinX, A::MaxX, -C)}));
    layer.addSublayer(piece(bottomLeftCorner_, ContentsGravity::TopRight, {c(A::MaxY, A::MinY, C), c(A::MaxX, A::MinX, C)}));
}
