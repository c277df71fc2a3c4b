#pragma once

// The Image Applications table's rows: the "VKImageApplications" default, kept in step with it
// both ways (an edit writes the default; a change of the default, from here or elsewhere, resets
// the rows). Each row shows the application's name and icon, or the entry itself when the
// application is not installed.
//
// Drags and drops: rows dragged inside the table carry their row numbers under the private type
// "VKMovedRowsPboardType" and move above the row they are dropped on; desktop entries dropped
// from the file manager are added when the first one is an application file. Main thread only.

#include <QAbstractListModel>
#include <QIcon>
#include <QList>

class VKImageApplicationsModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr char kMovedRowsType[] = "VKMovedRowsPboardType";

    explicit VKImageApplicationsModel(QObject* parent = nullptr);

    // The stored entry of the row.
    QString entryAt(int row) const { return entries.value(row); }

    // tableViewDeleteSelected: removes the rows; false when none was listed.
    bool removeEntries(QList<int> rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    // tableView:validateDrop:...: rows of this table anywhere; files only when the first one is
    // an application file.
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // tableView:acceptDrop:...: moves the dragged rows (then announces their new rows) or adds
    // the dropped applications; true when something changed.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    // The rows that a move left the dragged entries in, to be selected.
    void rowsMovedTo(const QList<int>& rows);

private:
    void reloadFromDefaults();

    QStringList entries;
    // Per row: the name and icon shown, read once per reset.
    QStringList names;
    QList<QIcon> icons;
};
