#pragma once

// Helpers of the cloud tests: a section controller whose section takes replies as the server
// would send them, reply items, a window that records what a cloud asks of it, and mouse events
// sent straight to a cloud.

#include "clouds/VKCloudView.h"
#include "controls/VKToolTip.h"
#include "platform/plist/PropertyList.h"
#include "requests/ZBQueueRequest.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"
#include "searchclient/VKSectionViewController.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <memory>

namespace CloudTest {

// An item of a reply: "title", "count" and a "url" made from the title, plus any further keys.
inline QVariantMap item(const QString& title, const QString& count, const QVariantMap& more = {})
{
    QVariantMap map{{QStringLiteral("title"), title},
                    {QStringLiteral("count"), count},
                    {QStringLiteral("url"), QStringLiteral("state=") + title + QLatin1Char('&')}};
    for (auto it = more.begin(); it != more.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

inline QVariantMap selected(QVariantMap map)
{
    map.insert(QStringLiteral("clickRemoves"), QStringLiteral("yes"));
    return map;
}

// A section controller in a window of its own search, whose section takes the replies handed in.
struct CloudSection {
    VKSearchController search{VKSearchController::Servers{}};
    VKSectionViewController controller;

    CloudSection() { controller.section()->setSearchController(&search); }

    // The section takes a reply whose main category holds items, with further reply keys.
    void reply(const QVariantList& items, const QVariantMap& more = {})
    {
        QVariantMap reply = more;
        reply.insert(QStringLiteral("mainCategoryID"), QStringLiteral("main"));
        reply.insert(QStringLiteral("categoriesList"),
                     QVariantList{QVariantMap{{QStringLiteral("ID"), QStringLiteral("main")}, {QStringLiteral("items"), items}}});
        auto request = std::make_shared<ZBQueueRequest>(controller.section()->sectionURLStringWithFilter());
        request->setData(PropertyList::encode(reply));
        controller.section()->requestSucceeded(request);
    }
};

// A window that keeps what a cloud shows in it.
struct RecordingWindow : VKCloudWindow {
    QLabel* field = new QLabel;
    VKSimpleToolTip tooltip{field};
    QStringList paths;
    int results = 0;

    VKSimpleToolTip* simpleToolTip() const override { return const_cast<VKSimpleToolTip*>(&tooltip); }
    void showPathStatus(const QString& path) override { paths.append(path.isNull() ? QStringLiteral("<none>") : path); }
    int numberOfResults() const override { return results; }
};

inline void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

inline void press(QWidget& widget, QPointF at)
{
    send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}

inline void release(QWidget& widget, QPointF at)
{
    send(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

inline void drag(QWidget& widget, QPointF to)
{
    send(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
}

inline void hover(QWidget& widget, QPointF to)
{
    send(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::NoButton);
}

} // namespace CloudTest
