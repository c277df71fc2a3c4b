/*
 * Turns the pointer, key, drag and menu events of a table into questions for a data source and a
 * delegate, either of which may be null. Hovering takes two steps: viewport events record the
 * position, and a timer tick reports it. A key press that is not a modifier passes in turn through
 * the data source, type-ahead and the edit and delete keys before the plain table sees it.
 * Type-ahead goes through one shared selector, and this view supplies labels and selects rows by
 * number for it.
 */
#include "controls/ZBEditableTableView.h"

#include "controls/TypeAheadSelection.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

bool ZBEditableTableViewDataSource::tableViewHandleKeyDown(ZBEditableTableView*, QKeyEvent*) { return false; }
bool ZBEditableTableViewDataSource::tableViewDeleteSelected(ZBEditableTableView*) { return false; }
bool ZBEditableTableViewDataSource::tableViewShouldEditTableColumn(ZBEditableTableView*, int, int) { return false; }
void ZBEditableTableViewDataSource::tableViewDragEnded(ZBEditableTableView*) {}
void ZBEditableTableViewDataSource::tableViewHoveringOverColumn(ZBEditableTableView*, int, int) {}
void ZBEditableTableViewDataSource::tableViewMouseExited(ZBEditableTableView*) {}
void ZBEditableTableViewDataSource::tableViewFlagsChanged(ZBEditableTableView*, Qt::KeyboardModifiers) {}
int ZBEditableTableViewDataSource::tableViewTypeAheadSelectionColumn(ZBEditableTableView*) { return -1; }
QMenu* ZBEditableTableViewDelegate::tableViewMenuForColumn(ZBEditableTableView*, int, int) { return nullptr; }

namespace {

Qt::KeyboardModifiers modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    case Qt::Key_AltGr:
        return Qt::GroupSwitchModifier;
    default:
        return Qt::NoModifier;
    }
}

bool isModifierKey(int key)
{
    // Caps Lock has no flag among Qt's keyboard modifiers, so modifierOfKey gives NoModifier for
    // it and it has to be named here.
    return modifierOfKey(key) != Qt::NoModifier || key == Qt::Key_CapsLock;
}

// The modifiers held once the event has happened (Qt reports a modifier key's own flag
// differently between platforms).
Qt::KeyboardModifiers modifiersAfter(const QKeyEvent& event)
{
    // With Control held, pressing Shift gives Control and Shift, and releasing Shift gives Control
    // alone, whether or not the platform already counted Shift in event.modifiers().
    const Qt::KeyboardModifiers own = modifierOfKey(event.key());
    return event.type() == QEvent::KeyPress ? event.modifiers() | own : event.modifiers() & ~own;
}

} // namespace

ZBEditableTableView::ZBEditableTableView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Editing starts only where the data source agrees (Return, double click).
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    // Without tracking, move events would come only while a button is held, and pointerLocation
    // would go stale during plain hovering.
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    hoverTimer.setInterval(kHoverIntervalMilliseconds);
    connect(&hoverTimer, &QTimer::timeout, this, &ZBEditableTableView::mouseMovedTimer);
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { doubleClickedAction(); });
}

bool ZBEditableTableView::mouseInside() const
{
    // Stricter than the raw flag, which the hover timer and flagsChanged use: those go on
    // reporting while the window is inactive.
    return fMouseInside && isActiveWindow();
}

void ZBEditableTableView::mouseEnteredInternal(QPoint location)
{
    // The entry point counts as already reported, so a pointer that enters and stays still causes
    // no hover report until it moves.
    lastMouseLocationValue = location;
    pointerLocation = location;
    fMouseInside = true;
    hoverTimer.start();
}

void ZBEditableTableView::mouseExitedInternal()
{
    // The timer is left running so that its next tick can report the exit. A pointer that comes
    // back before that tick sets the flag again, and the short absence goes unreported.
    fMouseInside = false;
}

void ZBEditableTableView::mouseMovedTimer()
{
    if (!fMouseInside) {
        // The first tick after the pointer left ends the timer, and reports the exit once.
        if (!hoverTimer.isActive())
            return;
        hoverTimer.stop();
        if (dataSource)
            dataSource->tableViewMouseExited(this);
        return;
    }
    const QPoint location = pointerLocation;
    // Moves between two ticks collapse into one report of the latest spot, and a resting pointer
    // is reported once. A position outside the viewport, as a drag with the button held can give,
    // is dropped without changing the last location.
    if (!viewport()->rect().contains(location) || location == lastMouseLocationValue)
        return;
    lastMouseLocationValue = location;
    if (dataSource)
        dataSource->tableViewHoveringOverColumn(this, columnAt(location.x()), rowAt(location.y()));
}

bool ZBEditableTableView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        mouseEnteredInternal(static_cast<QEnterEvent*>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        mouseExitedInternal();
        break;
    case QEvent::MouseMove:
        pointerLocation = static_cast<QMouseEvent*>(event)->position().toPoint();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void ZBEditableTableView::flagsChanged(QKeyEvent* event)
{
    if (fMouseInside && dataSource)
        dataSource->tableViewFlagsChanged(this, modifiersAfter(*event));
}

void ZBEditableTableView::keyReleaseEvent(QKeyEvent* event)
{
    if (isModifierKey(event->key()))
        flagsChanged(event);
    QTableView::keyReleaseEvent(event);
}

void ZBEditableTableView::keyPressEvent(QKeyEvent* event)
{
    // Modifier keys go to the data source through flagsChanged, not through
    // tableViewHandleKeyDown, and cannot start or extend a type-ahead prefix.
    if (isModifierKey(event->key())) {
        flagsChanged(event);
        QTableView::keyPressEvent(event);
        return;
    }
    if (dataSource && dataSource->tableViewHandleKeyDown(this, event))
        return;
    // Type-ahead can come before the keys below because Return, Backspace and Delete carry control
    // characters as their text, which it turns down even in the middle of a prefix.
    if (doTypeAheadWithEvent(event))
        return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With no row or several rows selected, singleSelectedRow gives -1, the edit is refused
        // and the key goes on to the plain table.
        if (editRowIfAllowed(singleSelectedRow()))
            return;
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (selectionModel() && selectionModel()->hasSelection() && dataSource && dataSource->tableViewDeleteSelected(this))
            return;
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

bool ZBEditableTableView::editRowIfAllowed(int row)
{
    if (row < 0 || !model())
        return false;
    const QModelIndex first = model()->index(row, 0);
    if (!(model()->flags(first) & Qt::ItemIsEditable))
        return false;
    // Asked last, so the data source hears only of rows whose first column the model marks as
    // editable.
    if (!dataSource || !dataSource->tableViewShouldEditTableColumn(this, -1, row))
        return false;
    setCurrentIndex(first);
    // This call opens an editor even though the edit triggers are switched off. While it is open,
    // indexWidget returns it; an editor other than a line edit keeps its own selection.
    edit(first);
    if (auto* line = qobject_cast<QLineEdit*>(indexWidget(first)))
        line->selectAll();
    return true;
}

void ZBEditableTableView::doubleClickedAction()
{
    // The selection decides, not the clicked cell, so a double click that leaves several rows
    // selected edits nothing.
    editRowIfAllowed(singleSelectedRow());
}

void ZBEditableTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Return ends the edit where it is: the same row stays selected and the table keeps the keys.
    const bool moves = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    // For the two moving hints the base class may already have opened the neighbouring editor
    // here, and taking the focus afterwards would pull it away from that editor.
    QTableView::closeEditor(editor, hint);
    if (!moves)
        setFocus();
}

bool ZBEditableTableView::doTypeAheadWithEvent(QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty() || !model())
        return false;
    const QChar character = text.front();
    TypeAheadSelection& typeAhead = TypeAheadSelection::shared();
    // The selector is shared between tables, so a prefix begun in another table does not count as
    // one in progress here.
    const bool inProgressHere = typeAhead.attachedTable() == this && typeAhead.isPrefixInProgress();
    // A letter or digit can start a prefix; other printable characters can only continue one. In
    // "Side B" the blank joins the prefix, while a blank typed first is left to the table.
    if (!character.isLetterOrNumber()) {
        if (!inProgressHere || character.category() == QChar::Other_Control)
            return false;
    }
    if (!inProgressHere)
        typeAhead.attach(this);
    typeAhead.processCharacter(character);
    return true;
}

void ZBEditableTableView::typeAheadSelectItemAtIndex(int index)
{
    if (!model() || index < 0 || index >= model()->rowCount())
        return;
    const QModelIndex target = model()->index(index, 0);
    // The whole row replaces the previous selection, whichever column's label was matched, so
    // singleSelectedRow then finds exactly this row.
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
}

int ZBEditableTableView::singleSelectedRow() const
{
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.front().row() : -1;
}

int ZBEditableTableView::typeAheadSelectedRow() const
{
    return singleSelectedRow();
}

QString ZBEditableTableView::currentlySelectedItem() const
{
    const int row = singleSelectedRow();
    return row < 0 ? QString() : typeAheadLabelForRow(row);
}

QStringList ZBEditableTableView::typeAheadSelectionItems() const
{
    QStringList labels;
    if (!model())
        return labels;
    const int count = model()->rowCount();
    labels.reserve(count);
    // Rows without a label still add an empty text, so that a position in the list is also the row
    // number typeAheadSelectItemAtIndex takes.
    for (int row = 0; row < count; ++row)
        labels.append(typeAheadLabelForRow(row));
    return labels;
}

int ZBEditableTableView::typeAheadSelectionColumn() const
{
    const int chosen = dataSource ? dataSource->tableViewTypeAheadSelectionColumn(const_cast<ZBEditableTableView*>(this)) : -1;
    if (chosen >= 0)
        return chosen;
    // A table with a single column needs no choice from the data source. One with three columns
    // and no choice gives -1, which makes all its labels empty.
    return model() && model()->columnCount() == 1 ? 0 : -1;
}

QString ZBEditableTableView::typeAheadLabelForRow(int row) const
{
    const int column = typeAheadSelectionColumn();
    if (column < 0 || !model())
        return QStringLiteral("");
    const QVariant value = model()->data(model()->index(row, column), Qt::DisplayRole);
    if (value.canConvert<QString>())
        return value.toString();
    return QStringLiteral("");
}

void ZBEditableTableView::contextMenuEvent(QContextMenuEvent* event)
{
    const int column = columnAt(event->pos().x());
    const int row = rowAt(event->pos().y());
    QMenu* menu = column >= 0 && row >= 0 && tableDelegate ? tableDelegate->tableViewMenuForColumn(this, column, row) : nullptr;
    // Without a menu the event is ignored, so that it can pass on to the parent widget.
    if (!menu) {
        event->ignore();
        return;
    }
    event->accept();
    // popup returns at once, so whoever supplied the menu must keep it alive after this handler
    // ends.
    menu->popup(event->globalPos());
}

void ZBEditableTableView::startDrag(Qt::DropActions supportedActions)
{
    // The base call returns once the drag is dropped or cancelled, so the data source is told
    // afterwards. It is also told when nothing selected could be dragged.
    QTableView::startDrag(supportedActions);
    if (dataSource)
        dataSource->tableViewDragEnded(this);
}

#include "moc_ZBEditableTableView.cpp"
