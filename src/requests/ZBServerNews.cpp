#include "requests/ZBServerNews.h"

#include "platform/threads/PerformOnThread.h"

#include <algorithm>

int ZBServerNews::addListener(QObject* context, Listener listener)
{
    Q_ASSERT_X(context, "ZBServerNews::addListener", "a listener is called on its context's thread");
    const std::lock_guard<std::mutex> guard(_lock);
    const int token = _nextToken++;
    _listeners.push_back({token, context, std::move(listener)});
    return token;
}

void ZBServerNews::removeListener(int token)
{
    const std::lock_guard<std::mutex> guard(_lock);
    std::erase_if(_listeners, [token](const Entry& entry) { return entry.token == token; });
}

void ZBServerNews::announce() const
{
    // Queued under the lock: a context whose listener is still listed has not begun to be destroyed,
    // and once it is, Qt drops the calls posted to it.
    const std::lock_guard<std::mutex> guard(_lock);
    for (const Entry& entry : _listeners)
        performOnThread(entry.context, entry.listener, Wait::No);
}
