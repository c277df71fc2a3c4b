#pragma once

// A table whose rows are edited in place and removed with the keyboard: Return or a double click
// edits the first column of the selected row, Delete and Backspace delete the selection, typing
// the start of a label selects its row, each cell may have a context menu, and the data source
// hears where the pointer rests (checked every 0.08 s from the pointer's entry until the first
// tick after it left). The pointing-hand cursor shows over the rows.
//
// Everything beyond a plain table is asked of the data source and the delegate; an operation they
// do not implement gives the neutral answer (not handled, nothing deleted, no edit, no menu).
// Row labels for typing come from the model's display text. Neither is owned. Main thread only.

#include <QPoint>
#include <QTableView>
#include <QTimer>

class QMenu;
class ZBEditableTableView;

class ZBEditableTableViewDataSource {
public:
    virtual ~ZBEditableTableViewDataSource() = default;
    // First, for every key; true when the data source handled it.
    virtual bool tableViewHandleKeyDown(ZBEditableTableView* table, QKeyEvent* event);
    // True when the data source deleted the selected rows (it answers the delete keys).
    virtual bool tableViewDeleteSelected(ZBEditableTableView* table);
    // column -1: the row as a whole.
    virtual bool tableViewShouldEditTableColumn(ZBEditableTableView* table, int column, int row);
    virtual void tableViewDragEnded(ZBEditableTableView* table);
    // row -1 (or column -1) when the pointer rests where there is none.
    virtual void tableViewHoveringOverColumn(ZBEditableTableView* table, int column, int row);
    virtual void tableViewMouseExited(ZBEditableTableView* table);
    virtual void tableViewFlagsChanged(ZBEditableTableView* table, Qt::KeyboardModifiers modifiers);
    // The column whose labels typing matches; -1 to leave it to the table.
    virtual int tableViewTypeAheadSelectionColumn(ZBEditableTableView* table);
};

class ZBEditableTableViewDelegate {
public:
    virtual ~ZBEditableTableViewDelegate() = default;
    virtual QMenu* tableViewMenuForColumn(ZBEditableTableView* table, int column, int row);
};

class ZBEditableTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kHoverIntervalMilliseconds = 80;

    explicit ZBEditableTableView(QWidget* parent = nullptr);

    void setDataSource(ZBEditableTableViewDataSource* source) { dataSource = source; }
    void setTableDelegate(ZBEditableTableViewDelegate* delegate) { tableDelegate = delegate; }

    // The pointer is inside and the window is active.
    bool mouseInside() const;
    QPoint lastMouseLocation() const { return lastMouseLocationValue; }
    void setLastMouseLocation(QPoint location) { lastMouseLocationValue = location; }
    bool isHoverTimerRunning() const { return hoverTimer.isActive(); }
    // One tick of the hover timer.
    void mouseMovedTimer();

    void doubleClickedAction();
    // True when the key went to type-ahead.
    bool doTypeAheadWithEvent(QKeyEvent* event);
    void typeAheadSelectItemAtIndex(int index);
    // The label of the selected row when exactly one is selected; null otherwise.
    QString currentlySelectedItem() const;
    // The selected row when exactly one is selected; -1 otherwise.
    int typeAheadSelectedRow() const;
    // Every row's label in row order (the empty text for a row without one).
    QStringList typeAheadSelectionItems() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void mouseEnteredInternal(QPoint location);
    void mouseExitedInternal();
    void flagsChanged(QKeyEvent* event);
    int typeAheadSelectionColumn() const;
    QString typeAheadLabelForRow(int row) const;
    int singleSelectedRow() const;
    // Edits the first column of row with its text selected, when the data source agrees.
    bool editRowIfAllowed(int row);

    ZBEditableTableViewDataSource* dataSource = nullptr;
    ZBEditableTableViewDelegate* tableDelegate = nullptr;
    bool fMouseInside = false;
    QPoint lastMouseLocationValue;
    // Where the pointer is, from the viewport's move events.
    QPoint pointerLocation;
    QTimer hoverTimer;
};
