/*
 * Boils the colour counts of a set of documents down to a few leading colours, and derives from
 * them a palette text or the colours for a search. Both routes parse the given texts into one
 * accumulator and take its highest totals. The search route also weighs each colour by its share
 * of documents, read from a statistics file. Those statistics sit in one process-wide list guarded
 * by a lock, and each request for them reads the file again.
 */
#include "images/ZBPaletteAccumulator.h"

#include "images/ZBDocPalette.h"
#include "platform/plist/PropertyList.h"

#include <algorithm>
#include <mutex>
#include <numeric>

namespace {

constexpr int kRepresentativeColours = 15;
// A text of at most this many characters holds no colour worth counting.
constexpr int kShortestPaletteText = 5;

// The statistics last read from the file, shared by the browser's requests and the palette threads.
struct SharedStats {
    std::mutex lock;   // the standard one, whose hand-overs the thread sanitizer sees
    QVariantList stats;
};

SharedStats& sharedStats()
{
    static auto* shared = new SharedStats;  // never destroyed: palette threads may outlive main()
    return *shared;
}

QVariantList readStatsFile()
{
    const PropertyList::DecodeResult read = PropertyList::readFile(ZBPaletteAccumulator::statsFilePath());
    // A failed read and a root value that is not a list both end as an empty list, which the
    // callers treat as having no statistics.
    if (!read.ok() || read.value.typeId() != QMetaType::QVariantList)
        return {};
    return read.value.toList();
}

// How rare a run of colours must be, by its expected share of documents, for a colour filter
// over fileCount files to stop adding colours.
double searchThreshold(qsizetype fileCount, bool closeMatch)
{
    // The factors build on one another: for a loose match one file gives 0.0002, two give 0.007,
    // three 0.028 and four or more 0.112. A higher threshold is reached sooner, so more files mean
    // fewer colours.
    double threshold = closeMatch ? 0.000014 : 0.0002;
    if (fileCount > 1)
        threshold *= 35;
    if (fileCount > 2)
        threshold *= 4;
    if (fileCount > 3)
        threshold *= 4;
    return threshold;
}

} // namespace

void ZBPaletteAccumulator::addPaletteWithWeighting(const ZBDocPalette* palette)
{
    countPalette(palette, true);
}

QList<int> ZBPaletteAccumulator::representativePalette() const
{
    std::array<int, kPaletteColourCount> order;
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps equal totals in index order, so the same counts give the same palette
    // each time.
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return colorTotals[size_t(a)] > colorTotals[size_t(b)]; });
    QList<int> palette;
    for (int index : order) {
        // Totals are in falling order, so the first zero means no counted colour is left. The
        // result may be shorter than the limit, or empty.
        if (palette.size() == kRepresentativeColours || colorTotals[size_t(index)] == 0)
            break;
        palette.append(index);
    }
    return palette;
}

QList<int> ZBPaletteAccumulator::representedPaletteOfTexts(const QStringList& paletteTexts)
{
    ZBPaletteAccumulator accumulator;
    for (const QString& text : paletteTexts) {
        if (text.size() <= kShortestPaletteText)
            continue;
        const std::optional<ZBDocPalette> palette = ZBDocPalette::initWithString(text);
        // A text that does not parse is still passed on, as a null palette. The pointer is good
        // only during this call, because the palette dies with the loop pass.
        accumulator.addPaletteWithWeighting(palette ? &*palette : nullptr);
    }
    return accumulator.representativePalette();
}

QString ZBPaletteAccumulator::likenessPaletteOfTexts(const QStringList& paletteTexts)
{
    if (paletteTexts.isEmpty())
        return {};
    // A single text is returned unchanged, which keeps whatever it holds beyond the leading
    // colours.
    if (paletteTexts.size() == 1)
        return paletteTexts.first();
    QString text = QLatin1String(kPaletteLeadingString);
    for (int index : representedPaletteOfTexts(paletteTexts))
        text += QString::number(index) + QLatin1Char('.');
    return text + QStringLiteral("txxx") + QLatin1String(kPaletteVersion);
}

QList<int> ZBPaletteAccumulator::searchColorsOfTexts(const QStringList& paletteTexts, bool closeMatch)
{
    QList<int> colours;
    if (paletteTexts.isEmpty())
        return colours;
    const double threshold = searchThreshold(paletteTexts.size(), closeMatch);
    double expectedShare = 1.0;
    for (int index : representedPaletteOfTexts(paletteTexts)) {
        colours.append(index);
        // The shares are multiplied as if the colours occurred independently. With two files and a
        // loose match, shares of 0.1 and 0.05 give 0.005, below 0.007, so two colours are enough.
        // Without statistics the product is 0 and the loop also ends at two.
        expectedShare *= fractionOfDocsWithThisColor(index);
        if (colours.size() >= 2 && expectedShare < threshold)
            break;
    }
    return colours;
}

double ZBPaletteAccumulator::fractionOfDocsWithThisColor(int index)
{
    const QVariantList stats = storedStatsArray();
    if (stats.isEmpty())
        return 0.0;
    // The last entry is not used as a colour's share: a list of 84 entries answers for 0 to 82.
    // Other indices get the fixed 0.1.
    if (index >= 0 && index < stats.size() - 1)
        return stats[index].toDouble();
    return 0.1;
}

QVariantList ZBPaletteAccumulator::storedStatsArray()
{
    // This takes and releases the lock itself, so it must run before the guard below; the mutex is
    // not recursive. Another thread may replace the list in between, and the copy returned is then
    // the newer one.
    buildStoredStatsArray();
    SharedStats& shared = sharedStats();
    const std::lock_guard guard(shared.lock);
    return shared.stats;
}

void ZBPaletteAccumulator::buildStoredStatsArray()
{
    // The file is read before the lock is taken, so a slow disk does not hold up threads that only
    // want the list.
    QVariantList stats = readStatsFile();
    SharedStats& shared = sharedStats();
    const std::lock_guard guard(shared.lock);
    shared.stats = std::move(stats);
}
