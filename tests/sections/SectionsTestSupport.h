#pragma once

// Helpers of the section tests: a window that records what its sections ask of it, a typing
// timer driven by the test's clock, and replies handed to a section as the queue hands them.

#include "searchclient/SearchClientTestSupport.h"

#include "searchclient/VKSectionWindow.h"
#include "sections/VKOneShotTimer.h"

#include <optional>

namespace SectionsTest {

struct RecordingSectionWindow : VKSectionWindow {
    int layouts = 0;
    int frameChanges = 0;
    int paletteUpdates = 0;

    void layoutViewControllers() override { ++layouts; }
    void sectionFrameDidChange(VKSectionViewController*) override { ++frameChanges; }
    void updateSelectionsForNewPalette() override { ++paletteUpdates; }
};

// Fires when the test's clock reaches the time it was last started for.
class ClockTimer : public VKOneShotTimer {
public:
    explicit ClockTimer(double& now) : now(now) {}

    void start(double seconds) override { due = now + seconds; }
    void stop() override { due.reset(); }
    bool isActive() const override { return due.has_value(); }

    // Moves the clock on to t, firing on the way when due.
    void advanceTo(double t)
    {
        now = t;
        if (due && *due <= t + 1e-9) {
            due.reset();
            fire();
        }
    }

private:
    double& now;
    std::optional<double> due;
};

// A reply whose main category holds items, with further reply keys.
inline QVariantMap reply(const QVariantList& items, const QVariantMap& more = {})
{
    QVariantMap map = more;
    map.insert(QStringLiteral("mainCategoryID"), QStringLiteral("main"));
    map.insert(QStringLiteral("categoriesList"),
               QVariantList{QVariantMap{{QStringLiteral("ID"), QStringLiteral("main")}, {QStringLiteral("items"), items}}});
    return map;
}

inline QVariantMap item(const QString& title, const QString& count, const QString& url = QString())
{
    return QVariantMap{{QStringLiteral("title"), title},
                       {QStringLiteral("count"), count},
                       {QStringLiteral("url"), url.isNull() ? QStringLiteral("tag=") + title + QLatin1Char('&') : url}};
}

// The section takes map as the answer to its current query.
inline void deliver(VKSectionViewController& controller, const QVariantMap& map)
{
    auto request = std::make_shared<ZBQueueRequest>(controller.section()->sectionURLStringWithFilter());
    request->setData(PropertyList::encode(map));
    controller.section()->requestSucceeded(request);
}

} // namespace SectionsTest
