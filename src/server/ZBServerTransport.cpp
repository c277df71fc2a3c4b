#include "server/ZBServer.h"

#include "documents/DocumentIndex.h"

#include <QDebug>

#include <exception>
#include <mutex>

namespace {

std::mutex sAnswersWaitForLock;
std::function<bool()> sAnswersWaitFor;   // empty: the index's load

bool readyToAnswer()
{
    std::function<bool()> ready;
    {
        const std::lock_guard guard(sAnswersWaitForLock);
        ready = sAnswersWaitFor;
    }
    return ready ? ready() : DocumentIndex::waitUntilLoaded();
}

} // namespace

void ZBServer::setAnswersWaitFor(std::function<bool()> ready)
{
    const std::lock_guard guard(sAnswersWaitForLock);
    sAnswersWaitFor = std::move(ready);
}

void ZBServer::handleRequest(const ZBQueueRequestRef& request)
{
    // Whatever happens here the request is handed back: the in-process queue has one request in
    // flight, and one never answered would stop every window's queries behind it.
    QByteArray data;
    try {
        // Every answer stands on the index: one asked for while its store loads (the first
        // window's, which shows meanwhile) is given once it has loaded, and none once the program
        // ends first.
        if (readyToAnswer())
            data = dataForURI(request->fullURL());
    } catch (const std::exception& e) {
        qWarning("query server: %s failed: %s", qUtf8Printable(request->fullURL()), e.what());
    } catch (...) {
        qWarning("query server: %s failed", qUtf8Printable(request->fullURL()));
    }
    request->setData(std::move(data));
    request->performRequestCompleted();
}
