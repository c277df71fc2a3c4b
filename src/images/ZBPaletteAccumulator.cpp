/*
 * Adds up how often each colour index occurs over many palettes, with the number of palettes and
 * of those with transparency, and gives the sums out as fractions or as rows of text. Counting
 * goes through countPalette, which decides whether a palette counts at all and what each slot
 * weighs. Accumulators filled separately can be merged in any order, since merging is plain
 * addition. Nothing here locks. The time stamp text is built apart from the totals, from a file's
 * status.
 */
#include "images/ZBPaletteAccumulator.h"

#include "images/ZBDocPalette.h"
#include "platform/files/FileStatus.h"
#include "platform/paths/StandardFolders.h"

#include <QFile>

namespace {

// In a weighted count slots 0..7 weigh 8..1 and the rest 1 each; otherwise every slot weighs 1.
int slotWeight(int slot, bool weighted)
{
    if (!weighted)
        return 1;
    return slot < 8 ? 8 - slot : 1;
}

} // namespace

void ZBPaletteAccumulator::addPalette(const ZBDocPalette* palette)
{
    countPalette(palette, false);
}

void ZBPaletteAccumulator::addTotals(const ZBPaletteAccumulator& other)
{
    grandTotalDocs += other.grandTotalDocs;
    totalDocsWithAlpha += other.totalDocsWithAlpha;
    for (size_t i = 0; i < colorTotals.size(); ++i)
        colorTotals[i] += other.colorTotals[i];
}

void ZBPaletteAccumulator::countPalette(const ZBDocPalette* palette, bool weighted)
{
    // Slots fill from the front, so -1 in the first means no colours; such a palette adds nothing
    // to the document or alpha counts either.
    if (!palette || palette->rawColors()[0] == -1)
        return;
    ++grandTotalDocs;
    if (palette->hasAlpha())
        ++totalDocsWithAlpha;
    const int8_t* colors = palette->rawColors();
    for (int slot = 0; slot < kPaletteSlots; ++slot) {
        // The range check skips unused slots (-1) and keeps the index inside colorTotals.
        if (colors[slot] >= 0 && colors[slot] < kPaletteColourCount)
            colorTotals[size_t(colors[slot])] += slotWeight(slot, weighted);
    }
}

QVariantList ZBPaletteAccumulator::statsArray() const
{
    // With nothing counted the divisor is 1, which gives zeros instead of a division by zero. A
    // colour held once by 3 of 4 palettes gives 0.75.
    const double divisor = grandTotalDocs > 0 ? grandTotalDocs : 1;
    QVariantList stats;
    stats.reserve(kPaletteColourCount + 2);
    for (int total : colorTotals)
        stats.append(total / divisor);
    stats.append(totalDocsWithAlpha / divisor);
    stats.append(double(grandTotalDocs));
    return stats;
}

ZBPaletteCountList ZBPaletteAccumulator::niceArray() const
{
    QList<QStringList> rows;
    rows.append({QStringLiteral("totalDocs"), QString::number(grandTotalDocs)});
    rows.append({QStringLiteral("alpha"), QString::number(totalDocsWithAlpha)});
    for (int index = 0; index < kPaletteColourCount; ++index) {
        if (colorTotals[index] > 0)
            rows.append({QString::number(index), QString::number(colorTotals[index])});
    }
    return rows;
}

ZBTimeVersionStamp ZBPaletteAccumulator::timeVersionStampString(const QString& path)
{
    const QString unknown = QStringLiteral("txxx") + QLatin1String(kPaletteVersion);
    if (path.isEmpty())
        return unknown;
    const std::optional<FileStatus> status = FileStatus::of(path);
    if (!status)
        return unknown;
    // File times count from 1970 and stamps from 2001, so the difference is taken off first.
    return ZBDocPalette::secondsSince2000ToTimeVersionStampString(status->modified.totalSeconds()
                                                                  - kCFAbsoluteTimeIntervalSince1970);
}

QString ZBPaletteAccumulator::statsFilePath()
{
    return StandardFolders::mapPath(QStringLiteral("~/Library/Preferences/com.nembic.palette.plist"));
}
