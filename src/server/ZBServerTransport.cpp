#include "server/ZBServer.h"

#include <QDebug>

#include <exception>

void ZBServer::handleRequest(const ZBQueueRequestRef& request)
{
    // Whatever happens here the request is handed back: the in-process queue has one request in
    // flight, and one never answered would stop every window's queries behind it.
    QByteArray data;
    try {
        data = dataForURI(request->fullURL());
    } catch (const std::exception& e) {
        qWarning("query server: %s failed: %s", qUtf8Printable(request->fullURL()), e.what());
    } catch (...) {
        qWarning("query server: %s failed", qUtf8Printable(request->fullURL()));
    }
    request->setData(std::move(data));
    request->performRequestCompleted();
}
