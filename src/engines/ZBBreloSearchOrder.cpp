#include "engines/ZBBreloSearchEngine.h"

#include "documents/ZBDocCaches.h"
#include "files/zibUtils.h"
#include "images/PaletteMatchScore.h"
#include "images/ZBDocPalette.h"
#include "platform/threads/ProcessState.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <tuple>

// How the per-request engine orders its results. Sorting reads only facts already cached, taken
// once per document before the sort (the caches may change meanwhile), and sorts stably.

namespace {

constexpr int kMaxPaletteMatches = 200;
constexpr double kMaxSortArea = 14000000.0;

// Process-wide: every engine together waits for the tag caches at most 50 times.
std::atomic<int> sSafetyCount{0};

struct SortKey {
    int colourPosition;   // lower first
    float rating;         // higher first
    qsizetype tagCount;   // higher first
    double area;          // larger first
    auto tied() const { return std::make_tuple(colourPosition, -rating, -tagCount, -area); }
};

} // namespace

bool ZBBreloSearchEngine::tagsUpToDate()
{
    return sMDItemKeywords && sMDItemKeywords->isUpToDate() && sUserTags && sUserTags->isUpToDate();
}

void ZBBreloSearchEngine::waitForTags()
{
    while (!tagsUpToDate() && !gIsTerminating.load() && sSafetyCount.fetch_add(1) < 50)
        QThread::msleep(100);
}

ZBDocList ZBBreloSearchEngine::hasTagsSorted(const ZBDocList& docs, const ZBSearchState& state)
{
    const bool colourSearch = state.isNonGeniusColorSearch();
    const int8_t colour = int8_t(state.firstNonGeniusColor());
    std::vector<std::pair<SortKey, ZBDocRef>> keyed;
    keyed.reserve(size_t(docs.size()));
    {
        std::unique_lock<std::recursive_mutex> tagsLock;
        if (sUserTags)
            tagsLock = std::unique_lock<std::recursive_mutex>(sUserTags->lock());
        for (const ZBDocRef& doc : docs) {
            SortKey key{16, doc->ratingFromCache(), doc->tagNamesOfTypeUserEnteredIfCached_NoLock().size(), 0};
            if (colourSearch) {
                if (const auto palette = doc->paletteIfCached())
                    key.colourPosition = palette->rawColorPosition(colour);
            }
            const QSizeF size = doc->imageSizeIfCached();
            key.area = std::min(std::max(0.0, size.width() * size.height()), kMaxSortArea);
            keyed.emplace_back(key, doc);
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.tied() < b.first.tied(); });
    ZBDocList sorted;
    sorted.reserve(docs.size());
    for (auto& [key, doc] : keyed)
        sorted.append(std::move(doc));
    return sorted;
}

ZBDocList ZBBreloSearchEngine::filterAndSortByPalette(const ZBDocList& docs) const
{
    const std::optional<ZBDocPalette> target = ZBDocPalette::initWithString(_searchState->entirePaletteToMatch());
    if (!target)
        return docs;
    std::vector<std::pair<float, ZBDocRef>> scored;
    for (const ZBDocRef& doc : docs) {
        if (const auto palette = doc->paletteIfCached())
            scored.emplace_back(PaletteMatchScore(target->rawColors(), palette->rawColors()), doc);
    }
    if (scored.empty())
        return docs;
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const float best = scored.front().first;
    ZBDocList kept;
    for (auto& [score, doc] : scored) {
        if (kept.size() >= kMaxPaletteMatches && score != best)
            break;
        kept.append(std::move(doc));
    }
    return kept;
}

void ZBBreloSearchEngine::sortAndSetResults(ZBDocList docs)
{
    if (sortDependingOnPaletteMatch()) {
        setCurrentResults(filterAndSortByPalette(docs));
    } else {
        if (_mdQuerySearchDone.load())
            waitForTags();
        if (tagsUpToDate())
            _resultsSortedCorrectlyAtLastProgress.store(true);
        setCurrentResults(hasTagsSorted(docs, *_searchState));
    }
    resultsChanged();
}

ZBDocList ZBBreloSearchEngine::removeOriginalsThatAreInModified(const ZBDocList& docs)
{
    const QString library = QDir::cleanPath(zibUtils::iPhotoLibraryPath());
    const QString originals = library + QStringLiteral("/Originals/");
    const QString modified = library + QStringLiteral("/Modified/");
    ZBDocList output;
    QHash<QString, ZBDocRef> byRelativePath;
    QStringList order;
    for (const ZBDocRef& doc : docs) {
        const QString path = doc->filePath();
        if (path.startsWith(modified)) {
            const QString relative = path.mid(modified.size());
            if (!byRelativePath.contains(relative))
                order.append(relative);
            byRelativePath.insert(relative, doc);   // the edited copy wins
        } else if (path.startsWith(originals)) {
            const QString relative = path.mid(originals.size());
            if (!byRelativePath.contains(relative)) {
                order.append(relative);
                byRelativePath.insert(relative, doc);
            }
        } else {
            output.append(doc);
        }
    }
    for (const QString& relative : std::as_const(order))
        output.append(byRelativePath.value(relative));
    return output;
}
