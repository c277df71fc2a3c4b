// The results pane over the running server and real images in the test home: results reach the
// wheel through the window's request queue, thumbnails through its image cache, and the pane is
// pictured for a person to look at.

#include "ResultsTestSupport.h"

#include "documents/DocumentsFixture.h"
#include "requests/ZBThreadQueue.h"
#include "server/ServerTestSupport.h"
#include "support/TestImages.h"
#include "xelvar/Xelvar.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRandomGenerator>
#include <QStyleFactory>
#include <QtTest/QTest>

namespace {

using namespace ResultsTest;
using DocumentsTest::homePath;

// Takes one search from a running server to finished pictures of the pane. The suite writes forty
// JPEGs and one set of tags, then starts the documents and the server once; each test builds its
// own controller and pane on the in-process queue. Results and thumbnails arrive at their own
// pace, so the test waits for them with time limits while events are handled. Once the front
// thumbnails are there, the pane is rendered light and dark, at one and at two pixels per point.
constexpr int kPhotos = 40;

QString photoPath(int number)
{
    // The number is padded to two digits, so 2 gives "photo 02.jpg" and the names sort as text in
    // the order of their numbers.
    return homePath(QStringLiteral("Pictures/Trip/photo %1.jpg").arg(number, 2, 10, QLatin1Char('0')));
}

QPalette darkPalette()
{
    // Roles not set below keep the default palette's colours.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    dark.setColor(QPalette::Button, QColor(60, 60, 64));
    dark.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::Text, QColor(220, 220, 220));
    dark.setColor(QPalette::Mid, QColor(110, 110, 115));
    dark.setColor(QPalette::Midlight, QColor(80, 80, 84));
    dark.setColor(QPalette::Dark, QColor(20, 20, 22));
    return dark;
}

class ResultsPaneEndToEnd : public testing::Test {
protected:
    // The photos and the tags of photo 2 are on disk before the documents and the server start, so
    // both find the folder complete.
    static void SetUpTestSuite()
    {
        for (int i = 0; i < kPhotos; ++i) {
            QDir().mkpath(QFileInfo(photoPath(i)).path());
            ASSERT_TRUE(VoskTest::landscapePhoto(i).save(photoPath(i), "JPEG", 85));
        }
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"Hills", "sun"}, photoPath(2)).has_value());
        ASSERT_TRUE(DocumentsTest::startDocuments());
        ASSERT_TRUE(ServerTest::startServer(photoPath(kPhotos - 1)));
    }

    void SetUp() override
    {
        registerResultsDefaults();
        // The queue exists once the suite has started the server, so a null here means that start
        // failed. Search requests and the image cache share it.
        const auto server = ZBThreadQueue::inProcessQueue();
        ASSERT_TRUE(server);
        controller = std::make_unique<VKSearchController>(VKSearchController::Servers{server, VKImageCache::initWithServer(server)});
        window.controller = controller.get();
        pane = std::make_unique<VKResultsSectionViewController>(&window, nullptr, 1440);
        // The pane has its size and is shown before its section joins the controller, so the wheel
        // is laid out at 1440 by 500 when the first query is made.
        pane->resize(1440, 500);
        pane->show();
        controller->addSection(pane->sectionRef());
    }
    void TearDown() override
    {
        // The pane goes first, while the controller its section was added to still exists; the
        // controller is then told that its window closes.
        pane.reset();
        controller->windowWillClose();
    }

    ZBCAController* wheel() const { return pane->caController(); }

    // Whether every result near the front has its own thumbnail for a screen of that density
    // rather than the placeholder.
    bool frontThumbnailsArrived(qreal scale = 1.0) const
    {
        // Copies of a QImage share one cache key, so the key tells the placeholder from a real
        // thumbnail without comparing pixels.
        const qint64 placeholder = controller->imageCache()->genericDocumentImage().cacheKey();
        // At most 16 results are looked at. With none showing the answer is true, so the caller
        // has to make sure first that results have arrived.
        for (int i = 0; i < 16 && i < wheel()->numResultsShowing(); ++i) {
            const QImage image = wheel()->resultsArray().at(i)->imageOfSize(wheel()->imageSize() * scale);
            if (image.isNull() || image.cacheKey() == placeholder)
                return false;
        }
        return true;
    }

    // A point of the view over a result other than the one given; null when none is found.
    std::optional<QPointF> pointOverAnotherResult(const ZBCAImagePtr& other) const
    {
        VKResultsView* view = pane->resultsView();
        // The search goes column by column from the middle to the right, starting a third of the
        // way down, in steps of 20 points. Gaps between results give null and are passed over.
        for (int x = view->width() / 2; x < view->width(); x += 20) {
            for (int y = view->height() / 3; y < view->height(); y += 20) {
                const ZBCAImagePtr item = wheel()->docAtPoint(QPointF(x, y));
                if (item && item != other)
                    return QPointF(x, y);
            }
        }
        return std::nullopt;
    }

    // Members are destroyed in reverse order, so the window outlives the pane and the controller,
    // which matters because the pane holds a pointer to it.
    RecordingWindow window;
    std::unique_ptr<VKSearchController> controller;
    std::unique_ptr<VKResultsSectionViewController> pane;
};

TEST_F(ResultsPaneEndToEnd, ResultsAndThumbnailsArriveFromTheServerAndArePictured)
{
    controller->setSearchStateURL(ServerTest::folderArg("Pictures/Trip"), true);
    // The wait handles events while it repeats the comparison, which lets the server's reply be
    // delivered.
    QTRY_COMPARE_WITH_TIMEOUT(wheel()->totalResultCount(), kPhotos, 60000);
    EXPECT_GT(wheel()->numResultsShowing(), 0);
    const auto items = resultItems(wheel()->resultsArray());
    ASSERT_EQ(items.size(), wheel()->numResultsShowing()) << "every wheel item is a result item";
    EXPECT_EQ(items.first()->section(), pane->sectionRef());
    EXPECT_TRUE(items.first()->filePath().startsWith(homePath("Pictures/Trip/photo ")));
    // The photos come in two widths, so the text has to agree with the item's own size, whichever
    // of the two this one has.
    EXPECT_EQ(items.first()->widthString(), items.first()->imageSize().width() == 600 ? "600" : "800");
    QTRY_VERIFY_WITH_TIMEOUT(frontThumbnailsArrived(), 60000);
    const QImage thumbnail = items.first()->imageOfSize(wheel()->imageSize());
    EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), 200) << "fitted into the thumbnail square";

    // A selection, a hovered result and the start texts.
    wheel()->setSelections({items.at(2)}, true);
    wheel()->updateImages(true, false);
    // Called directly so that the start texts are decided now instead of when the timer next
    // fires.
    pane->showStatusTimer();
    EXPECT_FALSE(wheel()->startLayer()->isHidden());
    // Another result than the selected one, so that the pictures show a selection and a hover side
    // by side.
    const std::optional<QPointF> hover = pointOverAnotherResult(items.at(2));
    ASSERT_TRUE(hover);
    EXPECT_TRUE(wheel()->updateHoveredDoc(*hover));

    const QString folder = QStringLiteral(VOSK_RESULTS_PICTURES);
    QDir().mkpath(folder);
    const auto save = [&](const QString& name, double scale) {
        // The image is measured in pixels: a pane of 1440 by 500 at scale 2 gives 2880 by 1000.
        // The device pixel ratio then lets the pane draw in its own points.
        QImage picture((QSizeF(pane->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        // A first paint at another density asks for the thumbnails in its pixels: the picture
        // shows them once they are there, not their placeholders.
        pane->render(&picture);
        wheel()->updateImages(false, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return frontThumbnailsArrived(scale); }, 60000)) << name.toStdString();
        // The wheel takes up the thumbnails that have arrived, and the picture is cleared before
        // the second paint so that nothing of the first shows through.
        wheel()->updateImages(false, false);
        picture.fill(Qt::transparent);
        pane->render(&picture);
        EXPECT_TRUE(picture.save(folder + "/" + name + ".png")) << name.toStdString();
        return picture;
    };
    const QImage light = save("results-light", 1.0);
    save("results-light@2x", 2.0);
    // The sample lies 30 pixels from the right edge at half height, x 1410 and y 250 here, where
    // the background is expected.
    EXPECT_GT(qGray(light.pixel(light.width() - 30, light.height() / 2)), 200) << "the light background";

    pane->setPalette(darkPalette());
    // The wheel's background comes from this setting and not from the palette, so the dark look
    // needs both changes. The colour has a grey value of 28, well below the 60 allowed below.
    UserDefaults::standardUserDefaults().setObject(zbUserDefaultsDataForColor(QColor(28, 28, 30)),
                                                   "VKResultsBackgroundColour");
    wheel()->updateHoveredDoc(*hover);
    const QImage dark = save("results-dark", 1.0);
    save("results-dark@2x", 2.0);
    EXPECT_LT(qGray(dark.pixel(dark.width() - 30, dark.height() / 2)), 60) << "the dark background";
    // The setting outlives the pane and would darken later tests.
    UserDefaults::standardUserDefaults().removeObjectForKey("VKResultsBackgroundColour");
}

} // namespace
