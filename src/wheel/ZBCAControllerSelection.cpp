// Selection of results on the wheel: the selected items by path, key moves, auto-select of the
// result that comes to rest at the front, the jiggle of a clicked slot and the hover display.

#include "wheel/ZBCAController.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/layers/TextLayer.h"

#include <algorithm>
#include <cmath>

namespace {

// 20 passes' worth of kUpdateImagesInterval: slower than about 20 results a second is "at rest".
constexpr double kAutoSelectMaxMove = 1.4862760980793597;

// A slot without a sublayer of that name is passed over, so callers need not check which sublayers
// a slot has.
void setSublayerHidden(Layer* layer, const QString& name, bool hidden)
{
    if (Layer* sublayer = layer->sublayerNamed(name))
        sublayer->setHidden(hidden);
}

// A missing sublayer and one that is not a TextLayer both count as having no text, because the
// cast then yields null.
bool hasText(Layer* layer, const QString& name)
{
    const auto* text = dynamic_cast<const TextLayer*>(layer->sublayerNamed(name));
    return text && !text->string().isEmpty();
}

} // namespace

// Sorts by index in the loaded window, not by the order of selecting. A selected item whose path
// is not loaded has index -1 and so comes before the loaded ones; the stable sort keeps such ties
// in the container's order.
QList<ZBCAImagePtr> ZBCAController::currentSelections() const
{
    QList<std::pair<int, ZBCAImagePtr>> ordered;
    for (const ZBCAImagePtr& item : m_selections)
        ordered.append({docNumberInResultsOfDoc(item), item});
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<ZBCAImagePtr> items;
    for (const auto& entry : ordered)
        items.append(entry.second);
    return items;
}

QStringList ZBCAController::currentSelectionPaths() const
{
    QStringList paths;
    for (const ZBCAImagePtr& item : currentSelections()) {
        const QString path = item->filePath();
        if (!path.isNull())
            paths.append(path);
    }
    return paths;
}

ZBCAImagePtr ZBCAController::singleSelection() const
{
    return m_selections.size() == 1 ? *m_selections.cbegin() : nullptr;
}

// The match is by path, not by object, so a result that was loaded again as a new object still
// counts as selected.
bool ZBCAController::isSelected(const ZBCAImagePtr& item) const
{
    return item && m_selections.contains(item->filePath());
}

// An item whose path is already selected takes the place of the one held, so a path is never
// selected twice. Null items are skipped.
void ZBCAController::addSelections(const QList<ZBCAImagePtr>& items)
{
    selectionsWillChange();
    for (const ZBCAImagePtr& item : items) {
        if (item)
            m_selections.insert(item->filePath(), item);
    }
    selectionsDidChange();
}

void ZBCAController::removeSelections(const QList<ZBCAImagePtr>& items)
{
    selectionsWillChange();
    for (const ZBCAImagePtr& item : items) {
        if (item)
            m_selections.remove(item->filePath());
    }
    selectionsDidChange();
}

void ZBCAController::setSelections(const QList<ZBCAImagePtr>& items, bool removeAutoSelect)
{
    // Key moves pass true, so the wheel no longer overrides the user's choice. Auto-select itself
    // passes false, or its first selection would switch it off.
    if (removeAutoSelect)
        setAutoSelect(false);
    // Observers read the old selection when warned, so it is emptied only after the warning.
    selectionsWillChange();
    m_selections.clear();
    for (const ZBCAImagePtr& item : items) {
        if (item)
            m_selections.insert(item->filePath(), item);
    }
    selectionsDidChange();
}

// After a new page of results, swaps each selected item for the loaded one of the same path when
// their dictionaries differ. Selected items that are not on the page stay selected as they are.
void ZBCAController::updateSelections()
{
    if (m_selections.isEmpty())
        return;
    bool replaced = false;
    for (const ZBCAImagePtr& item : std::as_const(m_resultsArray)) {
        if (!item)
            continue;
        const auto selected = m_selections.find(item->filePath());
        if (selected == m_selections.end() || (*selected)->theItemDict() == item->theItemDict())
            continue;
        // Observers are warned once, before the first swap, and hear nothing at all when no item
        // differs.
        if (!replaced)
            selectionsWillChange();
        replaced = true;
        *selected = item;
    }
    if (replaced)
        selectionsDidChange();
}

// Steps from the last selected item when moving forward and from the first otherwise: with indexes
// 4 and 7 selected, a step of 1 gives 8 and a step of -1 gives 3. Returns null when the starting
// item is not loaded or the step leaves the loaded window.
ZBCAImagePtr ZBCAController::docNearSelections(int n) const
{
    const QList<ZBCAImagePtr> selected = currentSelections();
    if (selected.isEmpty())
        return nullptr;
    const int base = docNumberInResultsOfDoc(n > 0 ? selected.last() : selected.first());
    if (base < 0)
        return nullptr;
    const int index = base + n;
    return index >= 0 && index < numResultsShowing() ? m_resultsArray.at(index) : nullptr;
}

// Returns the new selection's position in the whole result list, or -1 with the selection
// untouched when the key is not handled or there is no target. With a window starting at 200 and
// index 12 selected, the down key returns 213. The wheel is not turned here.
int ZBCAController::selectNextDocument(int keyCode)
{
    int step = 0;
    switch (keyCode) {
    case kDownArrowFunctionKey:
    case kNextFunctionKey:
        step = 1;
        break;
    case kUpArrowFunctionKey:
    case kPrevFunctionKey:
        step = -1;
        break;
    case kRightArrowFunctionKey:
        // Results run down the rows of a column first, so one column sideways is numRows()
        // results.
        step = numRows();
        break;
    case kLeftArrowFunctionKey:
        step = -numRows();
        break;
    default:
        return -1;
    }
    const ZBCAImagePtr target = docNearSelections(step);
    if (!target)
        return -1;
    setSelections({target}, true);
    return m_firstDocInArray + docNumberInResultsOfDoc(target);
}

void ZBCAController::selectFirstDocument()
{
    if (m_resultsArray.isEmpty())
        return;
    setSelections({m_resultsArray.first()}, true);
    // The selected result's own count, also when the loaded window starts further down the list.
    updateCentralDoc(m_firstDocInArray, true);
}

void ZBCAController::selectLastDocument()
{
    if (m_resultsArray.isEmpty())
        return;
    setSelections({m_resultsArray.last()}, true);
    updateCentralDoc(m_firstDocInArray + numResultsShowing() - 1, true);
}

void ZBCAController::selectCurrentCentralDoc()
{
    // Rounds to the nearest result: 7.4 gives 7 and 7.5 gives 8.
    const int front = int(centralDocPositionNOW() + 0.5);
    if (const ZBCAImagePtr single = singleSelection()) {
        const int index = docNumberInResultsOfDoc(single);
        // Auto-select comes here pass after pass while the wheel rests; returning early spares
        // observers a change that is none.
        if (index >= 0 && m_firstDocInArray + index == front)
            return;
    }
    // Null outside the list or the loaded window, which leaves the selection alone. Near the
    // window's edge this look-up also requests new data.
    if (const ZBCAImagePtr item = docAtCount(front))
        setSelections({item}, false);
}

// The update timer may be resting, and auto-select works only inside its passes, so it is woken
// first. Observers of the first signal still see the old value.
void ZBCAController::setAutoSelect(bool autoSelect)
{
    wakeSlotUpdates();
    emit autoSelectWillChange();
    m_autoSelect = autoSelect;
    emit autoSelectChanged(autoSelect);
}

void ZBCAController::autoSelectImage()
{
    if (!m_autoSelect)
        return;
    const double position = centralDocPositionNOW();
    // The move is measured since the previous call: from 10.0 to 11.2 selects result 11, while
    // from 10.0 to 12.0 is too fast and selects nothing.
    if (std::abs(position - m_previousCentralDoc) < kAutoSelectMaxMove)
        selectCurrentCentralDoc();
    // Stored after fast moves too, so that the next call compares with this position and can
    // notice the wheel slowing.
    m_previousCentralDoc = position;
}

void ZBCAController::jiggleItemAt(QPointF point)
{
    if (Layer* doc = docLayerAtPoint(point))
        doc->addAnimation(m_selectionAnimation, m_selectionAnimation.keyPath);
}

// Builds a swing from 0 to the amplitude, back past the middle and to 0. Amplitude 10 with tension
// 0.5 gives 0, 10, -5, 0 degrees. There is one timing function per stretch between two values, so
// each angle added needs its own.
KeyframeAnimation ZBCAController::selectionAnimation(float amplitude, float tension, float duration)
{
    KeyframeAnimation animation;
    animation.keyPath = QStringLiteral("transform.rotation.z");
    animation.duration = duration;
    animation.removedOnCompletion = true;
    animation.fillMode = KeyframeAnimation::FillMode::Removed;
    QList<float> degrees{0.0f, amplitude};
    animation.timingFunctions.push_back(TimingFunction(TimingFunction::Name::EaseOut));
    // The test is on the signed angle: the swing stops after its first negative turn.
    float angle = amplitude;
    while (angle > 0.2f) {
        angle *= -tension;
        animation.timingFunctions.push_back(TimingFunction(TimingFunction::Name::EaseInEaseOut));
        degrees.append(angle);
    }
    animation.timingFunctions.push_back(TimingFunction(TimingFunction::Name::EaseInEaseOut));
    degrees.append(0.0f);
    // The angles are kept in degrees up to here; the rotation takes radians.
    for (float d : degrees)
        animation.values.append(double(float(d * M_PI / 180.0)));
    return animation;
}

ZBCAImagePtr ZBCAController::updateHoveredDoc(QPointF point)
{
    return setHoveredOverLayer(docLayerAtPoint(point));
}

// Moves the hover display from the previous slot to this one; a null layer only ends it. Staying
// on the same slot changes nothing.
ZBCAImagePtr ZBCAController::setHoveredOverLayer(Layer* layer)
{
    const ZBCAImagePtr item = docFromDocLayer(layer);
    if (layer == m_currentHoveredOverDocLayer.get())
        return item;
    if (Layer* previous = m_currentHoveredOverDocLayer.get()) {
        for (const char* name : {"hoveredNameLayer", "hoveredTagsLayer", "heightLayer", "widthLayer"})
            setSublayerHidden(previous, QString::fromLatin1(name), true);
        // The slot left behind goes back to the user's setting for the tag indicator, which
        // hovering overrides.
        const bool showTags = UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("VKShowTagsIndicator"));
        const ZBCAImagePtr previousItem = docFromDocLayer(previous);
        setSublayerHidden(previous, QStringLiteral("tagIndicatorLayer"),
                          !(showTags && previousItem && !previousItem->userTags().isEmpty()));
    }
    if (!layer) {
        m_currentHoveredOverDocLayer.reset();
        return nullptr;
    }
    setSublayerHidden(layer, QStringLiteral("heightLayer"), !hasText(layer, QStringLiteral("heightLayer")));
    setSublayerHidden(layer, QStringLiteral("widthLayer"), !hasText(layer, QStringLiteral("widthLayer")));
    Layer* nameLayer = layer->sublayerNamed(QStringLiteral("nameLayer"));
    // The hover name appears only while the regular name is hidden, as a selected slot already
    // shows its name.
    const bool showHoveredName = nameLayer && nameLayer->isHidden() && hasText(layer, QStringLiteral("hoveredNameLayer"));
    setSublayerHidden(layer, QStringLiteral("hoveredNameLayer"), !showHoveredName);
    if (Layer* tags = layer->sublayerNamed(QStringLiteral("hoveredTagsLayer"))) {
        QColor background = m_rootLayer->backgroundColor();
        // Made opaque so that the photo does not show through behind the tags.
        background.setAlphaF(1.0f);
        tags->setBackgroundColor(background);
        tags->setHidden(!hasText(layer, QStringLiteral("hoveredTagsLayer")));
    }
    // Under the pointer a tagged item shows its indicator whatever the setting says.
    setSublayerHidden(layer, QStringLiteral("tagIndicatorLayer"), !(item && !item->userTags().isEmpty()));
    // Holding shared ownership keeps the layer alive until the next hover change has hidden its
    // texts, even if the wheel drops it meanwhile.
    m_currentHoveredOverDocLayer = layer->shared_from_this();
    return item;
}
