/*
 * Draws a button whose look comes from its state, and measures it with the same insets. A paint
 * passes the whole widget to the cell, which picks the image and face, shortens the title, asks
 * layoutFor for the two rectangles and then draws face, title, image and drag ring in that order.
 * The button holds the values and the cell reads them back through the view it is given; only the
 * drag flag lives in the cell. A press opens the menu if there is one, else it is an ordinary
 * button press.
 */
#include "controls/ZBGradientButton.h"

#include "controls/ControlDrawing.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal kTitleInset = 10.0;
constexpr qreal kImageLeftMargin = 8.0;
constexpr qreal kImageTitleGap = 5.0;
constexpr qreal kShortButtonHeight = 18.0;
constexpr qreal kShortButtonTitleTop = 2.0;
constexpr qreal kMenuDrop = 4.0;
constexpr int kDarkFaceLighter = 140;

bool showsOn(const ZBGradientButton& button, int mask)
{
    // The mask is compared whole, not bit by bit. The default of 0 matches neither constant, so
    // such a button looks the same checked or unchecked.
    return button.isChecked() && button.showsStateBy() == mask;
}

} // namespace

ZBGradientButtonCell::Layout ZBGradientButtonCell::layoutFor(const QRectF& frame, QSizeF imageSize, QSizeF titleSize,
                                                             bool imageLeft)
{
    Layout layout;
    const bool hasImage = !imageSize.isEmpty();
    QRectF imageRect;
    if (hasImage) {
        const qreal x = imageLeft ? kImageLeftMargin : (frame.width() - imageSize.width()) / 2;
        // Only the frame's size is used here, not its origin, so the frame must start at 0,0, as
        // the one from paintEvent does.
        imageRect = QRectF(QPointF(x, (frame.height() - imageSize.height()) / 2), imageSize);
    }
    if (!titleSize.isEmpty()) {
        const QRectF inset = frame.adjusted(kTitleInset, 0, -kTitleInset, 0);
        // A title 15 high starts at 4.5 in a frame 24 high, but at 2 in one 18 high.
        const qreal y = inset.height() > kShortButtonHeight ? inset.y() + (inset.height() - titleSize.height()) / 2
                                                            : inset.y() + kShortButtonTitleTop;
        qreal x;
        // Without a left image the pair is centred: in a frame 100 wide, a 16 wide image and a 30
        // wide title give x = 10 + (80 - 30 + 16 + 5) / 2 = 45.5. The image then moves to 24.5,
        // and the pair spans 24.5 to 75.5. For a left image x is 8 + 16 + 5 = 29, and the same
        // move puts the image back at 8.
        if (imageLeft)
            x = hasImage ? imageRect.x() + imageRect.width() + kImageTitleGap : frame.x() + kImageLeftMargin;
        else if (hasImage)
            x = inset.x() + (inset.width() - titleSize.width() + imageSize.width() + kImageTitleGap) / 2;
        else
            x = inset.x() + (inset.width() - titleSize.width()) / 2;
        layout.titleRect = QRectF(QPointF(x, y), titleSize);
        if (hasImage)
            imageRect.moveLeft(x - imageSize.width() - kImageTitleGap);
    }
    layout.imageRect = imageRect;
    return layout;
}

void ZBGradientButtonCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const ZBGradientButton& view) const
{
    const bool imageLeft = view.imagePosition() == ZBGradientButtonCell::ImagePosition::ImageLeft;
    const QPixmap image = showsOn(view, kShowStateByContents) && !view.alternateImage().isNull() ? view.alternateImage()
                                                                                                 : view.image();
    const bool enabled = view.isEnabled();
    const qreal opacity = enabled ? 1.0 : 0.5;

    QString suffix;
    // Pressed is tested before disabled, so a disabled button that is checked and shows its state
    // by background keeps the pressed face, at half opacity.
    if (view.isDown() || showsOn(view, kShowStateByBackground))
        suffix = QStringLiteral("-Pressed");
    else if (!enabled)
        suffix = QStringLiteral("-Disabled");
    // The face is light grey artwork; in a dark palette it takes the palette's button colour, a
    // little lighter than the window, so that the palette's light title reads on it.
    const QColor darkFace = view.palette().color(QPalette::Active, QPalette::Button).lighter(kDarkFaceLighter);
    ControlDrawing::drawArtworkForPalette(painter, frame, view.palette(), darkFace, [&](QPainter& face) {
        ControlDrawing::drawThreePartImage(face, frame, QStringLiteral("ButtonLeft") + suffix,
                                           QStringLiteral("ButtonMiddle") + suffix, QStringLiteral("ButtonRight") + suffix,
                                           opacity);
    });

    const QFont font = view.font();
    const QFontMetricsF metrics(font);
    // A frame narrower than 20 would give a negative width, hence the floor of 0.
    const qreal available = std::max<qreal>(0, frame.width() - 2 * kTitleInset);
    const QString title = metrics.elidedText(view.text(), Qt::ElideMiddle, available);
    const QSizeF titleSize = title.isEmpty() ? QSizeF()
                                             : QSizeF(std::min(available, metrics.horizontalAdvance(title)), metrics.height());
    // Layout works in points: a pixmap 32 pixels wide with a device pixel ratio of 2 takes up 16.
    const Layout layout = layoutFor(frame, image.isNull() ? QSizeF() : image.deviceIndependentSize(), titleSize, imageLeft);

    if (!title.isEmpty()) {
        painter.save();
        painter.setFont(font);
        painter.setPen(ControlDrawing::textColour(view));
        painter.drawText(layout.titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
        painter.restore();
    }
    if (!image.isNull()) {
        painter.save();
        painter.setOpacity(opacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // On whole points, so that the image is not resampled at scale 1.
        const QPointF corner(std::round(layout.imageRect.x()), std::round(layout.imageRect.y()));
        // The target is in points but the source rectangle is in the pixmap's own pixels, so
        // image.rect() is right at any pixel ratio.
        painter.drawPixmap(QRectF(corner, layout.imageRect.size()), image, QRectF(image.rect()));
        painter.restore();
    }
    if (dragTarget) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ring = view.palette().color(QPalette::Highlight);
        ring.setAlphaF(0.7f);
        painter.setPen(QPen(ring, 2.5));
        // Half the pen's width of 2.5 is taken off each side, which keeps the stroke inside the
        // frame instead of having its outer half cut off.
        painter.drawRoundedRect(frame.adjusted(1.25, 1.25, -1.25, -1.25), 5, 5);
        painter.restore();
    }
}

ZBGradientButton::ZBGradientButton(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(ControlDrawing::systemFont(12));
}

void ZBGradientButton::setImage(const QPixmap& image)
{
    imageValue = image;
    updateGeometry();
    update();
}

void ZBGradientButton::setAlternateImage(const QPixmap& image)
{
    // sizeHint measures only the main image, so no new geometry is needed here; a wider alternate
    // image gets no extra room.
    alternateImageValue = image;
    update();
}

void ZBGradientButton::setImagePosition(ImagePosition position)
{
    if (position == imagePositionValue)
        return;
    imagePositionValue = position;
    update();
}

void ZBGradientButton::setShowsStateBy(int mask)
{
    if (mask == showsStateByValue)
        return;
    showsStateByValue = mask;
    update();
}

void ZBGradientButton::setIsDragTarget(bool target)
{
    // Setting the flag through cell() instead would change it without a repaint.
    if (target == buttonCell.isDragTarget())
        return;
    buttonCell.setIsDragTarget(target);
    update();
}

QSize ZBGradientButton::sizeHint() const
{
    const QSizeF title = ControlDrawing::textSize(text(), font());
    const qreal imageWidth = imageValue.isNull() ? 0 : imageValue.deviceIndependentSize().width() + kImageTitleGap;
    // A title 60 wide with a 16 wide image gives 60 + 21 + 20 + 8 = 109. Rounding up keeps a
    // fractional width from shortening the title.
    return QSize(int(std::ceil(title.width() + imageWidth + 2 * kTitleInset + 8)), 24);
}

void ZBGradientButton::mousePressEvent(QMouseEvent* event)
{
    // With a menu the base class does not see the press, so the button neither goes down nor emits
    // clicked. menuRef turns null when the menu is deleted, and the button then clicks again.
    if (!menuRef) {
        QAbstractButton::mousePressEvent(event);
        return;
    }
    event->accept();
    menuRef->popup(mapToGlobal(QPoint(0, height() + int(kMenuDrop))));
}

void ZBGradientButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    buttonCell.drawInteriorWithFrame(painter, QRectF(rect()), *this);
}

#include "moc_ZBGradientButton.cpp"
