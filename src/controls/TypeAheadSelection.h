#pragma once

// Selecting a row by typing the start of its label. One component serves every editable table of
// the process and is attached to whichever table the user types in. Typed characters gather into
// a prefix until typing pauses for a second; each character selects the first row after the row
// that was selected when the prefix began (wrapping to the start) whose label begins with the
// prefix, case ignored. Main thread only.

#include <QPointer>
#include <QString>

#include <functional>

class ZBEditableTableView;

class TypeAheadSelection {
public:
    static constexpr qint64 kPauseMilliseconds = 1000;
    using Clock = std::function<qint64()>;  // milliseconds, monotonic

    static TypeAheadSelection& shared();

    // Tests pass their own clock; a null clock restores the steady clock.
    void setClock(Clock clock);

    ZBEditableTableView* attachedTable() const { return table; }
    // Attaching starts a new prefix.
    void attach(ZBEditableTableView* table);
    bool isPrefixInProgress() const;
    QString prefix() const { return typed; }
    void processCharacter(QChar character);

private:
    TypeAheadSelection();
    qint64 now() const;

    QPointer<ZBEditableTableView> table;
    Clock clock;
    QString typed;
    qint64 lastKeyTime = 0;
    int anchorRow = -1;
};
