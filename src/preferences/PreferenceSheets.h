#pragma once

// The sheets the preferences and their editors hang on a window: file and folder choosers and
// alerts, each window-modal (open(), never exec()) and deleted once it ends. Main thread only.

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <functional>

namespace PreferenceSheets {

enum class Choose { Files, Folders, SeveralFolders };

// Called once the chooser ends with its result code and the chosen paths (none unless accepted).
using ChooserEnd = std::function<void(int returnCode, const QStringList& paths)>;

// A chooser of existing files (several at once) or of folders, hung on window and open. The
// callback runs while the chooser still exists, so it may read more from it.
QFileDialog* openChooser(QWidget* window, const QString& title, const QString& startFolder, const QString& prompt,
                         Choose what, ChooserEnd didEnd);

// Hangs the dialog window-modal on its parent and opens it.
void openSheet(QDialog* dialog);

} // namespace PreferenceSheets
