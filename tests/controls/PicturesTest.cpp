// Pictures of every control in its states, in light and dark palettes at scale 1 and 2, saved as
// PNG under the build folder (pictures/controls) so that a person can look at them. Pixel probes
// check what a picture can show: titles that stand out from what they are drawn on, states that
// look different, pieces that stay inside their view.

#include "ControlsTestSupport.h"

#include "controls/QWProgressController.h"
#include "controls/QWStatusDisplayer.h"
#include "controls/QWTagButton.h"
#include "controls/VKAboutBoxController.h"
#include "controls/VKCancelButton.h"
#include "controls/VKLozengeView.h"
#include "controls/VKTabBarController.h"
#include "controls/VKTabButton.h"
#include "controls/VKToolTip.h"
#include "controls/VKToolTipWindow.h"
#include "controls/ZBEditableTableView.h"
#include "controls/ZBGradientButton.h"
#include "controls/ZBLinkTextField.h"
#include "images/ZBImageUtils.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using ControlsTest::Look;
using ControlsTest::picture;
using ControlsTest::picturePath;
using ControlsTest::saveLooks;
using VoskTest::textContrast;

namespace {

// A window on the platform's background, shown and active, for controls that look at either.
struct Stage {
    // Controls are made as children of this window; one still alive at the end of a test is
    // deleted with it.
    QWidget window;
    explicit Stage(QSize size)
    {
        window.resize(size);
        window.setAutoFillBackground(true);
        EXPECT_TRUE(ControlsTest::showActive(window));
    }
};

// Takes the complete base name, look included, such as tab-bars-dark-x2, and puts it in the
// failure message.
void expectSaved(const QString& name)
{
    EXPECT_TRUE(QFileInfo::exists(picturePath(name))) << name.toStdString();
}

void expectSavedInEveryLook(const QString& name)
{
    // These suffixes must match the names under which saveLooks stores its files. For tab-bars the
    // first one looked for is tab-bars-light-x1.
    for (const char* look : {"light-x1", "light-x2", "dark-x1", "dark-x2"})
        expectSaved(name + QLatin1Char('-') + QLatin1String(look));
}

// Titles this small need a contrast of 4.5 to their background to be read.
constexpr qreal kLegible = 4.5;

// The pixel at point (in points) of a picture drawn at any scale.
QColor pixelAt(const QImage& image, QPointF point)
{
    // Points are multiplied by the image's ratio and rounded to a pixel: at ratio 2 the point
    // (118, 1) reads pixel (236, 2). The result has to lie inside the image.
    return image.pixelColor((point * image.devicePixelRatio()).toPoint());
}

} // namespace

TEST(ControlPictures, GradientButtons)
{
    Stage stage({900, 60});
    saveLooks(QStringLiteral("gradient-buttons"), [&](const Look& look) {
        // Made anew for each look, because the image is drawn for that look's scale.
        const QPixmap image = ZBImageUtils::imageNamed(QStringLiteral("tag"), QSizeF(8, 16), look.scale);
        QList<QImage> shots;
        // Each call makes its own button and destroys it on return, so no state carries over from
        // one shot to the next. The picture is appended before the probe, which reads it back as
        // the last shot.
        const auto shoot = [&](const QString& title, bool probeTitle, auto&& setUp) {
            ZBGradientButton button(&stage.window);
            button.setText(title);
            // setUp has not run yet, so the width follows from the title alone, with 10 points to
            // spare; an image set later does not widen the button.
            button.resize(button.sizeHint().width() + 10, 24);
            setUp(button);
            button.show();
            shots.append(picture(button, look));
            // Inside the caps and the drag ring: the face and the title only.
            if (probeTitle) {
                // Leaves out 8 points at each side and 4 at top and bottom: a button 100 wide and
                // 24 high is probed over 84 by 16.
                EXPECT_GE(textContrast(shots.back(), QRectF(8, 4, button.width() - 16, 16)), kLegible)
                    << title.toStdString() << " " << look.text();
            }
        };
        shoot(QStringLiteral("Normal"), true, [](ZBGradientButton&) {});
        shoot(QStringLiteral("Pressed"), true, [](ZBGradientButton& b) { b.setDown(true); });
        // setCheckable has to come before setChecked, which Qt ignores on a button that is not
        // checkable.
        shoot(QStringLiteral("On"), true, [](ZBGradientButton& b) {
            b.setCheckable(true);
            b.setChecked(true);
            b.setShowsStateBy(ZBGradientButtonCell::kShowStateByBackground);
        });
        // The three shots that set an image skip the contrast probe, whose area could take in
        // pixels of the image as well as the title.
        shoot(QStringLiteral("Disabled"), false, [&](ZBGradientButton& b) {
            b.setImage(image);
            b.setEnabled(false);
        });
        shoot(QStringLiteral("Image left"), false, [&](ZBGradientButton& b) {
            b.setImage(image);
            b.setImagePosition(ZBGradientButtonCell::ImagePosition::ImageLeft);
        });
        shoot(QStringLiteral("Centred with image"), false, [&](ZBGradientButton& b) { b.setImage(image); });
        shoot(QStringLiteral("Drop here"), true, [](ZBGradientButton& b) { b.setIsDragTarget(true); });
        return shots;
    });
    expectSavedInEveryLook(QStringLiteral("gradient-buttons"));
}

TEST(ControlPictures, NamedImagesAreDrawnAtThePixelDensity)
{
    const QPixmap single = ZBImageUtils::imageNamed(QStringLiteral("ButtonLeft"), QSizeF(6, 24));
    const QPixmap twice = ZBImageUtils::imageNamed(QStringLiteral("ButtonLeft"), QSizeF(6, 24), 2.0);
    // If the single image is 6 by 24 pixels, the double one is 12 by 48 but must still take up 6
    // by 24 in a layout.
    EXPECT_EQ(twice.deviceIndependentSize(), single.deviceIndependentSize()) << "both lay out alike";
    EXPECT_EQ(twice.size(), single.size() * 2) << "with twice the pixels each way";
    EXPECT_EQ(twice.devicePixelRatio(), 2.0);
    // Drawn afresh from the source, not enlarged: the border's edge is as sharp as at scale 1,
    // where an enlarged image would show pairs of equal pixels across it.
    const QImage sharp = twice.toImage();
    // By default scaled() uses the fast mode, which repeats pixels, so this is how a mere
    // enlargement would look.
    const QImage enlarged = single.toImage().scaled(single.size() * 2);
    EXPECT_NE(sharp, enlarged);
}

TEST(ControlPictures, HoverButtons)
{
    Stage stage({400, 60});
    saveLooks(QStringLiteral("hover-buttons"), [&](const Look& look) {
        QList<QImage> shots;
        QList<QColor> discs;
        // State 0 is idle, 1 has the pointer over the button, and 2 is pressed with the pointer
        // still over it. A new button each time keeps the states apart.
        for (int state = 0; state < 3; ++state) {
            VKCancelButton stop(&stage.window);
            stop.resize(13, 13);
            stop.show();
            if (state >= 1)
                ControlsTest::enter(stop);
            stop.setDown(state == 2);
            // Three times as large, for the eye.
            QImage large = VoskTest::drawnAtScale(stop, 3 * look.scale);
            // The drawing was made at three times the look's scale. Giving the image only the
            // look's own ratio makes it count as 39 points wide instead of 13: at scale 2, 78
            // pixels divided by 2.
            large.setDevicePixelRatio(look.scale);
            shots.append(large);
            // The point (2, 6.5) of the button, at the disc's centre-left, times three for the
            // enlargement. All three states are read at this one spot, so their colours can be
            // compared.
            discs.append(pixelAt(large, QPointF(2 * 3, 6.5 * 3)));
        }
        EXPECT_NE(discs[1], discs[0]) << "hovered lights up " << look.text();
        EXPECT_NE(discs[2], discs[0]) << "pressed differs from idle " << look.text();
        EXPECT_NE(discs[2], discs[1]) << "pressed differs from hovered " << look.text();
        EXPECT_NE(discs[0], stage.window.palette().color(QPalette::Window)) << "the disc shows " << look.text();
        for (bool hovered : {false, true}) {
            VKSummaryButton summary(&stage.window);
            summary.setText(QStringLiteral("All folders"));
            summary.setImage(ZBImageUtils::imageNamed(QStringLiteral("folder"), QSizeF(16, 16), look.scale));
            summary.setAlternateImage(ZBImageUtils::imageNamed(QStringLiteral("folder-open"), QSizeF(16, 16), look.scale));
            summary.resize(120, 18);
            summary.show();
            // The flag is set directly, so this picture does not depend on the handling of enter
            // events.
            summary.setShowHovered(hovered);
            shots.append(picture(summary, look));
            // Starts at x = 19 to keep the 16 point wide folder image out of the measurement, and
            // stops at 119, just short of the button's edge at 120.
            EXPECT_GE(textContrast(shots.back(), QRectF(19, 0, 100, 18)), kLegible) << "summary title " << look.text();
            EXPECT_EQ(pixelAt(shots.back(), QPointF(118, 1)), stage.window.palette().color(QPalette::Window))
                << "on the window's colour " << look.text();
        }
        return shots;
    });
    expectSavedInEveryLook(QStringLiteral("hover-buttons"));
}

TEST(ControlPictures, TabBars)
{
    Stage stage({520, 120});
    saveLooks(QStringLiteral("tab-bars"), [&](const Look& look) {
        QList<QImage> shots;
        // Builds one bar of the given width, pictures it and probes its titles. selected and
        // hovered are indexes into the tabs, so both must be below tabs; a hovered of -1 leaves
        // the pointer off the bar. tabs can be at most 5, the number of titles.
        const auto strip = [&](int width, int tabs, int selected, int hovered) {
            auto* view = new VKTabBarBackgroundView(&stage.window);
            view->setGeometry(0, 0, width, 26);
            view->show();
            VKTabBarController bar;
            bar.setTabBarView(view);
            const QStringList titles{QStringLiteral("Filters"), QStringLiteral("Selection"), QStringLiteral("Recent"),
                                     QStringLiteral("Colours"), QStringLiteral("Folders")};
            for (int i = 0; i < tabs; ++i)
                bar.addTabButton(titles[i], QPixmap());
            bar.setSelectedButton(bar.tabButtonArray()[selected], true);
            if (hovered >= 0)
                ControlsTest::enter(*bar.tabButtonArray()[hovered]);
            shots.append(picture(*view, look));
            for (VKTabButton* tab : bar.tabButtonArray()) {
                // A hidden tab is not in the picture, and probing its geometry would measure
                // whatever else is drawn there.
                if (tab->isHidden())
                    continue;
                // The tab's geometry serves as coordinates in the picture of the bar. It is drawn
                // in by 4 points at the sides and 3 at top and bottom to keep the tab's edges out
                // of the contrast.
                const QRectF inside = QRectF(tab->geometry()).adjusted(4, 3, -4, -3);
                EXPECT_GE(textContrast(shots.back(), inside), kLegible) << tab->text().toStdString() << " " << look.text();
            }
            // Deleted here so that the next bar does not share the stage with this one.
            delete view;
        };
        strip(500, 2, 0, 1);
        strip(500, 3, 1, 2);
        // The last tab is chosen, from the overflow menu: it is shown selected.
        strip(260, 5, 4, -1);
        return shots;
    });
    expectSavedInEveryLook(QStringLiteral("tab-bars"));
}

TEST(ControlPictures, LozengesAndTagButtons)
{
    Stage stage({600, 200});
    const QStringList titles{QStringLiteral("beach"), QStringLiteral("Lisbon"), QStringLiteral("Camera"),
                             QStringLiteral("draft"), QStringLiteral("not: blurry"), QStringLiteral("favourite")};
    saveLooks(QStringLiteral("lozenges-and-tag-buttons"), [&](const Look& look) {
        QImage lozenges((QSizeF(360, 28) * look.scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        // The ratio is set before a painter opens on the image, so that every coordinate below is
        // in points at either scale: 360 by 28 points are 720 by 56 pixels at scale 2.
        lozenges.setDevicePixelRatio(look.scale);
        lozenges.fill(stage.window.palette().color(QPalette::Window));
        {
            // The inner block ends this painter before the finished image is handed back.
            QPainter painter(&lozenges);
            int x = 10;
            for (const auto& [text, inversed, highlight] :
                 {std::tuple{QStringLiteral("7"), false, false}, std::tuple{QStringLiteral("42"), false, false},
                  std::tuple{QStringLiteral("1,284"), false, true}, std::tuple{QStringLiteral("315"), true, false}}) {
                // The inversed lozenge gets a coloured band behind it, so that it is seen on
                // something other than the window's colour.
                if (inversed)
                    painter.fillRect(QRect(x, 0, 70, 28), QColor(80, 100, 140));
                VKLozengeView::drawFrequencyStringInBlueLozenge(painter, text, QRectF(x, 4, 60, 20), inversed, highlight);
                // The step of 80 leaves 20 points between rectangles 60 wide; the fourth one
                // starts at 250 and its band ends at 320, within the 360 available.
                x += 80;
            }
        }
        // Room for six styles across and three states down: 670 by 84 points, or 1340 by 168
        // pixels at scale 2. A further style or state needs a larger image here.
        QImage buttons((QSizeF(6 * 110 + 10, 3 * 26 + 6) * look.scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        buttons.setDevicePixelRatio(look.scale);
        buttons.fill(stage.window.palette().color(QPalette::Window));
        QPainter painter(&buttons);
        for (int style = 0; style <= 5; ++style) {
            // Idle, hovered, on: each looks different, and the title reads on its lozenge.
            QList<QImage> states;
            for (int state = 0; state < 3; ++state) {
                // The width of 10 is provisional, as sizeToFit() replaces it at once. The style
                // also picks the title, so the list needs an entry for each style from 0 to 5.
                QWTagButton button(QRect(0, 0, 10, 18), titles[style], style, QPixmap(), &stage.window);
                button.sizeToFit();
                // Only the HUD style is given other attributes for its title when on; they come
                // into play in state 2.
                if (style == QWTagButton::HUD)
                    button.setSelectedTextAttributes({button.textAttributes().font, Qt::white});
                button.show();
                // Hovered and on are never combined: state 1 sets just the first and state 2 just
                // the second, so each comparison with state 0 tests one change.
                button.setShowHovered(state == 1);
                button.setChecked(state == 2);
                states.append(picture(button, look));
                // Columns are 110 apart and rows 26: style 3 in state 2 lands at (340, 58).
                painter.drawImage(QPointF(10 + style * 110, 6 + state * 26), states.back());
                EXPECT_GE(textContrast(states.back(), QRectF(8, 3, button.width() - 16, 12)), kLegible)
                    << "style " << style << " state " << state << " " << look.text();
            }
            EXPECT_NE(states[1], states[0]) << "style " << style << " lit while hovered " << look.text();
            EXPECT_NE(states[2], states[0]) << "style " << style << " shows it is on " << look.text();
        }
        // Finishes the painting before the image is copied into the returned list.
        painter.end();
        return QList<QImage>{lozenges, buttons};
    });
    expectSavedInEveryLook(QStringLiteral("lozenges-and-tag-buttons"));
}

TEST(ControlPictures, TooltipsAndStatus)
{
    Stage stage({520, 300});
    auto* view = new QWidget(&stage.window);
    view->setGeometry(10, 10, 500, 280);
    // A child widget does not fill its background unless asked to, and the brightness probe
    // outside the bubble relies on the white set below.
    view->setAutoFillBackground(true);
    QPalette white = view->palette();
    white.setColor(QPalette::Window, Qt::white);
    view->setPalette(white);
    view->show();
    auto* field = new QLabel;
    // The -1 asks for the default point size; the pixel size of 11 set next is the one that
    // counts.
    field->setFont(QFont(field->font().family(), -1));
    QFont small = field->font();
    small.setPixelSize(11);
    field->setFont(small);
    QPalette whiteText = field->palette();
    whiteText.setColor(QPalette::WindowText, Qt::white);
    field->setPalette(whiteText);
    VKSimpleToolTip tip(field);
    tip.setTooltipString(QStringLiteral("128 images tagged \"beach\""));
    tip.positionTooltipAt(QPointF(120, 40), view);
    VKToolTipWindow layerTip;
    layerTip.setTooltipString(QStringLiteral("Lisbon, 2019"));
    layerTip.positionTooltipAt(QPointF(220, 230), view);
    QWStatusDisplayer* status = QWStatusDisplayer::singleInstance();
    status->setAnimationDuration(1);
    // The long display time keeps the bubble up while all the looks are drawn.
    status->showStatusString(QStringLiteral("Added \"beach\" to 12 images"), 60.0, view);
    // Waits until the fade-in has ended, because a half transparent bubble would spoil both the
    // pictures and the contrast probe.
    QTRY_COMPARE(status->alphaValue(), 1.0);
    // The displayer is parented to the window rather than to the view, so its position goes
    // through global coordinates to reach the view's own.
    const QRect bubble(view->mapFromGlobal(status->mapToGlobal(QPoint(0, 0))), status->size());
    EXPECT_TRUE(view->rect().contains(bubble)) << "the bubble stays inside its 280 high view";
    // The same bubble in the window's coordinates, since the pictures below are of the whole
    // window.
    const QRectF bubbleInWindow(stage.window.mapFromGlobal(status->mapToGlobal(QPoint(0, 0))), status->size());
    saveLooks(QStringLiteral("tooltips-and-status"), [&](const Look& look) {
        const QImage shot = picture(stage.window, look);
        EXPECT_GE(textContrast(shot, bubbleInWindow.adjusted(12, 12, -12, -12)), kLegible) << look.text();
        // Drawn where it sits in the window: its fill just inside its left edge, the white view
        // just outside it.
        const QPointF justInside(bubbleInWindow.left() + 4, bubbleInWindow.center().y());
        // The two probes lie 4 points either side of the bubble's left edge: with the edge at 100,
        // they read x = 104 and x = 96.
        EXPECT_LT(qGray(pixelAt(shot, justInside).rgb()), 100) << look.text();
        EXPECT_GT(qGray(pixelAt(shot, justInside - QPointF(8, 0)).rgb()), 200) << look.text();
        return QList<QImage>{shot};
    });
    // The displayer is shared and outlives this test, so it is told to stop before the stage goes
    // away.
    status->stopShowingStatus();
    expectSavedInEveryLook(QStringLiteral("tooltips-and-status"));
}

TEST(ControlPictures, ProgressSheets)
{
    Stage stage({500, 200});
    QObject target;
    // A target and a selector give this sheet its Stop button. The other two pass neither, and so
    // have room for the second line of text.
    QWProgressController stoppable(&target, [] {}, QStringLiteral("Moving 240 items"), 240);
    // 90 of 240 items fills the bar to 37.5 percent; the sheets are set up once and then pictured
    // unchanged in each look.
    stoppable.incrementBy(90);
    QWProgressController plain(nullptr, {}, QStringLiteral("Tagging 35 images"), 35);
    plain.setSupplementaryInfo(QStringLiteral("IMG_2041.jpg"));
    plain.incrementBy(12);
    // A count of -1 stands for an unknown total and gives an indeterminate bar.
    QWProgressController busy(nullptr, {}, QStringLiteral("Looking for images"), -1);
    saveLooks(QStringLiteral("progress-sheets"), [&](const Look& look) {
        QList<QImage> shots;
        for (QWProgressController* sheet : {&stoppable, &plain, &busy}) {
            // None of these sheets has been shown over a window, so each is brought to its proper
            // size before it is drawn.
            sheet->adjustSize();
            shots.append(picture(*sheet, look));
        }
        return shots;
    });
    expectSavedInEveryLook(QStringLiteral("progress-sheets"));
}

TEST(ControlPictures, EditableTableAndSmallWindows)
{
    Stage stage({360, 240});
    QStandardItemModel model;
    for (const char* name : {"GIMP", "Image Viewer", "Krita", "Preview", "Shotwell"})
        model.appendRow(new QStandardItem(QString::fromUtf8(name)));
    model.setHorizontalHeaderLabels({QStringLiteral("Applications")});
    auto* table = new ZBEditableTableView(&stage.window);
    table->setModel(&model);
    table->setGeometry(10, 10, 340, 220);
    table->horizontalHeader()->setStretchLastSection(true);
    table->show();
    // Rows count from 0, so this selects Krita and shows a selected row between plain ones.
    table->selectRow(2);
    auto* link = new ZBLinkTextField;
    link->setStringValue(QStringLiteral("Vosk on the web"));
    link->adjustSize();
    auto* hoveredLink = new ZBLinkTextField;
    hoveredLink->setStringValue(QStringLiteral("Vosk on the web"));
    // Switched on before adjustSize(), so that the size is worked out for the highlighted text.
    hoveredLink->showTextAsHighlightedLink(true);
    hoveredLink->adjustSize();
    VKTextWindowController text(QStringLiteral("Index rebuilt in 12.4 s\n48,211 images\n"));
    text.resize(300, 120);
    VKAboutBoxController* about = VKAboutBoxController::singleInstance();
    about->adjustSize();
    saveLooks(QStringLiteral("table-and-small-windows"), [&](const Look& look) {
        // The order matters: entries 1 and 2 are the plain and the highlighted link, which the
        // contrast check below picks by index. A picture put in before them would shift what is
        // measured.
        const QList<QImage> shots{picture(stage.window, look), picture(*link, look), picture(*hoveredLink, look),
                                  picture(text, look), picture(*about, look)};
        // A link on the window's colour, in the palette's link colours or ones near them that read.
        for (int shown : {1, 2})
            EXPECT_GE(textContrast(shots[shown], QRectF(QPointF(), link->size())), kLegible) << shown << " " << look.text();
        return shots;
    });
    delete link;
    delete hoveredLink;
    delete about;
    expectSavedInEveryLook(QStringLiteral("table-and-small-windows"));
}
