#pragma once

// What the selections tests share: results of the test's own (real files in the test home, with
// their reply items), a window that records what the panel asks of it, and a panel over a real
// wheel and a search controller whose queue the test answers by hand with the files' images.

#include "clientimages/VKImageCache.h"
#include "platform/layers/FakeClock.h"
#include "platform/layers/LayerHostWidget.h"
#include "requests/RequestTestSupport.h"
#include "searchclient/VKSearchController.h"
#include "selections/VKSelectionsView.h"
#include "selections/VKSelectionsViewController.h"
#include "selections/VKSelectionsWindow.h"
#include "support/TestSupport.h"
#include "wheel/ZBCAController.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QMenu>
#include <QRandomGenerator>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace SelectionsTest {

struct SelectedResult : ZBCAImage {
    QVariantMap dict;
    QImage thumbnail;
    QImage imageOfSize(QSizeF) const override { return thumbnail; }
    float rating() const override { return dict.value(QStringLiteral("rating")).toFloat(); }
    QString filePath() const override { return dict.value(QStringLiteral("path")).toString(); }
    QStringList userTags() const override { return dict.value(QStringLiteral("tags")).toStringList(); }
    QString userTagsAsString() const override { return userTags().join(QStringLiteral(", ")); }
    QString widthString() const override { return dict.value(QStringLiteral("width")).toString(); }
    QString heightString() const override { return dict.value(QStringLiteral("height")).toString(); }
    QString name() const override { return dict.value(QStringLiteral("title")).toString(); }
    QVariantMap theItemDict() const override { return dict; }
};
using SelectedResultPtr = std::shared_ptr<SelectedResult>;

// A result for a file at path (not made on disk), of that pixel size.
inline SelectedResultPtr result(const QString& path, QSize size = QSize(1600, 1200))
{
    auto item = std::make_shared<SelectedResult>();
    item->dict = {{QStringLiteral("path"), path},
                  {QStringLiteral("iURL"), QStringLiteral("di/doc")},
                  {QStringLiteral("title"), QFileInfo(path).fileName()},
                  {QStringLiteral("width"), size.width()},
                  {QStringLiteral("height"), size.height()}};
    return item;
}

// What the panel asked of its window.
class RecordingWindow : public VKSelectionsWindow {
public:
    VKSearchController* search = nullptr;
    ZBCAController* wheel = nullptr;
    bool fullscreen = false;
    QString tabTitle;
    QString pathStatus = QStringLiteral("unset");
    QStringList calls;
    QHash<int, QVariantMap> paletteItems;
    QString colourTemplate;
    QList<QVariantMap> clickedPaletteItems;
    int drags = 0;

    VKSearchController* searchController() const override { return search; }
    ZBCAController* caController() const override { return wheel; }
    void setSelectionTabTitle(const QString& title) override { tabTitle = title; }
    void selectionsViewAction() override { calls << QStringLiteral("selections"); }
    void filtersViewAction() override { calls << QStringLiteral("filters"); }
    bool isFullscreen() const override { return fullscreen; }
    void exitFullscreenAction() override
    {
        fullscreen = false;
        calls << QStringLiteral("exitFullscreen");
    }
    void makeResultsFirstResponder() override { calls << QStringLiteral("focusResults"); }
    void showPathStatus(const QString& path) override { pathStatus = path; }
    QStringList commonUserTags(const QList<ZBCAImagePtr>& items, bool) override
    {
        QStringList common = items.isEmpty() ? QStringList() : items.first()->userTags();
        for (const ZBCAImagePtr& item : items)
            common.removeIf([&](const QString& tag) { return !item->userTags().contains(tag); });
        return common;
    }
    QMenu* menuForDocument(const ZBCAImagePtr& item) override
    {
        calls << QStringLiteral("menu ") + item->filePath();
        return new QMenu;
    }
    void editTagsForSelectedFilesAction() override { calls << QStringLiteral("editTags"); }
    void resultsViewKeyDown(QKeyEvent*) override { calls << QStringLiteral("key"); }
    void startDraggingDocuments(const QList<ZBCAImagePtr>&, QWidget*, const ZBCAImagePtr&, QSizeF, QPointF,
                                QMouseEvent*) override
    {
        ++drags;
    }
    void openWhereFroms(const ZBCAImagePtr& item) override { calls << QStringLiteral("open ") + item->filePath(); }
    QVariantMap dictionaryForRawColourIndex(int colourIndex) override { return paletteItems.value(colourIndex); }
    void paletteItemClicked(const QVariantMap& item) override { clickedPaletteItems << item; }
    QString colorMatchFromCurrentURL() const override { return colourTemplate; }
};

// A panel of 600 x 400 beside a wheel, on a window whose queue the test answers.
class SelectionsFixture : public testing::Test {
protected:
    FakeClock clock;
    RequestTest::FakeClock queueClock;
    std::shared_ptr<RequestTest::ManualTransport> queue = RequestTest::ManualTransport::make(queueClock, 64);
    VKSearchController search{VKSearchController::Servers{queue, VKImageCache::initWithServer(queue)}, nullptr,
                              [] { return 800000000.0; }};
    LayerHostWidget wheelView;
    std::unique_ptr<ZBCAController> wheel;
    RecordingWindow window;
    QRandomGenerator random{42};
    std::unique_ptr<VKSelectionsViewController> panel;
    QHash<QString, QString> filesByImageURL;
    int answered = 0;

    void SetUp() override
    {
        wheelView.resize(1440, 500);
        wheel = std::make_unique<ZBCAController>(&wheelView, 1440);
        window.search = &search;
        window.wheel = wheel.get();
        panel = std::make_unique<VKSelectionsViewController>(
            &window, nullptr, VKSelectionsPanelOptions{&random, {QSizeF(1440, 900)}});
        panel->view()->resize(600, 400);
        // A hidden widget hears of its size only once shown (offscreen, so nothing appears).
        panel->view()->show();
        panel->rootLayer()->layoutIfNeeded();
    }
    void TearDown() override
    {
        panel.reset();
        search.windowWillClose();
    }

    VKSelectionsView& view() { return *panel->view(); }

    // Loads items as the wheel's results and selects some of them.
    void load(const QList<SelectedResultPtr>& items)
    {
        QList<ZBCAImagePtr> results(items.begin(), items.end());
        wheel->newResults(results, 0, int(results.size()));
    }
    void select(const QList<SelectedResultPtr>& items)
    {
        wheel->setSelections(QList<ZBCAImagePtr>(items.begin(), items.end()), false);
    }

    // Every image request launched so far, answered with the image of its file scaled to fit the
    // size asked for (a solid colour stands in for a file that is not on disk); returns how many.
    int answerImages(const std::function<QImage(const QString& url, QSize size)>& imageFor)
    {
        queue->drain();
        int count = 0;
        const auto launched = queue->launched();
        for (size_t i = size_t(answered); i < launched.size(); ++i) {
            const ZBQueueRequestRef& request = launched[i];
            const QStringList parts = request->url().split(QLatin1Char('.'));
            const QSize size(parts.value(parts.size() - 3).toInt(), parts.value(parts.size() - 2).toInt());
            const QString base = request->url().left(request->url().size() - (parts.value(parts.size() - 3).size()
                                                                               + parts.value(parts.size() - 2).size()
                                                                               + parts.last().size() + 3));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            imageFor(base, size).save(&buffer, "PNG");
            queue->answer(request, bytes);
            ++count;
        }
        answered = int(launched.size());
        return count;
    }
    // Waits until the panel has heard every image the caches decoded.
    void settle() { QCoreApplication::sendPostedEvents(); }
};

} // namespace SelectionsTest
