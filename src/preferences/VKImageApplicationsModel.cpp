/*
 * Serves the stored application entries to an item view, with a name and an icon for each row.
 * Edits made here never change the rows directly: they write a changed copy of the list to the
 * user defaults, and the observer set up by the constructor reloads the rows from there. A drag
 * carries row numbers that a drop turns into a reordered list, while dropped files are handed to
 * addImageApplication(). The three per-row lists are filled together, so one row number indexes
 * them all.
 */
#include "preferences/VKImageApplicationsModel.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/icons/IconTheme.h"
#include "preferences/PreferenceLists.h"
#include "preferences/VKImageApplications.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

namespace {

constexpr int kApplicationIconSize = 32;

// The entry's icon, or the generic one of a program when it has none or is not installed, so the
// names stand in one column.
QIcon applicationIcon(const QString& iconName)
{
    // 32 * 2 in each direction: the image is rendered at 64 by 64 pixels.
    const QSize size(kApplicationIconSize * 2, kApplicationIconSize * 2);
    const QStringList genericNames{QStringLiteral("application-x-executable")};
    // An entry's icon is a theme name or, less often, the path of an image file.
    QImage image = iconName.startsWith(QLatin1Char('/')) ? IconTheme::renderFile(iconName, size)
                                                         : IconTheme::shared().loadIcon(QStringList{iconName} + genericNames, size);
    // Needed above all for an icon given as a path: that branch has no generic name to fall back
    // on when the file cannot be rendered.
    if (image.isNull())
        image = IconTheme::shared().loadIcon(genericNames, size);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// Reads back the QList<int> that mimeData() wrote. Missing or truncated bytes leave the stream in
// an error state and give an empty list, which dropMimeData() then treats as no move.
QList<int> rowsFromMimeData(const QMimeData* data)
{
    QByteArray bytes = data->data(QLatin1String(VKImageApplicationsModel::kMovedRowsType));
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    QList<int> rows;
    stream >> rows;
    return stream.status() == QDataStream::Ok ? rows : QList<int>();
}

// Keeps the order of the URLs, because canDropMimeData() judges a drop by the first local file; a
// web address among them is skipped.
QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

} // namespace

VKImageApplicationsModel::VKImageApplicationsModel(QObject* parent)
    : QAbstractListModel(parent)
{
    reloadFromDefaults();
    // Edits depend on this observer to become visible, since removeEntries() and dropMimeData()
    // write only the default.
    UserDefaults::standardUserDefaults().addObserver(
        VKImageApplications::kImageApplicationsKey, [this](const QString&) { reloadFromDefaults(); }, this);
}

// Refills the lists between beginResetModel() and endResetModel(), so a view does not read them
// while their lengths differ. A reset also clears a view's selection, so the rows to select after
// a move have to be announced separately.
void VKImageApplicationsModel::reloadFromDefaults()
{
    beginResetModel();
    entries = VKImageApplications::storedEntries();
    names.clear();
    icons.clear();
    for (const QString& entry : std::as_const(entries)) {
        const std::optional<DesktopEntry> application = VKImageApplications::applicationForEntry(entry);
        // An application that is not found shows its raw entry, and its empty icon name leads to
        // the generic icon.
        names.append(application ? application->name : entry);
        icons.append(applicationIcon(application ? application->icon : QString()));
    }
    endResetModel();
}

bool VKImageApplicationsModel::removeEntries(QList<int> rows)
{
    // Works on a copy: changing entries itself would leave names and icons out of step until the
    // next reset.
    QStringList kept = entries;
    if (!PreferenceLists::removeRows(kept, std::move(rows)))
        return false;
    VKImageApplications::setStoredEntries(kept);
    return true;
}

int VKImageApplicationsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of this flat list and has no children, so it must report 0.
    return parent.isValid() ? 0 : int(entries.size());
}

QVariant VKImageApplicationsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= entries.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return names.at(index.row());
    case Qt::DecorationRole:
        return icons.at(index.row());
    case Qt::ToolTipRole:
        return entries.at(index.row());
    default:
        return QVariant();
    }
}

Qt::ItemFlags VKImageApplicationsModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the area outside the rows; without this flag nothing could be
    // dropped between rows or below the last one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList VKImageApplicationsModel::mimeTypes() const
{
    return {QLatin1String(kMovedRowsType), QStringLiteral("text/uri-list")};
}

QMimeData* VKImageApplicationsModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes) {
        // A selection may hold several indexes of one row; each row is written once.
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    }
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << rows;
    auto* data = new QMimeData;
    data->setData(QLatin1String(kMovedRowsType), bytes);
    return data;
}

bool VKImageApplicationsModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    if (data->hasFormat(QLatin1String(kMovedRowsType)))
        return true;
    const QStringList files = localFiles(data);
    return !files.isEmpty() && VKImageApplications::isApplicationFile(files.first());
}

bool VKImageApplicationsModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                            const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // Row numbers win over files when both are present. With five entries, a drop on the third row
    // gives target 2, one in the gap just below it has an invalid parent and row 3, and one on the
    // empty area has row -1 and gives 5.
    if (data->hasFormat(QLatin1String(kMovedRowsType))) {
        // Dropped on a row: above it; between rows: at row; on the empty part of the table: last.
        const int target = parent.isValid() ? parent.row() : (row < 0 ? int(entries.size()) : row);
        QStringList moved = entries;
        const QList<int> newRows =
            VKImageApplications::moveObjectsInArrangedObjectsFromIndexes(moved, rowsFromMimeData(data), target);
        if (newRows.isEmpty())
            return false;
        // The write precedes the signal because the new row numbers refer to the reordered list.
        // After a move the view also asks the model to remove the dragged rows; removeRows() is
        // not overridden, so that request changes nothing.
        VKImageApplications::setStoredEntries(moved);
        emit rowsMovedTo(newRows);
        return true;
    }
    bool added = false;
    // Only the first file was checked before, so addImageApplication() turns down the unsuitable
    // ones here. The |= calls it for each file, even after one was added.
    for (const QString& file : localFiles(data))
        added |= VKImageApplications::addImageApplication(file);
    return added;
}

#include "moc_VKImageApplicationsModel.cpp"
