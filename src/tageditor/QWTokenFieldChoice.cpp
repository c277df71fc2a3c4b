// The tokens of a QWTokenField that the user chooses: with the pointer and Select All, then copied,
// removed, or offered their menu.

#include "tageditor/QWTokenField.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>
#include <memory>

void QWTokenField::contextMenuEvent(QContextMenuEvent* event)
{
    // The event's position is already in field coordinates, as tokenMenuForEvent expects. With no
    // menu the base class gets the event.
    QMenu* menu = tokenMenuForEvent(event->pos());
    if (!menu) {
        QFrame::contextMenuEvent(event);
        return;
    }
    // popup() returns while the menu is still open, so the menu, owned here, has to delete itself
    // once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void QWTokenField::setSelectedTokenIndexes(const QList<int>& indexes)
{
    QList<int> chosen;
    for (int index : indexes) {
        if (index >= 0 && index < objects.size() && !chosen.contains(index))
            chosen.append(index);
    }
    // Sorted and free of duplicates, the list can be compared with the current one whatever order
    // the indexes came in: {3, 1, 3} becomes {1, 3}, and no repaint follows if that is already
    // chosen.
    std::sort(chosen.begin(), chosen.end());
    if (chosen == selectedIndexes)
        return;
    selectedIndexes = chosen;
    update();
}

int QWTokenField::tokenIndexAt(QPoint point) const
{
    // Both bounds are checked, so a rectangle without a token gives no index and callers may pass
    // the result to objects.at().
    for (qsizetype i = 0; i < rects.size() && i < objects.size(); ++i) {
        if (rects.at(i).contains(point))
            return int(i);
    }
    return -1;
}

void QWTokenField::chooseToken(int index, Qt::KeyboardModifiers modifiers)
{
    if (index < 0) {
        setSelectedTokenIndexes({});
        selectionAnchor = -1;
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        // Works on a copy, because setSelectedTokenIndexes compares the new list with
        // selectedIndexes to see whether anything changed.
        QList<int> chosen = selectedIndexes;
        if (!chosen.removeOne(index))
            chosen.append(index);
        setSelectedTokenIndexes(chosen);
        selectionAnchor = index;
        return;
    }
    // The anchor may lie past the end once tokens have gone; the click then counts as a plain one.
    // A run leaves the anchor in place: from anchor 2, Shift-click on 5 chooses 2 to 5, and a
    // second on 0 chooses 0 to 2.
    if ((modifiers & Qt::ShiftModifier) && selectionAnchor >= 0 && selectionAnchor < objects.size()) {
        QList<int> run;
        for (int i = std::min(selectionAnchor, index); i <= std::max(selectionAnchor, index); ++i)
            run.append(i);
        setSelectedTokenIndexes(run);
        return;
    }
    setSelectedTokenIndexes({index});
    selectionAnchor = index;
}

void QWTokenField::removeSelectedTokens()
{
    // The indexes refer to the present tokens, so the remaining ones are gathered before
    // setObjectValue replaces the list.
    QStringList kept;
    for (int i = 0; i < objects.size(); ++i) {
        if (!selectedIndexes.contains(i))
            kept.append(objects.at(i));
    }
    setObjectValue(kept);
    if (delegateRef)
        delegateRef->controlTextDidChange(this);
}

bool QWTokenField::copySelectedTokens()
{
    if (selectedIndexes.isEmpty() || !delegateRef)
        return false;
    QStringList chosen;
    for (int index : selectedIndexes)
        chosen.append(objects.at(index));
    auto pasteboard = std::make_unique<QMimeData>();
    if (!delegateRef->tokenFieldWriteRepresentedObjects(this, chosen, pasteboard.get()))
        return false;
    // The clipboard takes ownership, hence release(); on the earlier return the unique_ptr frees
    // the data.
    QApplication::clipboard()->setMimeData(pasteboard.release());
    return true;
}

QMenu* QWTokenField::tokenMenuForEvent(QPoint point)
{
    const int index = tokenIndexAt(point);
    if (index < 0 || !delegateRef)
        return nullptr;
    // A right click inside a choice of several tokens keeps them all chosen.
    if (!selectedIndexes.contains(index)) {
        setSelectedTokenIndexes({index});
        selectionAnchor = index;
    }
    const QString object = objects.at(index);
    if (!delegateRef->tokenFieldHasMenuForRepresentedObject(this, object))
        return nullptr;
    return delegateRef->tokenFieldMenuForRepresentedObject(this, object);
}
