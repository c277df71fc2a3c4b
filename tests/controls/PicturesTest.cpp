// Pictures of every control in its states, saved as PNG under the build folder
// (pictures/controls) so that a person can look at them. Each test checks only that its picture
// was written; the looks are judged by eye.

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

using ControlsTest::picture;
using ControlsTest::picturePath;
using ControlsTest::saveSheet;

namespace {

// A window on the platform's background, shown and active, for controls that look at either.
struct Stage {
    QWidget window;
    explicit Stage(QSize size)
    {
        window.resize(size);
        window.setAutoFillBackground(true);
        EXPECT_TRUE(ControlsTest::showActive(window));
    }
};

void expectSaved(const QString& name)
{
    EXPECT_TRUE(QFileInfo::exists(picturePath(name))) << name.toStdString();
}

} // namespace

TEST(ControlPictures, GradientButtons)
{
    Stage stage({900, 60});
    const QPixmap image = ZBImageUtils::imageNamed(QStringLiteral("tag"), QSizeF(8, 16));
    QList<QImage> shots;
    const auto shoot = [&](const QString& title, auto&& setUp) {
        ZBGradientButton button(&stage.window);
        button.setText(title);
        button.resize(button.sizeHint().width() + 10, 24);
        setUp(button);
        button.show();
        shots.append(picture(button));
    };
    shoot(QStringLiteral("Normal"), [](ZBGradientButton&) {});
    shoot(QStringLiteral("Pressed"), [](ZBGradientButton& b) { b.setDown(true); });
    shoot(QStringLiteral("On"), [](ZBGradientButton& b) {
        b.setCheckable(true);
        b.setChecked(true);
        b.setShowsStateBy(ZBGradientButtonCell::kShowStateByBackground);
    });
    shoot(QStringLiteral("Disabled"), [&](ZBGradientButton& b) {
        b.setImage(image);
        b.setEnabled(false);
    });
    shoot(QStringLiteral("Image left"), [&](ZBGradientButton& b) {
        b.setImage(image);
        b.setImagePosition(ZBGradientButtonCell::ImagePosition::ImageLeft);
    });
    shoot(QStringLiteral("Centred with image"), [&](ZBGradientButton& b) { b.setImage(image); });
    shoot(QStringLiteral("Drop here"), [](ZBGradientButton& b) { b.setIsDragTarget(true); });
    saveSheet(QStringLiteral("gradient-buttons"), shots);
    expectSaved(QStringLiteral("gradient-buttons"));
}

TEST(ControlPictures, HoverButtons)
{
    Stage stage({400, 60});
    QList<QImage> shots;
    for (int state = 0; state < 3; ++state) {
        VKCancelButton stop(&stage.window);
        stop.resize(13, 13);
        stop.show();
        if (state >= 1)
            ControlsTest::enter(stop);
        stop.setDown(state == 2);
        shots.append(picture(stop).scaled(39, 39));
    }
    for (bool hovered : {false, true}) {
        VKSummaryButton summary(&stage.window);
        summary.setText(QStringLiteral("All folders"));
        summary.setImage(ZBImageUtils::imageNamed(QStringLiteral("folder"), QSizeF(16, 16)));
        summary.setAlternateImage(ZBImageUtils::imageNamed(QStringLiteral("folder-open"), QSizeF(16, 16)));
        summary.resize(120, 18);
        summary.show();
        summary.setShowHovered(hovered);
        shots.append(picture(summary));
    }
    saveSheet(QStringLiteral("hover-buttons"), shots);
    expectSaved(QStringLiteral("hover-buttons"));
}

TEST(ControlPictures, TabBars)
{
    Stage stage({520, 120});
    QList<QImage> shots;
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
        shots.append(picture(*view));
        delete view;
    };
    strip(500, 2, 0, 1);
    strip(500, 3, 1, 2);
    strip(260, 5, 0, -1);
    saveSheet(QStringLiteral("tab-bars"), shots);
    expectSaved(QStringLiteral("tab-bars"));
}

TEST(ControlPictures, LozengesAndTagButtons)
{
    Stage stage({600, 200});
    QImage lozenges(360, 28, QImage::Format_ARGB32_Premultiplied);
    lozenges.fill(Qt::white);
    {
        QPainter painter(&lozenges);
        int x = 10;
        for (const auto& [text, inversed, highlight] :
             {std::tuple{QStringLiteral("7"), false, false}, std::tuple{QStringLiteral("42"), false, false},
              std::tuple{QStringLiteral("1,284"), false, true}, std::tuple{QStringLiteral("315"), true, false}}) {
            if (inversed)
                painter.fillRect(QRect(x, 0, 70, 28), QColor(80, 100, 140));
            VKLozengeView::drawFrequencyStringInBlueLozenge(painter, text, QRectF(x, 4, 60, 20), inversed, highlight);
            x += 80;
        }
    }
    QList<QImage> shots{lozenges};
    const QStringList titles{QStringLiteral("beach"), QStringLiteral("Lisbon"), QStringLiteral("Camera"),
                             QStringLiteral("draft"), QStringLiteral("not: blurry"), QStringLiteral("favourite")};
    QImage buttons(6 * 110 + 10, 3 * 26 + 6, QImage::Format_ARGB32_Premultiplied);
    buttons.fill(QColor(250, 250, 250));
    {
        QPainter painter(&buttons);
        for (int style = 0; style <= 5; ++style) {
            for (int state = 0; state < 3; ++state) {
                QWTagButton button(QRect(0, 0, 10, 18), titles[style], style, QPixmap(), &stage.window);
                button.sizeToFit();
                if (style == QWTagButton::HUD)
                    button.setSelectedTextAttributes({button.textAttributes().font, Qt::white});
                button.show();
                button.setShowHovered(state == 1);
                button.setChecked(state == 2);
                painter.drawImage(10 + style * 110, 6 + state * 26, picture(button));
            }
        }
    }
    shots.append(buttons);
    saveSheet(QStringLiteral("lozenges-and-tag-buttons"), shots);
    expectSaved(QStringLiteral("lozenges-and-tag-buttons"));
}

TEST(ControlPictures, TooltipsAndStatus)
{
    Stage stage({520, 300});
    auto* view = new QWidget(&stage.window);
    view->setGeometry(10, 10, 500, 280);
    view->setAutoFillBackground(true);
    QPalette white = view->palette();
    white.setColor(QPalette::Window, Qt::white);
    view->setPalette(white);
    view->show();
    auto* field = new QLabel;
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
    status->showStatusString(QStringLiteral("Added \"beach\" to 12 images"), 60.0, view);
    QTRY_COMPARE(status->alphaValue(), 1.0);
    saveSheet(QStringLiteral("tooltips-and-status"), {picture(stage.window)});
    status->stopShowingStatus();
    expectSaved(QStringLiteral("tooltips-and-status"));
}

TEST(ControlPictures, ProgressSheets)
{
    Stage stage({500, 200});
    QObject target;
    QWProgressController stoppable(&target, [] {}, QStringLiteral("Moving 240 items"), 240);
    stoppable.incrementBy(90);
    QWProgressController plain(nullptr, {}, QStringLiteral("Tagging 35 images"), 35);
    plain.setSupplementaryInfo(QStringLiteral("IMG_2041.jpg"));
    plain.incrementBy(12);
    QWProgressController busy(nullptr, {}, QStringLiteral("Looking for images"), -1);
    QList<QImage> shots;
    for (QWProgressController* sheet : {&stoppable, &plain, &busy}) {
        sheet->adjustSize();
        shots.append(picture(*sheet));
    }
    saveSheet(QStringLiteral("progress-sheets"), shots);
    expectSaved(QStringLiteral("progress-sheets"));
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
    table->selectRow(2);
    auto* link = new ZBLinkTextField;
    link->setStringValue(QStringLiteral("Vosk on the web"));
    link->adjustSize();
    auto* hoveredLink = new ZBLinkTextField;
    hoveredLink->setStringValue(QStringLiteral("Vosk on the web"));
    hoveredLink->showTextAsHighlightedLink(true);
    hoveredLink->adjustSize();
    VKTextWindowController text(QStringLiteral("Index rebuilt in 12.4 s\n48,211 images\n"));
    text.resize(300, 120);
    VKAboutBoxController* about = VKAboutBoxController::singleInstance();
    about->adjustSize();
    saveSheet(QStringLiteral("table-and-small-windows"),
              {picture(stage.window), picture(*link), picture(*hoveredLink), picture(text), picture(*about)});
    delete link;
    delete hoveredLink;
    delete about;
    expectSaved(QStringLiteral("table-and-small-windows"));
}
