/*
 * Turns typed characters into row selections on the attached table. A character extends the
 * current prefix or, after a pause, starts a new one anchored at the table's selected row. Labels
 * are fetched afresh for each character, and without a match the selection stays while the prefix
 * is kept.
 */
#include "controls/TypeAheadSelection.h"

#include "controls/ZBEditableTableView.h"

#include <QElapsedTimer>

TypeAheadSelection& TypeAheadSelection::shared()
{
    static TypeAheadSelection* made = new TypeAheadSelection;
    return *made;
}

TypeAheadSelection::TypeAheadSelection()
{
    setClock(nullptr);
}

void TypeAheadSelection::setClock(Clock newClock)
{
    if (newClock) {
        clock = std::move(newClock);
        return;
    }
    clock = [] {
        static QElapsedTimer* started = [] {
            auto* timer = new QElapsedTimer;
            timer->start();
            return timer;
        }();
        return started->elapsed();
    };
}

qint64 TypeAheadSelection::now() const
{
    return clock();
}

void TypeAheadSelection::attach(ZBEditableTableView* newTable)
{
    table = newTable;
    typed.clear();
}

bool TypeAheadSelection::isPrefixInProgress() const
{
    return !typed.isEmpty() && now() - lastKeyTime <= kPauseMilliseconds;
}

void TypeAheadSelection::processCharacter(QChar character)
{
    if (!table)
        return;
    if (!isPrefixInProgress()) {
        typed.clear();
        anchorRow = table->typeAheadSelectedRow();
    }
    typed += character;
    lastKeyTime = now();
    const QStringList labels = table->typeAheadSelectionItems();
    const int count = int(labels.size());
    for (int step = 1; step <= count; ++step) {
        // With anchor 2 and 4 labels the rows tried are 3, 0, 1, 2, so the anchor comes last.
        // Anchor -1 starts at row 0.
        const int row = (anchorRow + step) % count;
        if (labels[row].startsWith(typed, Qt::CaseInsensitive)) {
            table->typeAheadSelectItemAtIndex(row);
            return;
        }
    }
}
