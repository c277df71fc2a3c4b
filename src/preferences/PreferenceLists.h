#pragma once

// Helpers shared by the lists the preferences keep in the defaults (image applications, folders
// the index leaves out): paths stored with "~" and rows removed by number. Pure; any thread.

#include <QList>
#include <QString>
#include <QStringList>

namespace PreferenceLists {

// Whether stored holds path (with or without "~") in either form.
bool holdsPathInEitherForm(const QStringList& stored, const QString& path);

// Removes the entries at rows (any order; rows outside the list ignored); true when one was.
bool removeRows(QStringList& list, QList<int> rows);

} // namespace PreferenceLists
