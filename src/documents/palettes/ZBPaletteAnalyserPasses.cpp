// The analyser's passes: the full pass of the current palette version, the clearing pass and
// the one-time removal of the older attribute.

#include "documents/palettes/ZBPaletteAnalyser.h"

#include "documents/palettes/PalettePassRunner.h"
#include "documents/palettes/ZBPaletteCache.h"
#include "foundation/UserPrompts.h"
#include "images/ZBPaletteAccumulator.h"
#include "images/ZBPaletteColour.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/mdindex/queries/MetadataQuery.h"
#include "platform/strings/StringTables.h"
#include "platform/threads/DetachedThread.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/StoppableWait.h"
#include "platform/xattr/ExtendedAttributes.h"
#include "xelvar/Xelvar.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

#include <algorithm>

namespace {

// The three version keys work together. BuildStarted says which version LastDone counts for, so
// LastDone is worth reading only while BuildStarted equals the current version, and VersionNumber
// is written only after a building pass has run to its end.
const QString kPaletteVersionNumber = QStringLiteral("PaletteVersionNumber");
const QString kPaletteVersionNumberBuildStarted = QStringLiteral("PaletteVersionNumberBuildStarted");
const QString kPaletteVersionLastDone = QStringLiteral("PaletteVersionLastDone");
const QString kDoneRemovingOldPalettes = QStringLiteral("VKDoneRemovingOldPalettes");

constexpr qsizetype kMaxImages = 500000;
constexpr qsizetype kResumeEvery = 1000;

// Taken by compare-and-swap in startPass and given back by the pass thread, or by startPass itself
// when no thread came up. The one-time removal does not use it and may run beside a pass.
std::atomic<bool> sPassRunning{false};
std::atomic<qint64> sPassDelayMs{20000};
std::atomic<qint64> sRemovalDelayMs{35000};

UserDefaults& defaults()
{
    return UserDefaults::standardUserDefaults();
}

QString version()
{
    return QLatin1String(kPaletteVersion);
}

// False when the wait was cut short (terminating, or, when followed, the pass stopped).
bool waitBeforeWork(qint64 ms, bool followKeepGoing)
{
    // The one-time removal passes false here, because stopALLAnalysingPalletes is meant for the
    // passes and must not cut its wait short. Termination ends both waits.
    return waitUnless(std::chrono::milliseconds(ms), [followKeepGoing] {
        return gIsTerminating.load() || (followKeepGoing && !gKeepGoing.load());
    });
}

// The results of a query run once, synchronously; null when it cannot be made or run.
std::unique_ptr<MetadataQuery> runQuery(const QString& text)
{
    std::unique_ptr<MetadataQuery> query = MetadataQuery::create(text);
    if (!query)
        return nullptr;
    query->setMaxCount(kMaxImages);
    if (!query->execute(MetadataQuery::Mode::Synchronous, MetadataQuery::Updates::Once))
        return nullptr;
    return query;
}

// The results in path order: a pass resumed after a restart must meet its images in the same
// order, whatever order the index hands them out in.
std::vector<MDItemRef> sortedByPath(const std::vector<MDItemRef>& items)
{
    // Each path is read once and kept beside its item, so the sort compares stored strings instead
    // of asking the items again. Null items are not allowed here.
    std::vector<std::pair<QString, MDItemRef>> keyed;
    keyed.reserve(items.size());
    for (const MDItemRef& item : items)
        keyed.emplace_back(item->path(), item);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<MDItemRef> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed)
        sorted.push_back(std::move(entry.second));
    return sorted;
}

} // namespace

bool ZBPaletteAnalyser::passRunning()
{
    return sPassRunning.load();
}

void ZBPaletteAnalyser::setPassDelays(std::chrono::milliseconds pass, std::chrono::milliseconds removal)
{
    sPassDelayMs.store(pass.count());
    sRemovalDelayMs.store(removal.count());
}

bool ZBPaletteAnalyser::startNewThreadAnalysingPalettes(bool doAll)
{
    // Refused before any default changes: the running pass owns the resume point.
    if (passRunning()) {
        qWarning() << "A palette pass is running already; another is not started";
        return false;
    }
    if (defaults().stringForKey(kPaletteVersionNumber) == version()) {
        gPalettesUpToDate.store(true);
        ZBPaletteColour::paletteArray();
        if (!doAll)
            return false;
    } else {
        // A resume point counted for another version would skip images still holding that
        // version's palettes. With 4000 stored for an older version, the new build starts at 0;
        // with 4000 stored for this one, it is left for the pass to pick up.
        if (defaults().stringForKey(kPaletteVersionNumberBuildStarted) != version())
            defaults().setInteger(0, kPaletteVersionLastDone);
        ZBPaletteColour::paletteArray();
        // Images with a palette of an older version must be visited too, and the narrower query
        // finds only those with no palette at all.
        doAll = true;
    }
    return startPass(doAll, false);
}

bool ZBPaletteAnalyser::startNewThreadClearingPalettes()
{
    return startPass(false, true);
}

bool ZBPaletteAnalyser::startPass(bool doAll, bool clearing)
{
    bool expected = false;
    // The check in startNewThreadAnalysingPalettes is only an early way out. Two threads may both
    // get past it, and this exchange lets just one of them go on.
    if (!sPassRunning.compare_exchange_strong(expected, true)) {
        qWarning() << "A palette pass is running already; another is not started";
        return false;
    }
    if (!clearing)
        QFile::remove(ZBPaletteAccumulator::statsFilePath());
    // Must be set before the thread starts: the pass looks at it during its opening wait and would
    // give up at once if it were still clear from an earlier stop.
    gKeepGoing.store(true);
    const bool started = startDetachedThread(
        QStringLiteral("Palette pass"),
        [doAll, clearing] {
            ZBPaletteAnalyser analyser(doAll);
            analyser.crunchThroughMakingXelvarPalleteInformation(clearing);
            // Reached however the pass ends, since its early exits are plain returns from the call
            // above.
            sPassRunning.store(false);
        },
        ThreadCounting::NotCounted);
    // With no thread to clear the flag, every later pass would be refused.
    if (!started)
        sPassRunning.store(false);
    return started;
}

void ZBPaletteAnalyser::crunchThroughMakingXelvarPalleteInformation(bool clearing)
{
    // A pass stopped during this wait has changed no defaults, so the next start finds the same
    // resume point.
    if (!waitBeforeWork(sPassDelayMs.load(), true))
        return;
    const QString images = QStringLiteral("(kMDItemContentTypeTree == \"public.image\")");
    const QString text = (clearing || _doAll) ? images : images + QStringLiteral(" && (kNembicPalette != *)");
    const std::unique_ptr<MetadataQuery> query = runQuery(text);
    if (!query)
        return;
    const std::vector<MDItemRef> items = sortedByPath(query->results());
    const qsizetype count = qsizetype(items.size());

    qsizetype start = 0;
    if (clearing) {
        // The build's resume point is void once palettes are being removed, and the version is no
        // longer complete, even if this pass is stopped before its end.
        defaults().removeObjectForKey(kPaletteVersionNumber);
        defaults().setInteger(0, kPaletteVersionLastDone);
    } else {
        // Recorded once the query has succeeded. Until then a start for a new version just sets
        // the resume point to 0 again.
        defaults().setObject(version(), kPaletteVersionNumberBuildStarted);
        if (_doAll)
            start = defaults().integerForKey(kPaletteVersionLastDone);
        // The index may hold fewer images than when the point was saved: 3000 saved with 2500
        // found now starts over at 0. Going over finished images again is cheap, as the step skips
        // those with a current palette.
        if (start < 0 || start > count)
            start = 0;
    }
    qInfo().noquote() << QStringLiteral("found %1 images to add pallette info to").arg(count);

    qsizetype saved = start;
    PalettePassRunner runner;
    // The lambdas refer to this function's locals, so none of them may be called after run
    // returns. Steps run on several threads and only read items.
    runner.step = [&](qsizetype index) {
        if (clearing) {
            clearXelvarPalleteInformation(items[size_t(index)]);
            return true;
        }
        // Passing false keeps palettes already of the current version, even in a full pass.
        return setXelvarPalleteInformation(items[size_t(index)], false);
    };
    runner.shouldStop = [] { return gIsTerminating.load() || !gKeepGoing.load(); };
    runner.report = [&](const PalettePassProgress& progress) {
        if (clearing)
            return;
        const qsizetype resume = palettePassResumeIndex(progress.lowWater, start, kResumeEvery);
        // Progress is reported more often than the resume point moves; the default is written only
        // when it has changed.
        if (resume != saved) {
            saved = resume;
            defaults().setInteger(resume, kPaletteVersionLastDone);
        }
    };
    // An unfinished build leaves its last resume point and no completed version, so the next start
    // continues from there.
    if (!runner.run(start, count))
        return;

    if (clearing) {
        doneWithClearingOrSettingPaletteInfo(QStringLiteral("Done clearing palettes"));
        defaults().removeObjectForKey(kPaletteVersionNumber);
    } else {
        gPalettesUpToDate.store(true);
        defaults().setObject(version(), kPaletteVersionNumber);
    }
    // The next full pass, even one asked for while the version is complete, must begin at the
    // first image.
    defaults().setInteger(0, kPaletteVersionLastDone);
    // Comes last because it goes through all the results again and gives up on termination; by
    // then the pass's outcome is already recorded.
    ZBPaletteCache::writePaletteStats(*query);
}

void ZBPaletteAnalyser::doneWithClearingOrSettingPaletteInfo(const QString& messageKey)
{
    const QString table = QStringLiteral("ServerStrings");
    const QString title = StringTables::localizedString(QStringLiteral("Palette changes done"), table);
    const QString message = StringTables::localizedString(messageKey, table);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued, so the pass thread does not wait for the user to answer. The texts are captured by
    // value because this function has returned by the time they are shown.
    QMetaObject::invokeMethod(
        app, [title, message] { UserPrompts::current().alert(UserPrompts::AlertStyle::Informational, title, message); },
        Qt::QueuedConnection);
}

bool ZBPaletteAnalyser::clearOutOldPalettes()
{
    if (defaults().boolForKey(kDoneRemovingOldPalettes))
        return false;
    return startDetachedThread(QStringLiteral("Old palette removal"), [] { crunchThroughRemovingOldPaletteInfo(); },
                               ThreadCounting::NotCounted);
}

void ZBPaletteAnalyser::crunchThroughRemovingOldPaletteInfo()
{
    if (!waitBeforeWork(sRemovalDelayMs.load(), false))
        return;
    const std::unique_ptr<MetadataQuery> query = runQuery(QStringLiteral("(kXVPalette == *)"));
    if (!query)
        return;
    qInfo().noquote() << QStringLiteral("one time removal of %1 old palettes").arg(query->resultCount());
    const QString attribute = Xelvar::spotlightKey(kXVPalette);
    for (const MDItemRef& item : query->results()) {
        // Leaving here keeps the done flag unset, so the removal is started again on a later run.
        if (gIsTerminating.load())
            return;
        ExtendedAttributes::remove(item->path(), attribute);
    }
    defaults().setBool(true, kDoneRemovingOldPalettes);
}
