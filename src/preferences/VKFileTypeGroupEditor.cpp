/*
 * Edits a group's name and types in the dialog's own widgets and copies them into the shared group
 * only when the dialog ends with OK. Files picked in a chooser pass through utisFromPaths, which
 * turns them into distinct types, and these become either a new group or further rows of the open
 * editor. The item model is the one record of the types being edited. OK and Cancel both go
 * through done(), whose finished signal leads to groupEditorSheetDidEnd, where the saving and the
 * completion happen.
 */
#include "preferences/VKFileTypeGroupEditor.h"

#include "filetypes/ZBFileType.h"
#include "filetypes/ZBFileTypeGroupManager.h"
#include "platform/paths/StandardFolders.h"
#include "platform/strings/StringTables.h"
#include "preferences/PreferenceSheets.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

const QString kServerStrings = QStringLiteral("ServerStrings");

QString editorText(const char* key)
{
    return StringTables::localizedString(QString::fromLatin1(key));
}

// A type that tells a file apart from no other: none, the plain data every file is, or a dynamic
// type made up for a file that has no extension to find it again by.
bool isUnrecognisedType(const QString& uti)
{
    if (uti.isEmpty() || uti == QLatin1String("public.data"))
        return true;
    // A dynamic type that still yields an extension is kept, since that extension can match other
    // files.
    return uti.startsWith(QLatin1String("dyn.")) && ZBFileType::fileExtensionForUTI(uti).isEmpty();
}

void showNoFileTypeAlert(QWidget* window)
{
    // The alert is opened without blocking, so utisFromPaths returns its list while the alert is
    // still on screen.
    auto* alert = new QMessageBox(window);
    alert->setIcon(QMessageBox::Warning);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(StringTables::localizedString(QStringLiteral("ZBNoFileTypeFound"), kServerStrings));
    alert->setInformativeText(StringTables::localizedString(QStringLiteral("ZBNoFileTypeFoundComments"), kServerStrings));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    PreferenceSheets::openSheet(alert);
}

QFileDialog* openTypesChooser(QWidget* window, PreferenceSheets::ChooserEnd didEnd)
{
    return PreferenceSheets::openChooser(window, editorText("VKAddFileTypesButton"), StandardFolders::home(),
                                         editorText("VKChooseFilesForTypes"), PreferenceSheets::Choose::Files,
                                         std::move(didEnd));
}

} // namespace

VKFileTypeGroupEditor* VKFileTypeGroupEditor::editFileTypeGroup(QWidget* window, const ZBFileTypeGroupRef& group,
                                                                Completion done)
{
    auto* editor = new VKFileTypeGroupEditor(window, group, std::move(done));
    PreferenceSheets::openSheet(editor);
    return editor;
}

QFileDialog* VKFileTypeGroupEditor::addFileTypeGroupAction(QWidget* window, Completion done)
{
    // The chooser is a child of window and goes away with it, so the plain pointer still holds
    // when the callback runs.
    return openTypesChooser(window, [window, done](int result, const QStringList& files) {
        addFileTypeSheetDidEnd(window, result, files, done);
    });
}

void VKFileTypeGroupEditor::addFileTypeSheetDidEnd(QWidget* window, int returnCode, const QStringList& files,
                                                   Completion done)
{
    if (returnCode != QDialog::Accepted) {
        if (done)
            done(false);
        return;
    }
    // The untitled name is a placeholder; the first type found below replaces it.
    auto group = std::make_shared<ZBFileTypeGroup>(
        true, StringTables::localizedString(QStringLiteral("ZBUntitledFileTypeGroup"), kServerStrings), false);
    for (const QString& uti : utisFromPaths(files, window)) {
        group->addUTI(uti);
        // Each turn overwrites the name, so types A, B and C leave the group named after C.
        group->setDisplayName(ZBFileType::displayNameForUTI(uti));
    }
    // Checked before the manager is touched, so files without a usable type leave no empty group
    // in the list.
    if (group->utiArray().isEmpty()) {
        if (done)
            done(false);
        return;
    }
    ZBFileTypeGroupManager& manager = ZBFileTypeGroupManager::instance();
    // The group is listed and saved before its editor opens. A Cancel there therefore keeps the
    // group, with the name and types given here, although the completion hears false.
    manager.addFileTypeGroup(group);
    manager.writeFileTypesPlist();
    editFileTypeGroup(window, group, std::move(done));
}

QStringList VKFileTypeGroupEditor::utisFromPaths(const QStringList& paths, QWidget* alertParent)
{
    QStringList utis;
    bool skipped = false;
    for (const QString& path : paths) {
        const QString uti = ZBFileType::utiForFile(path);
        if (isUnrecognisedType(uti)) {
            skipped = true;
            continue;
        }
        // The first file of a type sets its place: files of types A, B, A give A, B.
        if (!utis.contains(uti))
            utis.append(uti);
    }
    // Asked after the loop, so one alert covers any number of skipped files; a null parent means
    // skipping silently.
    if (skipped && alertParent)
        showNoFileTypeAlert(alertParent);
    return utis;
}

VKFileTypeGroupEditor::VKFileTypeGroupEditor(QWidget* window, const ZBFileTypeGroupRef& group, Completion done)
    : QDialog(window)
    , _group(group)
    , _done(std::move(done))
    , _titleField(new QLineEdit(this))
    , _utiController(new QStandardItemModel(0, 2, this))
    , _typesTable(new ZBEditableTableView(this))
    , _groupEditorAddFileTypeButton(new QPushButton(editorText("VKAddFileTypesButton"), this))
{
    // The dialog frees itself, so it has to live on the heap; the private constructor leaves
    // editFileTypeGroup as the way for callers to get one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(editorText("VKFileTypeGroupEditorTitle"));
    _utiController->setHorizontalHeaderLabels({editorText("VKFileTypeGroupKindColumn"), editorText("VKFileTypeGroupIdentifierColumn")});
    _typesTable->setModel(_utiController);
    // The data source base is private, so this conversion compiles only inside the class. It lets
    // the table hand deletions to tableViewDeleteSelected.
    _typesTable->setDataSource(this);
    _typesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _typesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    _typesTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _typesTable->verticalHeader()->hide();
    _typesTable->horizontalHeader()->setStretchLastSection(true);
    _typesTable->horizontalHeader()->resizeSection(0, 180);
    _typesTable->setShowGrid(false);
    _typesTable->setMinimumSize(440, 180);

    auto* form = new QFormLayout;
    form->addRow(editorText("VKFileTypeGroupNameLabel"), _titleField);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(StringTables::localizedString(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    buttons->addButton(editorText("VKCancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // Return should mean OK even after this button has had the focus.
    _groupEditorAddFileTypeButton->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &VKFileTypeGroupEditor::groupEditorOKAction);
    connect(buttons, &QDialogButtonBox::rejected, this, &VKFileTypeGroupEditor::groupEditorCancelAction);
    connect(_groupEditorAddFileTypeButton, &QPushButton::clicked, this, &VKFileTypeGroupEditor::addFileTypeToGroupBeingEditedAction);
    // finished also fires when Escape rejects the dialog, so every result code is handled in one
    // place.
    connect(this, &QDialog::finished, this, &VKFileTypeGroupEditor::groupEditorSheetDidEnd);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(editorText("VKFileTypeGroupTypesLabel"), this));
    layout->addWidget(_typesTable, 1);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(_groupEditorAddFileTypeButton);
    addRow->addStretch();
    layout->addLayout(addRow);
    layout->addSpacing(8);
    layout->addWidget(buttons);

    // Needs the field and the model built above. From here on the edits live in them, and the
    // group stays as it was until OK.
    setGroupTitleForEditing(group->displayName());
    setGroupUtiArrayForEditing(group->utiArray());
}

QString VKFileTypeGroupEditor::groupTitleForEditing() const
{
    return _titleField->text();
}

void VKFileTypeGroupEditor::setGroupTitleForEditing(const QString& title)
{
    _titleField->setText(title);
}

QStringList VKFileTypeGroupEditor::groupUtiArrayForEditing() const
{
    // Column 1 holds the identifiers and column 0 only their display names, so the list is read
    // back from column 1 in row order.
    QStringList utis;
    for (int row = 0; row < _utiController->rowCount(); ++row)
        utis.append(_utiController->item(row, 1)->text());
    return utis;
}

void VKFileTypeGroupEditor::setGroupUtiArrayForEditing(const QStringList& utis)
{
    // The old rows go first. utis is a list of its own, so a caller that built it from
    // groupUtiArrayForEditing loses nothing.
    _utiController->removeRows(0, _utiController->rowCount());
    for (const QString& uti : utis) {
        // The model is read back on each turn and so includes the rows just added: A, B, A gives
        // two rows.
        if (groupUtiArrayForEditing().contains(uti))
            continue;
        // A tree member stands for its type and every type under it, and is named so.
        _utiController->appendRow({new QStandardItem(ZBFileType::displayNameForUTI(uti)), new QStandardItem(uti)});
    }
}

QFileDialog* VKFileTypeGroupEditor::addFileTypeToGroupBeingEditedAction()
{
    return openTypesChooser(this, [this](int result, const QStringList& files) {
        if (result == QDialog::Accepted)
            addFileTypesFromFiles(files);
    });
}

void VKFileTypeGroupEditor::addFileTypesFromFiles(const QStringList& files)
{
    // The present types come first, so new ones land at the end and known ones are dropped by the
    // setter: A, B plus B, C gives A, B, C. All rows are rebuilt, which clears the selection.
    setGroupUtiArrayForEditing(groupUtiArrayForEditing() + utisFromPaths(files, this));
}

bool VKFileTypeGroupEditor::tableViewDeleteSelected(ZBEditableTableView* table)
{
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return false;
    QList<int> numbers;
    for (const QModelIndex& index : rows)
        numbers.append(index.row());
    // Removing from the bottom up keeps the remaining numbers right: with rows 1 and 3, taking 1
    // first would turn 3 into 2.
    std::sort(numbers.begin(), numbers.end(), std::greater<int>());
    for (int row : numbers)
        _utiController->removeRow(row);
    return true;
}

void VKFileTypeGroupEditor::groupEditorOKAction()
{
    // This is QDialog::done, not the stored completion; it ends the dialog and emits finished.
    done(QDialog::Accepted);
}

void VKFileTypeGroupEditor::groupEditorCancelAction()
{
    done(QDialog::Rejected);
}

void VKFileTypeGroupEditor::groupEditorSheetDidEnd(int returnCode)
{
    const bool ok = returnCode == QDialog::Accepted;
    if (ok) {
        // The group takes the edits before the manager is told and the list is written, so both
        // work with the new name and types.
        _group->setDisplayName(groupTitleForEditing());
        _group->setUtiArray(groupUtiArrayForEditing());
        ZBFileTypeGroupManager& manager = ZBFileTypeGroupManager::instance();
        manager.fileTypeGroupsArrayDidChange();
        // The user's edit outlives the session only when the list is saved.
        manager.writeFileTypesPlist();
    }
    // Comes last, so on OK the completion finds the group already changed and the write already
    // requested.
    if (_done)
        _done(ok);
}

#include "moc_VKFileTypeGroupEditor.cpp"
