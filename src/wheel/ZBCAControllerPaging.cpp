// The paged window of loaded results: which items are loaded, what to load next, and whether a
// proposed window would serve better.

#include "wheel/ZBCAController.h"

#include "platform/notifications/NotificationCenter.h"

#include <cmath>
#include <limits>

namespace {

quint32 toUnsigned(double value)
{
    if (value >= double(std::numeric_limits<quint32>::max()))
        return std::numeric_limits<quint32>::max();
    return quint32(value);
}

} // namespace

void ZBCAController::setResultsArray(const QList<ZBCAImagePtr>& items)
{
    // Each path to its index only: the item of a path is the array's at that index. A page of
    // results comes with every reply the wheel takes, and a second table of its paths cost as much
    // as the first.
    QHash<QString, int> indexByPath;
    indexByPath.reserve(items.size());
    int index = 0;
    const QPointer<ZBCAController> wheel(this);
    const auto imageArrived = [wheel] {
        if (wheel)
            wheel->passSoon();
    };
    for (const ZBCAImagePtr& item : items) {
        if (item)
            item->setImageArrivalListener(imageArrived);
        const QString path = item ? item->filePath() : QString();
        if (!path.isNull())
            indexByPath.insert(path, index);
        ++index;
    }
    m_resultsArray = items;
    _docNumberInResultsDict = std::move(indexByPath);
}

void ZBCAController::newResults(const QList<ZBCAImagePtr>& items, int firstDocInArray, int totalResultCount)
{
    wakeSlotUpdates();
    passSoon();
    setResultsArray(items);
    m_firstDocInArray = firstDocInArray;
    // A list that shrinks below where the wheel is heading stops the wheel where it is drawn.
    if (m_totalResultCount > totalResultCount && currentTargetDoc() >= totalResultCount - 1)
        stopAnimationsDeadInTracks();
    m_totalResultCount = totalResultCount;
    updateSelections();
}

int ZBCAController::reorderMargin() const
{
    return int(numVisibleDocs() * double(kCacheSize) * double(kReorderWhenWeGetNearToEdgeFraction));
}

void ZBCAController::requestNewData()
{
    // A pass asks for every slot; the results section needs to hear it once.
    if (m_passDepth > 0) {
        m_needNewDataInPass = true;
        return;
    }
    NotificationCenter::defaultCenter().postNotification(kNeedNewDataNotification, QVariant::fromValue<QObject*>(this));
}

ZBCAImagePtr ZBCAController::docAtCount(int count)
{
    if (count < 0 || count >= m_totalResultCount)
        return nullptr;
    const int margin = reorderMargin();
    const int n = numResultsShowing();
    const int low = m_firstDocInArray != 0 ? margin : 0;
    const bool moreAfter = quint32(m_firstDocInArray + n) < quint32(m_totalResultCount);
    const int high = moreAfter ? n - margin : n + 1;
    const int j = count - m_firstDocInArray;
    if (j < low || j >= high)
        requestNewData();
    return j >= 0 && j < n ? m_resultsArray.at(j) : nullptr;
}

ZBCAController::Range ZBCAController::rangeRequired() const
{
    const int visible = int(numVisibleDocs());
    const double length = 6.0 * visible;
    // At least 1: a wheel of two slots would otherwise divide by a step of 0.
    const int step = std::max(1, int(visible * 0.75));
    const double c = centralDocPositionNOW();
    const int bucket = int(c / step);
    const double start = double(step) * bucket + step * 0.5 - length * 0.5;
    return Range{start < 0 ? 0u : toUnsigned(start), toUnsigned(length + 1)};
}

bool ZBCAController::wouldBeBetterData(int first, int count) const
{
    if (quint32(numResultsShowing()) < quint32(count))
        return true;
    const double c = centralDocPositionNOW();
    const int oldMiddle = m_firstDocInArray + numResultsShowing() / 2;
    const int newMiddle = first + count / 2;
    return std::abs(oldMiddle - c) > std::abs(newMiddle - c);
}

int ZBCAController::docNumberInResultsOfDoc(const ZBCAImagePtr& item) const
{
    if (!item)
        return -1;
    const QString path = item->filePath();
    return path.isNull() ? -1 : _docNumberInResultsDict.value(path, -1);
}

ZBCAImagePtr ZBCAController::docForPath(const QString& path) const
{
    const int index = path.isNull() ? -1 : _docNumberInResultsDict.value(path, -1);
    return index < 0 ? nullptr : m_resultsArray.value(index);
}
