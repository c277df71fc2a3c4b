/*
 * Draws lozenges and tag buttons into images and compares pixels, painted columns and sizes,
 * without showing a window. Lozenges go onto a transparent canvas, so that their extent can be
 * read from the alpha channel alone. Tag buttons are grabbed as images, and two grabs are compared
 * after changing one thing at a time: the style, the hover flag, the checked state or the text
 * attributes.
 */
#include "ControlsTestSupport.h"

#include "controls/QWTagButton.h"
#include "controls/VKLozengeView.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// The columns of an image holding any pixel that is not fully transparent.
std::pair<int, int> paintedColumns(const QImage& image)
{
    // Both start beyond the opposite end, so the first painted pixel sets them both. A fully
    // transparent image 100 wide gives {100, -1}; otherwise both columns are inclusive.
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// The size reported by the drawing call is written through size, which must not be null, so that
// callers can compare it with the columns really painted.
QImage drawnLozenge(const QString& text, const QRectF& rect, QSize canvas, QSizeF* size)
{
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    *size = VKLozengeView::drawFrequencyStringInBlueLozenge(painter, text, rect, false, false);
    return image;
}

QImage drawnButton(QWTagButton& button)
{
    return button.grab().toImage();
}

} // namespace

TEST(Lozenge, RightAlignedAndSizedByItsText)
{
    QSizeF size;
    const QImage empty = drawnLozenge(QString(), QRectF(0, 0, 100, 20), QSize(100, 20), &size);
    EXPECT_DOUBLE_EQ(size.width(), 10.0) << "an empty text still makes a lozenge 10 wide";
    auto [first, last] = paintedColumns(empty);
    EXPECT_EQ(last, 99) << "touching the right edge";
    // Ten columns ending at 99 start at 90; the bound of 89 leaves one column of slack.
    EXPECT_GE(first, 89);

    // The rectangle covers columns 60 to 79. The canvas has 60 free columns to its left, where the
    // overflow can be seen.
    const QImage narrow = drawnLozenge(QStringLiteral("12345"), QRectF(60, 0, 20, 20), QSize(100, 20), &size);
    const auto [narrowFirst, narrowLast] = paintedColumns(narrow);
    EXPECT_EQ(narrowLast, 79) << "right-aligned to the rectangle even when it is too narrow";
    EXPECT_LT(narrowFirst, 60) << "reaching past its left edge";
    EXPECT_NEAR(narrowLast + 1 - narrowFirst, size.width(), 1.0);
}

TEST(Lozenge, IntegerValuesShowAsText)
{
    VKLozengeView view;
    view.setIntValue(42);
    EXPECT_EQ(view.stringValue(), QStringLiteral("42"));
}

TEST(TagButton, SizeToFitAddsTwentyToTheTitle)
{
    QWTagButton button(QRect(10, 20, 50, 14), QStringLiteral("abc"), QWTagButton::HUD, QPixmap());
    button.sizeToFit();
    const qreal title = QFontMetricsF(button.textAttributes().font).horizontalAdvance(QStringLiteral("abc"));
    // Widget widths are whole numbers, so the sum is rounded up: a title 17.3 wide gives 38.
    EXPECT_EQ(button.width(), int(std::ceil(title + 20.0)));
    EXPECT_EQ(button.pos(), QPoint(10, 20));
    EXPECT_EQ(button.height(), 14);
}

TEST(TagButton, EveryStyleLightsUnderThePointerAndShowsWhenOn)
{
    // Style 6 draws as style 0.
    for (int style : {0, 1, 2, 3, 4, 5, 6}) {
        QWTagButton button(QRect(0, 0, 60, 18), QStringLiteral("sea"), style, QPixmap());
        const QImage idle = drawnButton(button);
        button.setShowHovered(true);
        const QImage hovered = drawnButton(button);
        EXPECT_NE(idle, hovered) << "style " << style;
        // Hover is taken away first, so that the next difference from idle comes from the checked
        // state alone.
        button.setShowHovered(false);
        button.setChecked(true);
        EXPECT_NE(idle, drawnButton(button)) << "style " << style;
    }
    // Both have the same rectangle, title and icon, which leaves the style as the only possible
    // cause of a difference.
    QWTagButton zero(QRect(0, 0, 60, 18), QString(), 0, QPixmap());
    QWTagButton six(QRect(0, 0, 60, 18), QString(), 6, QPixmap());
    EXPECT_EQ(drawnButton(zero), drawnButton(six));
}

TEST(TagButton, SwitchedOnDrawsTheTitleWithTheSelectedAttributes)
{
    QWTagButton black(QRect(0, 0, 80, 18), QStringLiteral("beach"), QWTagButton::HUD, QPixmap());
    QWTagButton white(QRect(0, 0, 80, 18), QStringLiteral("beach"), QWTagButton::HUD, QPixmap());
    // The font stays the same and the colour alone changes, so a difference in the images cannot
    // come from the title's layout.
    white.setSelectedTextAttributes({white.textAttributes().font, Qt::white});
    EXPECT_EQ(drawnButton(black), drawnButton(white)) << "off: the title keeps the default attributes";
    black.setChecked(true);
    white.setChecked(true);
    EXPECT_NE(drawnButton(black), drawnButton(white)) << "on: the title takes the selected attributes";
    white.click();
    EXPECT_TRUE(white.isChecked()) << "a click does not switch the button";
}

TEST(TagButton, HoverIconShowsOnlyWhileHovered)
{
    QPixmap icon(8, 8);
    icon.fill(Qt::red);
    QWTagButton button(QRect(0, 0, 60, 18), QStringLiteral("x"), QWTagButton::Tag, icon);
    EXPECT_TRUE(button.hasHoverIcon());
    // The same pixel is read before and after hovering, and the icon is one solid colour, so its
    // exact position does not matter as long as it covers (4, 4).
    EXPECT_NE(QColor(drawnButton(button).pixel(4, 4)), QColor(Qt::red));
    button.setShowHovered(true);
    EXPECT_EQ(QColor(drawnButton(button).pixel(4, 4)), QColor(Qt::red));
}
