// Recent tags in the preferences domain shared with other programs.

#include "xelvar/XelvarPrefs.h"

#include "platform/defaults/UserDefaults.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSet>

#include <atomic>

namespace {

// Keeps a shared list of recently entered tags, newest first. An update synchronises, merges the
// new tags into the stored list, writes it back and synchronises again, so that changes by other
// programs are picked up before the merge. Reads synchronise at most about every ten seconds,
// tracked by two atomics shared by all threads.
const QString kRecentTagsKey = QStringLiteral("recentlyEnteredTags");
constexpr int kRecentTagsLimit = 200;
constexpr double kSynchInterval = 10.0;

// Two threads may both decide to synchronise at the same moment; that is harmless.
std::atomic<double> sLastSynch{0};
std::atomic<bool> sSynchedOnce{false};

UserDefaults& sharedDomain()
{
    return UserDefaults::sharedDomain(QStringLiteral("com.xelvar.shared"));
}

double steadySeconds()
{
    static const QElapsedTimer* clock = [] {
        auto* timer = new QElapsedTimer;
        timer->start();
        return timer;
    }();
    return static_cast<double>(clock->nsecsElapsed()) / 1e9;
}

} // namespace

QStringList XelvarPrefs::recentTags()
{
    synchPrefsIfItsBeenAWhile();
    return sharedDomain().stringArrayForKey(kRecentTagsKey);
}

void XelvarPrefs::updatePrefsRecentTags(const QStringList& oldTags, const QStringList& newTags)
{
    QStringList added;
    for (const QString& tag : newTags) {
        if (!oldTags.contains(tag))
            added.append(tag);
    }
    if (added.isEmpty())
        return;

    synchPrefs();
    const QStringList stored = sharedDomain().stringArrayForKey(kRecentTagsKey);
    QMap<QString, QString> byLowerCase;
    for (const QString& tag : stored)
        byLowerCase.insert(tag.toLower(), tag);
    for (const QString& tag : added)
        byLowerCase.insert(tag.toLower(), tag);

    // The map now serves as the set of tags still to be placed: remove() succeeds once per
    // lower-case form, so the first spelling met wins. Added "Red" with stored "red", "blue" gives
    // "Red", "blue".
    QStringList result;
    const QStringList* const passes[] = {&added, &stored};
    for (const QStringList* pass : passes) {
        for (const QString& tag : *pass) {
            if (byLowerCase.remove(tag.toLower()) > 0)
                result.append(tag);
            if (result.size() > kRecentTagsLimit)
                break;
        }
    }
    sharedDomain().setObject(result, kRecentTagsKey);
    synchPrefs();
}

void XelvarPrefs::synchPrefs()
{
    sharedDomain().synchronize();
}

void XelvarPrefs::synchPrefsIfItsBeenAWhile()
{
    synchPrefsIfItsBeenAWhileAt(steadySeconds());
}

bool XelvarPrefs::synchPrefsIfItsBeenAWhileAt(double nowSeconds)
{
    // The flag lets the first call through whatever the clock says, as steadySeconds() starts near
    // 0. After a synchronise at 3.0, a call at 12.9 returns false and one at 13.0 synchronises.
    if (sSynchedOnce.exchange(true) && nowSeconds - sLastSynch.load() < kSynchInterval)
        return false;
    sLastSynch.store(nowSeconds);
    synchPrefs();
    return true;
}
