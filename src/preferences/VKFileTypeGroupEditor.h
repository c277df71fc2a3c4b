#pragma once

// The editor of a file-type group (a named set of type identifiers offered as one file kind), a
// sheet hung window-modal on a window: the name and the types being edited, types added from
// chosen files, OK and Cancel. OK gives the group the edited name and types, tells the groups'
// observers and saves the list; Cancel changes nothing. A new group can be made from the types of
// chosen files, listed, and opened in the editor at once.
//
// Each sheet deletes itself when it ends. Main thread only.

#include "controls/ZBEditableTableView.h"
#include "filetypes/ZBFileTypeGroup.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QFileDialog;
class QLineEdit;
class QPushButton;
class QStandardItemModel;

class VKFileTypeGroupEditor : public QDialog, private ZBEditableTableViewDataSource {
    Q_OBJECT
public:
    // Called once the sheet ends: true for OK.
    using Completion = std::function<void(bool ok)>;

    // editFileTypeGroup: the editor on group, hung on window.
    static VKFileTypeGroupEditor* editFileTypeGroup(QWidget* window, const ZBFileTypeGroupRef& group,
                                                    Completion done = {});
    // addFileTypeGroupAction: a chooser of files hung on window; see addFileTypeSheetDidEnd.
    static QFileDialog* addFileTypeGroupAction(QWidget* window, Completion done = {});
    // On OK, a switched-on group of the chosen files' types, named after the last type, is listed
    // and opened in the editor (done is called when that ends); without a type, nothing is made
    // and done hears false.
    static void addFileTypeSheetDidEnd(QWidget* window, int returnCode, const QStringList& files, Completion done);
    // The types of the files, in order, without repeats; files whose type cannot be told apart
    // are left out, and then an alert hung on alertParent (when given) says so.
    static QStringList utisFromPaths(const QStringList& paths, QWidget* alertParent = nullptr);

    ZBFileTypeGroupRef group() const { return _group; }
    QString groupTitleForEditing() const;
    void setGroupTitleForEditing(const QString& title);
    QStringList groupUtiArrayForEditing() const;
    void setGroupUtiArrayForEditing(const QStringList& utis);

    // A chooser of files hung on the editor; their types join the edited types.
    QFileDialog* addFileTypeToGroupBeingEditedAction();
    void addFileTypesFromFiles(const QStringList& files);
    void groupEditorOKAction();
    void groupEditorCancelAction();

    QLineEdit* titleField() const { return _titleField; }
    ZBEditableTableView* typesTable() const { return _typesTable; }
    QPushButton* addFileTypeButton() const { return _groupEditorAddFileTypeButton; }

private:
    VKFileTypeGroupEditor(QWidget* window, const ZBFileTypeGroupRef& group, Completion done);
    void groupEditorSheetDidEnd(int returnCode);
    bool tableViewDeleteSelected(ZBEditableTableView* table) override;

    ZBFileTypeGroupRef _group;
    Completion _done;
    QLineEdit* _titleField;
    QStandardItemModel* _utiController;
    ZBEditableTableView* _typesTable;
    QPushButton* _groupEditorAddFileTypeButton;
};
