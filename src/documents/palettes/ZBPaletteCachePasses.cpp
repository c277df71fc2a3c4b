// The palette passes of the palette cache: every registered document's palette brought up to
// date with its file, several times after start-up, the colour statistics written after each.

#include "documents/palettes/ZBPaletteCache.h"

#include "documents/ZBDocCache.h"
#include "documents/palettes/PalettePassRunner.h"
#include "images/ZBPaletteAccumulator.h"
#include "platform/plist/PropertyList.h"
#include "platform/threads/DetachedThread.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/StoppableWait.h"

#include <QDebug>


namespace {

constexpr int kPasses = 8;
constexpr std::chrono::milliseconds kFirstWait = std::chrono::seconds(30);
// Progress goes to the windows only in passes that recompute more than this many palettes, and
// then every kProgressEvery documents.
constexpr qsizetype kQuietPass = 400;
constexpr qsizetype kProgressEvery = 100;

} // namespace

void ZBPaletteCache::startPalettePasses()
{
    startDetachedThread(QStringLiteral("Palette passes"), [] { updatePalettes(waitUnlessTerminating); },
                        ThreadCounting::NotCounted);
}

void ZBPaletteCache::updatePalettes(const Sleep& sleep)
{
    // The wait doubles before each pass runs, so the waits are 30 s, 60 s, 120 s and so on up to
    // 3840 s before the eighth pass: 7650 s in all, plus the time the passes take.
    std::chrono::milliseconds wait = kFirstWait;
    for (int pass = 0; pass < kPasses; ++pass) {
        if (!sleep(wait))
            return;
        wait *= 2;
        runPalettePass();
    }
}

qsizetype ZBPaletteCache::runPalettePass()
{
    // The list is taken once, so the indices given to the runner and the total stay fixed even if
    // documents are registered during the pass.
    const QList<ZBDocRef> docs = ZBDocCache::allDocs();
    const qsizetype total = docs.size();
    PalettePassProgress last;
    PalettePassRunner runner;
    runner.step = [&docs](qsizetype index) { return docs.at(index)->updatePalette(); };
    runner.shouldStop = [] { return gIsTerminating.load(); };
    // last keeps the previous report, which gives progressToReport the start of each move; its
    // worked count is also what the pass returns.
    runner.report = [&](const PalettePassProgress& progress) {
        if (const qsizetype mark = progressToReport(last.done, progress.done, progress.worked, total))
            sendProgressMessageToServer(int(mark), int(total));
        last = progress;
    };
    // A run that ends early leaves the statistics as they were and sends no end message.
    if (!runner.run(0, total))
        return last.worked;

    ZBPaletteAccumulator accumulator;
    for (const ZBDocRef& doc : docs)
        accumulator.addPalette(doc->palette().get());
    writeStats(accumulator);
    // The end is sent here because progressToReport answers 0 for a mark at the total.
    sendProgressMessageToServer(int(total), int(total));
    return last.worked;
}

qsizetype ZBPaletteCache::progressToReport(qsizetype previousDone, qsizetype done, qsizetype worked, qsizetype total)
{
    // With 450 palettes computed of 2000 documents, a move from 1180 to 1320 gives mark 1300,
    // which is reported; the next move to 1390 gives 1300 again, not above 1320, so 0.
    const qsizetype mark = (done / kProgressEvery) * kProgressEvery;
    if (worked <= kQuietPass || mark <= previousDone || mark >= total)
        return 0;
    return mark;
}

void ZBPaletteCache::writeStats(const ZBPaletteAccumulator& accumulator)
{
    QString error;
    // A failed write is only logged, and the read back below runs either way.
    if (!PropertyList::writeFile(ZBPaletteAccumulator::statsFilePath(), accumulator.statsArray(),
                                 PropertyList::Format::Xml, &error))
        qWarning() << "The colour statistics could not be written:" << error;
    ZBPaletteAccumulator::buildStoredStatsArray();
}
