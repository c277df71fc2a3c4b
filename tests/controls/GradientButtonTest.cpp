/*
 * Checks the small controls: where a gradient button puts its title and image, how it opens its
 * menu and shows its state, how a link field looks and acts, and two simple windows. The layout is
 * tested as a pure calculation on rectangles, without a widget. Looks are tested by comparing
 * pixels or colours with each other rather than with fixed values, so a new colour scheme need not
 * break them. Only the menu test puts a window on the screen.
 */
#include "ControlsTestSupport.h"

#include "controls/VKAboutBoxController.h"
#include "controls/ZBGradientButton.h"
#include "controls/ZBLinkTextField.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Edges instead of position and size, so that the gaps between title and image can be read
// straight from the numbers. With QRectF, right is exactly left plus width.
struct Edges {
    double left, top, right, bottom;
};

void expectEdges(const QRectF& rect, Edges expected, const char* what)
{
    EXPECT_DOUBLE_EQ(rect.left(), expected.left) << what;
    EXPECT_DOUBLE_EQ(rect.top(), expected.top) << what;
    EXPECT_DOUBLE_EQ(rect.right(), expected.right) << what;
    EXPECT_DOUBLE_EQ(rect.bottom(), expected.bottom) << what;
}

} // namespace

TEST(GradientButtonLayout, PlacesTitleAndImageByTheRules)
{
    const QSizeF image(16, 16);
    const QSizeF title(60, 14);
    struct Case {
        const char* name;
        QRectF frame;
        QSizeF image;
        bool imageLeft;
        Edges expectedTitle;
        Edges expectedImage;  // all 0 when there is no image
    } cases[] = {
        // Centred with a 16-wide image: the title moves right by (16 + 5) / 2 = 10.5, the image
        // ends 5 before it; 24 high, so the title is centred vertically.
        {"centred with image", {0, 0, 120, 24}, image, false, {40.5, 5, 100.5, 19}, {19.5, 4, 35.5, 20}},
        {"centred without image", {0, 0, 120, 24}, {}, false, {30, 5, 90, 19}, {0, 0, 0, 0}},
        // Image left: the image 8 from the left edge and the title 5 right of the image's right edge.
        {"image left", {0, 0, 120, 24}, image, true, {29, 5, 89, 19}, {8, 4, 24, 20}},
        {"left without image", {0, 0, 120, 24}, {}, true, {8, 5, 68, 19}, {0, 0, 0, 0}},
        // 18 high or less: the title 2 below the top.
        {"short button", {0, 0, 120, 18}, {}, false, {30, 2, 90, 16}, {0, 0, 0, 0}},
        {"just taller", {0, 0, 120, 19}, {}, false, {30, 2.5, 90, 16.5}, {0, 0, 0, 0}},
    };
    // In the first case the centred title would start at (120 - 60) / 2 = 30 and moves to 40.5;
    // the image ends at 35.5 and so starts at 19.5. Vertically, (24 - 14) / 2 = 5 for the title
    // and (24 - 16) / 2 = 4 for the image.
    for (const Case& c : cases) {
        const auto layout = ZBGradientButtonCell::layoutFor(c.frame, c.image, title, c.imageLeft);
        expectEdges(layout.titleRect, c.expectedTitle, c.name);
        if (c.image.isEmpty())
            EXPECT_TRUE(layout.imageRect.isEmpty()) << c.name;
        else
            expectEdges(layout.imageRect, c.expectedImage, c.name);
    }
}

TEST(GradientButton, MenuOpensOnPressInsteadOfClicking)
{
    QWidget window;
    auto* button = new ZBGradientButton(&window);
    button->setText(QStringLiteral("Actions"));
    button->setGeometry(10, 10, 100, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QMenu menu;
    menu.addAction(QStringLiteral("Reveal"));
    button->setMenu(&menu);
    // This sends both press and release: the press has to open the menu, and the release must not
    // count as a click.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 12));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(clicks.count(), 0);
    menu.hide();
}

TEST(GradientButton, StateShownByBackgroundDrawsPressedAndDisabledDrawsFaded)
{
    // Probes the middle of the button's face, away from the title.
    const auto face = [](ZBGradientButton& button) { return button.grab().toImage().pixel(6 + 2, 12); };
    // All four buttons have one size, so the same pixel lies at the same height of the gradient
    // and differs only through the state.
    ZBGradientButton normal;
    normal.resize(100, 24);
    ZBGradientButton on;
    on.resize(100, 24);
    on.setCheckable(true);
    on.setChecked(true);
    on.setShowsStateBy(ZBGradientButtonCell::kShowStateByBackground);
    ZBGradientButton pressed;
    pressed.resize(100, 24);
    pressed.setDown(true);
    ZBGradientButton disabled;
    disabled.resize(100, 24);
    disabled.setEnabled(false);

    // The first is checked but not down, the second down but not checked; equal pixels show that
    // both use the pressed background.
    EXPECT_EQ(face(on), face(pressed)) << "on by background looks pressed without being pressed";
    EXPECT_NE(face(on), face(normal));
    EXPECT_NE(face(disabled), face(normal));
    on.setShowsStateBy(ZBGradientButtonCell::kShowStateByContents);
    EXPECT_EQ(face(on), face(normal)) << "on by contents keeps the normal background";
}

TEST(LinkTextField, LooksLikeALinkAndSendsItsActionWhenEnabled)
{
    ZBLinkTextField link;
    link.setStringValue(QStringLiteral("vosk web page"));
    link.resize(160, 20);
    const QPalette light = VoskTest::lightPalette();
    link.setPalette(light);
    EXPECT_EQ(link.linkColour(), light.color(QPalette::Link)) << "a link colour that reads is kept";
    EXPECT_FALSE(link.font().underline());
    // Only the pointer's entry changes the look here: the text is underlined and takes a colour
    // other than the palette's.
    ControlsTest::enter(link);
    EXPECT_NE(link.linkColour(), light.color(QPalette::Link));
    EXPECT_TRUE(link.font().underline());
    // A dark window with the light palette's blue links, as some desktops set it: lightened to read.
    QPalette dark = VoskTest::darkPalette();
    // Pure blue is too dark to read on a dark window, so the field has to depart from the palette
    // here, in its normal and its highlighted look alike.
    dark.setColor(QPalette::Link, QColor(0, 0, 255));
    link.setPalette(dark);
    for (bool highlighted : {false, true}) {
        link.showTextAsHighlightedLink(highlighted);
        EXPECT_GE(VoskTest::contrastRatio(link.linkColour(), dark.color(QPalette::Window)), 4.5) << highlighted;
    }
    // The loop above ended with the highlight on, so it is the new text that takes it off.
    link.setStringValue(QStringLiteral("another page"));
    EXPECT_FALSE(link.isHighlighted()) << "new text comes back in the normal link look";

    QSignalSpy triggered(&link, &ZBLinkTextField::triggered);
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(triggered.count(), 1);
    // A disabled widget gets no mouse clicks, so the count stays at 1.
    link.setEnabled(false);
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(triggered.count(), 1);
}

TEST(SmallWindows, TextWindowShowsNilWithoutTextAndAboutBoxIsOne)
{
    // Braces are needed here: with round brackets this line would declare a function.
    VKTextWindowController none{QString()};
    EXPECT_EQ(none.textView()->toPlainText(), QStringLiteral("nil"));
    VKTextWindowController some{QStringLiteral("Log of the last run")};
    EXPECT_EQ(some.textView()->toPlainText(), QStringLiteral("Log of the last run"));

    // This holds only if nothing earlier in the process has left an about box open.
    EXPECT_FALSE(VKAboutBoxController::hasInstance());
    VKAboutBoxController* about = VKAboutBoxController::singleInstance();
    EXPECT_TRUE(VKAboutBoxController::hasInstance());
    EXPECT_EQ(VKAboutBoxController::singleInstance(), about);
    // Left alive, the box would make the first hasInstance check fail when the test is repeated in
    // the same process.
    delete about;
}
