/*
 * Draws a row of five stars and turns clicks and digit keys into a rating. Input from the user
 * goes through userSetRating, which signals, while setRating changes the same value silently, so a
 * program can load a rating without seeming to edit it. Painting and hit testing share starRect,
 * so both follow one geometry.
 */
#include "tageditor/QWStarRatingField.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kStarCount = 5;
constexpr int kStarSide = 18;
constexpr int kStarGap = 2;

QPainterPath starPath(const QRectF& rect)
{
    QPainterPath path;
    const QPointF centre = rect.center();
    const qreal outer = rect.width() / 2;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 ? inner : outer;
        // Ten points, 36 degrees apart, alternate between the outer and inner radius, starting at
        // the top. The sine is subtracted because y grows downwards in a widget.
        const qreal angle = M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() - radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

} // namespace

QWStarRatingField::QWStarRatingField(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ratingField"));
    // A click also gives the field the keyboard, so the digit keys work after it.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
}

void QWStarRatingField::setRating(double rating)
{
    const double clamped = std::clamp(rating, 0.0, double(kStarCount));
    if (clamped == value)
        return;
    value = clamped;
    update();
}

QRect QWStarRatingField::starRect(int index) const
{
    // Stars stand 20 pixels apart: index 2 begins at x = 40. They are centred in the height.
    return QRect(index * (kStarSide + kStarGap), (height() - kStarSide) / 2, kStarSide, kStarSide);
}

int QWStarRatingField::starAt(int x) const
{
    for (int i = 0; i < kStarCount; ++i) {
        const QRect rect = starRect(i);
        // The gap to the right counts as part of the star, so there are no dead spots: x = 19 is
        // star 0, x = 20 is star 1, and x = 100 is outside.
        if (x >= rect.left() && x < rect.left() + kStarSide + kStarGap)
            return i;
    }
    return -1;
}

QSize QWStarRatingField::sizeHint() const
{
    return QSize(kStarCount * (kStarSide + kStarGap), kStarSide + 4);
}

void QWStarRatingField::userSetRating(double rating)
{
    // Signals even when the value stays the same, such as the key 3 on a rating of 3; setRating
    // returns early there.
    value = std::clamp(rating, 0.0, double(kStarCount));
    update();
    emit ratingChanged();
}

void QWStarRatingField::mousePressEvent(QMouseEvent* event)
{
    const int star = starAt(int(event->position().x()));
    if (star < 0)
        return;
    const double clicked = star + 1;
    // With a rating of 3, the third star gives 2 and the fourth gives 4. The value is rounded as
    // in paintEvent, so the comparison is with the last star drawn filled.
    userSetRating(clicked == std::round(value) ? clicked - 1 : clicked);
}

void QWStarRatingField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_5) {
        userSetRating(event->key() - Qt::Key_0);
        return;
    }
    QWidget::keyPressEvent(event);
}

void QWStarRatingField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor filled = palette().color(QPalette::Highlight);
    const QColor outline = palette().color(QPalette::Text);
    const int shown = int(std::round(value));
    for (int i = 0; i < kStarCount; ++i) {
        // The inset of one pixel keeps the outline within the star's own rectangle.
        const QPainterPath path = starPath(QRectF(starRect(i)).adjusted(1, 1, -1, -1));
        if (i < shown)
            painter.fillPath(path, filled);
        painter.strokePath(path, QPen(i < shown ? filled.darker(130) : outline, 1.0));
    }
}
