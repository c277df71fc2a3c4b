/*
 * Sets up a file dialog for the kind of choice and opens it without blocking, so the answer
 * arrives later, through the callback tied to the dialog's finished signal.
 */
#include "preferences/PreferenceSheets.h"

#include <QAbstractItemView>

namespace PreferenceSheets {

QFileDialog* openChooser(QWidget* window, const QString& title, const QString& startFolder, const QString& prompt,
                         Choose what, ChooserEnd didEnd)
{
    auto* chooser = new QFileDialog(window, title, startFolder);
    // The returned pointer is good only until the dialog closes.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(what == Choose::Files ? QFileDialog::ExistingFiles : QFileDialog::Directory);
    chooser->setLabelText(QFileDialog::Accept, prompt);
    if (what == Choose::SeveralFolders) {
        // The chooser's own views pick one folder at a time; its views (not a platform dialog)
        // take several when their selection is widened.
        chooser->setOption(QFileDialog::DontUseNativeDialog);
        chooser->setOption(QFileDialog::ShowDirsOnly);
        // These views belong to Qt's own dialog, so that option has to be set before they are
        // looked up by their object names.
        for (QAbstractItemView* view : chooser->findChildren<QAbstractItemView*>(QStringLiteral("listView"))
                 + chooser->findChildren<QAbstractItemView*>(QStringLiteral("treeView")))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    // A cancel is reported too, with an empty list, so the caller can finish its work either way.
    QObject::connect(chooser, &QFileDialog::finished, chooser, [chooser, didEnd](int result) {
        didEnd(result, result == QDialog::Accepted ? chooser->selectedFiles() : QStringList());
    });
    openSheet(chooser);
    return chooser;
}

void openSheet(QDialog* dialog)
{
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

} // namespace PreferenceSheets
