#pragma once

// The theme icon of a type identifier: the names to look for, most specific first, and the icon
// drawn from the first name the theme has. Any thread.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace TypeIcons {

// A folder, then the type's MIME type, its extension's MIME type, and last a generic document by
// what the type conforms to.
QStringList iconNames(const QString& uti);

// The icon of the shared theme for the type, drawn to fit size; null when no theme has any of
// its names.
QImage icon(const QString& uti, QSize size);

} // namespace TypeIcons
