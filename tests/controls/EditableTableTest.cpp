/*
 * Drives an editable table with real key, pointer and context menu events and checks what it asks
 * of its data source and delegate. A fixture shows the table with six rows in an active window,
 * and a recording source stands behind it, so each test sends events and then reads the selection,
 * the model or the recorded calls. Time is under the tests' control: type-ahead reads a clock that
 * the fixture advances by hand, and the hover checks are called directly instead of waiting for
 * their timer. The type-ahead object is shared by the whole process, so the fixture must give its
 * clock back at the end.
 */
#include "ControlsTestSupport.h"

#include "controls/TypeAheadSelection.h"
#include "controls/ZBEditableTableView.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A data source that records what the table asked, and answers as configured.
struct RecordingSource : ZBEditableTableViewDataSource {
    bool allowEdit = true;
    bool answersDelete = true;
    int deletes = 0;
    QList<QPoint> hovers;  // (column, row)
    int exits = 0;
    QList<Qt::KeyboardModifiers> flags;

    bool tableViewDeleteSelected(ZBEditableTableView*) override
    {
        if (answersDelete)
            ++deletes;
        return answersDelete;
    }
    bool tableViewShouldEditTableColumn(ZBEditableTableView*, int, int) override { return allowEdit; }
    void tableViewHoveringOverColumn(ZBEditableTableView*, int column, int row) override { hovers.append({column, row}); }
    void tableViewMouseExited(ZBEditableTableView*) override { ++exits; }
    void tableViewFlagsChanged(ZBEditableTableView*, Qt::KeyboardModifiers modifiers) override { flags.append(modifiers); }
};

struct MenuDelegate : ZBEditableTableViewDelegate {
    QMenu menu;
    // A place the table does not report, as a missing row is -1; if it is unchanged, the delegate
    // was not asked.
    QPoint askedFor{-9, -9};
    QMenu* tableViewMenuForColumn(ZBEditableTableView*, int column, int row) override
    {
        askedFor = {column, row};
        return &menu;
    }
};

struct TableFixture : testing::Test {
    QWidget window;
    // Owned by the window, which deletes it as its child.
    ZBEditableTableView* table = new ZBEditableTableView(&window);
    QStandardItemModel model;
    RecordingSource source;
    qint64 clockMs = 100000;

    TableFixture()
    {
        // The tests count on these rows: 1, 3 and 5 begin with "pr" in some case, while "photo
        // editor" in row 2 shares only the "p".
        for (const char* name : {"Alpha", "Preview", "photo editor", "Print centre", "GIMP", "Pr 2"})
            model.appendRow(new QStandardItem(QString::fromUtf8(name)));
        table->setModel(&model);
        table->setDataSource(&source);
        window.resize(400, 300);
        table->setGeometry(0, 0, 400, 300);
        EXPECT_TRUE(ControlsTest::showActive(window));
        table->setFocus();
        TypeAheadSelection::shared().setClock([this] { return clockMs; });
    }
    // The clock captures this fixture, and the shared object outlives it; left in place, the next
    // key typed would read a destroyed fixture.
    ~TableFixture() override { TypeAheadSelection::shared().setClock(nullptr); }

    void select(std::initializer_list<int> rows)
    {
        table->clearSelection();
        for (int row : rows)
            table->selectionModel()->select(model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int selectedRow() const { return table->typeAheadSelectedRow(); }
    bool editing() const
    {
        // An open editor is the index widget of its cell, so any such widget in the first column
        // means an edit is under way.
        for (int row = 0; row < model.rowCount(); ++row)
            if (table->indexWidget(model.index(row, 0)))
                return true;
        return false;
    }
    // The fake clock stands still between the keys, so all the letters join into one prefix.
    void type(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(table, c.toLatin1());
    }
};

} // namespace

TEST_F(TableFixture, ReturnEditsOnlyOneSelectedRowTheSourceAllows)
{
    select({1, 2});
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_FALSE(editing()) << "two rows selected: no edit";

    select({2});
    source.allowEdit = false;
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_FALSE(editing()) << "the source refuses";

    source.allowEdit = true;
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(editing());
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(model.index(2, 0)));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("photo editor")) << "the whole text is selected";

    editor->setText(QStringLiteral("Photo Editor"));
    // Sent to the editor, not to the table, where Return would ask for a new edit.
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor may go only once the event loop runs, so this waits for it.
    QTRY_VERIFY(!editing());
    EXPECT_EQ(model.item(2)->text(), QStringLiteral("Photo Editor"));
    EXPECT_EQ(selectedRow(), 2) << "ending with Return leaves the same row selected";
    EXPECT_TRUE(table->hasFocus()) << "and the table takes the keys again";
}

TEST_F(TableFixture, DeleteKeysGoThroughTheSourceOnlyWithASelection)
{
    table->clearSelection();
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_EQ(source.deletes, 0) << "no selection: nothing to delete";

    select({3});
    QTest::keyClick(table, Qt::Key_Backspace);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(source.deletes, 2);

    // The plain base class, with its default answers, in the place of a source that does not
    // handle deleting.
    ZBEditableTableViewDataSource silent;
    table->setDataSource(&silent);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(selectedRow(), 3) << "a source that does not delete leaves the rows";
    // silent ends with this test, so the table must not keep pointing to it.
    table->setDataSource(&source);
}

TEST_F(TableFixture, TypeAheadMatchesPrefixesAfterTheSelectionAndWraps)
{
    select({0});
    type(QStringLiteral("pr"));
    EXPECT_EQ(selectedRow(), 1) << "\"pr\" after Alpha: Preview, case ignored";

    // One millisecond past the pause, the next key begins a new prefix; without this step the
    // letters would add up to "prpr". From row 1 the search then passes "photo editor" and stops
    // at row 3.
    clockMs += TypeAheadSelection::kPauseMilliseconds + 1;
    type(QStringLiteral("pr"));
    EXPECT_EQ(selectedRow(), 3) << "a new prefix starts after the selected row";

    clockMs += TypeAheadSelection::kPauseMilliseconds + 1;
    // Row 5 is the last, so "a" can be found only by going round to Alpha.
    select({5});
    type(QStringLiteral("a"));
    EXPECT_EQ(selectedRow(), 0) << "the search wraps to the start";

    clockMs += TypeAheadSelection::kPauseMilliseconds + 1;
    select({0});
    type(QStringLiteral("pr 2"));
    EXPECT_EQ(selectedRow(), 5) << "a blank inside a prefix continues it";

    clockMs += TypeAheadSelection::kPauseMilliseconds + 1;
    select({0});
    QTest::keyClick(table, ' ');
    EXPECT_FALSE(TypeAheadSelection::shared().isPrefixInProgress()) << "a blank typed first starts nothing";
}

TEST_F(TableFixture, HoverReportsOncePerRestingPlaceAndOneExit)
{
    ControlsTest::enter(*table->viewport(), QPoint(5, 5));
    EXPECT_TRUE(table->isHoverTimerRunning());
    const QRect cell = table->visualRect(model.index(2, 0));
    ControlsTest::moveTo(*table->viewport(), cell.center());
    // Called by hand in place of the timer's ticks: three ticks over one unmoved pointer must give
    // a single report.
    table->mouseMovedTimer();
    table->mouseMovedTimer();
    table->mouseMovedTimer();
    ASSERT_EQ(source.hovers.size(), 1) << "one report for one resting place";
    EXPECT_EQ(source.hovers.front(), QPoint(0, 2));

    // 250 is below the six rows but still in the first column, so the column is reported as 0 and
    // the row as -1.
    ControlsTest::moveTo(*table->viewport(), QPoint(cell.center().x(), 250));
    table->mouseMovedTimer();
    ASSERT_EQ(source.hovers.size(), 2);
    EXPECT_EQ(source.hovers.back(), QPoint(0, -1)) << "below the last row: no row";

    ControlsTest::leave(*table->viewport());
    // The second tick shows that the exit is not reported again.
    table->mouseMovedTimer();
    table->mouseMovedTimer();
    EXPECT_EQ(source.exits, 1);
    EXPECT_FALSE(table->isHoverTimerRunning());
}

TEST_F(TableFixture, ModifierChangesReachTheSourceOnlyWhileInside)
{
    // Sent straight, as QTest would press the modifier key once more on its own.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(table, &event);
    };
    // The pointer has not entered yet, so this is dropped. Nor is it made up for on entering, as
    // the only record afterwards is Alt.
    press(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(source.flags.isEmpty());
    ControlsTest::enter(*table->viewport(), QPoint(5, 5));
    press(Qt::Key_Alt, Qt::AltModifier);
    ASSERT_EQ(source.flags.size(), 1);
    EXPECT_EQ(source.flags.front(), Qt::AltModifier);
}

TEST_F(TableFixture, CellMenusComeFromTheDelegateOnlyOverACell)
{
    MenuDelegate delegate;
    delegate.menu.addAction(QStringLiteral("Remove"));
    table->setTableDelegate(&delegate);
    const QPoint inCell = table->visualRect(model.index(1, 0)).center();
    QContextMenuEvent onCell(QContextMenuEvent::Mouse, inCell, table->viewport()->mapToGlobal(inCell));
    QApplication::sendEvent(table->viewport(), &onCell);
    EXPECT_EQ(delegate.askedFor, QPoint(0, 1));
    // The menu is open although sendEvent has returned, so the table must not wait for the menu to
    // close: doing so would hang the test here.
    EXPECT_TRUE(delegate.menu.isVisible());
    delegate.menu.hide();

    delegate.askedFor = {-9, -9};
    const QPoint belowRows(10, 250);
    QContextMenuEvent offCell(QContextMenuEvent::Mouse, belowRows, table->viewport()->mapToGlobal(belowRows));
    QApplication::sendEvent(table->viewport(), &offCell);
    EXPECT_EQ(delegate.askedFor, QPoint(-9, -9)) << "no row under the pointer: the delegate is not asked";
}
