/*
 * Routes alerts and questions through one process-wide pointer. current() reads it at each call,
 * so a later install() takes effect at once for new calls, while a reference already handed out
 * still points to the earlier prompts.
 */
#include "foundation/UserPrompts.h"

#include "foundation/UnwiredLink.h"

#include <QDebug>

#include <atomic>

namespace {

class LoggedPrompts : public UserPrompts {
public:
    void alert(AlertStyle style, const QString& title, const QString& message) override
    {
        if (style == AlertStyle::Warning)
            qWarning("%s: %s", qPrintable(title), qPrintable(message));
        else
            qInfo("%s: %s", qPrintable(title), qPrintable(message));
    }

    bool confirm(const QString& title, const QString& message, const QString&, const QString&) override
    {
        qWarning("%s: %s (not confirmed: no window to ask in)", qPrintable(title), qPrintable(message));
        return false;
    }
};

// Atomic because install() may run while other threads are in current().
std::atomic<UserPrompts*> sInstalled{nullptr};

} // namespace

UserPrompts& UserPrompts::current()
{
    // Loaded once, so the pointer tested is the pointer returned even if install(nullptr) comes
    // between.
    if (UserPrompts* installed = sInstalled.load())
        return *installed;
    reportUnwiredLink("UserPrompts::install", "alerts go to the log and every question is answered \"cancel\"");
    return log();
}

UserPrompts& UserPrompts::log()
{
    static auto* sLogged = new LoggedPrompts;   // never freed: workers may report while the process exits
    return *sLogged;
}

void UserPrompts::install(UserPrompts* prompts)
{
    sInstalled.store(prompts);
}
