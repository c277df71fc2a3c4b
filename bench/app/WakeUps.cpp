/*
 * Gathers two kinds of count: events, tallied by the filter from construction on, and context
 * switches, fetched from /proc only when read() is called. The switch figures run from each
 * thread's start, so a span is described by the difference of two readings.
 */
#include "WakeUps.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>

#include <unistd.h>

namespace {

long voluntarySwitches(const QString& statusPath)
{
    QFile status(statusPath);
    // A thread can end between the listing and this open; it then adds 0.
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // Matching at the line's start keeps out nonvoluntary_ctxt_switches.
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
    return 0;
}

} // namespace

WakeUps::WakeUps()
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool WakeUps::eventFilter(QObject*, QEvent* event)
{
    ++_events;
    if (event->type() == QEvent::Timer)
        ++_timerEvents;
    // False lets the event go on to its receiver.
    return false;
}

WakeCounts WakeUps::read() const
{
    WakeCounts counts{_timerEvents, _events, 0, 0};
    // On Linux the main thread's id equals the process id.
    counts.mainThreadSwitches = voluntarySwitches(QStringLiteral("/proc/self/task/%1/status").arg(::getpid()));
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads)
        counts.processSwitches += voluntarySwitches(QStringLiteral("/proc/self/task/%1/status").arg(thread));
    return counts;
}

WakeCounts operator-(const WakeCounts& later, const WakeCounts& earlier)
{
    return {later.timerEvents - earlier.timerEvents, later.events - earlier.events,
            later.mainThreadSwitches - earlier.mainThreadSwitches, later.processSwitches - earlier.processSwitches};
}
