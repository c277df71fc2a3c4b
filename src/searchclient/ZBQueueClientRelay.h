#pragma once

// A request-queue client standing in for a QObject that may be deleted before its replies come:
// the queue keeps its clients alive by shared ownership, which a QObject owned by its parent
// cannot give. The relay forwards replies to its owner while the owner lives and drops them once
// it is gone. Replies are asked for on the owner's thread, so the check and the call are not torn.

#include "requests/ZBQueueRequest.h"

#include <QObject>
#include <QPointer>

#include <functional>

class ZBQueueClientRelay final : public ZBRequestQueueClient {
public:
    using Handler = std::function<void(const ZBQueueRequestRef&)>;

    // failed, when given, hears the requests that could not be answered.
    ZBQueueClientRelay(QObject* owner, Handler succeeded, Handler failed = {})
        : _owner(owner)
        , _succeeded(std::move(succeeded))
        , _failed(std::move(failed))
    {
    }

    void requestSucceeded(const ZBQueueRequestRef& request) override
    {
        if (_owner)
            _succeeded(request);
    }

    void requestFailed(const ZBQueueRequestRef& request) override
    {
        if (_owner && _failed)
            _failed(request);
    }

private:
    QPointer<QObject> _owner;
    Handler _succeeded;
    Handler _failed;
};
