#pragma once

// What the search-client tests share: a window's search controller over a transport the test
// answers by hand, sections registered with it, and notifications counted as they are posted.

#include "requests/RequestTestSupport.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/plist/PropertyList.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"
#include "searchclient/VKSectionViewController.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace SearchClientTest {

// The notifications of some names, in the order posted, as "name object".
class PostedNotifications : public QObject {
public:
    explicit PostedNotifications(const QStringList& names)
    {
        for (const QString& name : names) {
            NotificationCenter::defaultCenter().addObserver(
                name, {},
                [this](const Notification& n) {
                    const QString object = n.object.canConvert<QObject*>() && n.object.value<QObject*>()
                        ? QStringLiteral("controller")
                        : n.object.toString();
                    posted.append(n.name + QLatin1Char(' ') + object);
                },
                this);
        }
    }
    QStringList posted;
};

class SearchClientFixture : public testing::Test {
protected:
    RequestTest::FakeClock queueClock;
    std::shared_ptr<RequestTest::ManualTransport> queue = RequestTest::ManualTransport::make(queueClock, 4);
    double now = 800000000.0;   // the controller's clock, seconds since 2001
    std::unique_ptr<VKSearchController> controller = std::make_unique<VKSearchController>(
        VKSearchController::Servers{queue, nullptr}, nullptr, [this] { return now; });

    // A section of that name registered with the controller; the test owns its controller.
    std::unique_ptr<VKSectionViewController> addSection(const QString& name)
    {
        auto view = std::make_unique<VKSectionViewController>();
        view->section()->setSectionName(name);
        controller->addSection(view->sectionRef());
        return view;
    }

    // The URLs launched so far, once every launch pass queued before has run.
    QStringList launched()
    {
        queue->drain();
        return queue->launchedURLs();
    }

    // Answers the launched request for url with a property list, or raw bytes, and waits until the
    // main thread has heard it.
    void answer(const QString& url, const QVariantMap& reply) { answerBytes(url, PropertyList::encode(reply)); }
    void answerBytes(const QString& url, const QByteArray& bytes)
    {
        queue->drain();
        // The latest launch of the URL: a poll asks the same URL again and again.
        ZBQueueRequestRef request;
        for (const ZBQueueRequestRef& launch : queue->launched()) {
            if (launch->url() == url)
                request = launch;
        }
        ASSERT_TRUE(request) << url.toStdString();
        // Answered on this thread, the reply is queued to this thread's clients at once.
        queue->answer(request, bytes);
        QCoreApplication::sendPostedEvents();
    }
};

} // namespace SearchClientTest
