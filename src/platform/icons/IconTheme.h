#pragma once

// Icons of the freedesktop icon themes (Adwaita over hicolor), found by icon name and size and
// decoded into QImage (SVG drawn at the asked size), so any thread may ask. A theme's index and
// file list are read once, on first use; answers are kept per name and size. Thread-safe.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QMimeType;

class IconTheme {
public:
    // baseFolders are searched in order for "<base>/<theme>/..." and, last, for unthemed
    // "<base>/<name>.png|svg|xpm" files.
    IconTheme(const QStringList& baseFolders, const QString& themeName);
    ~IconTheme();
    IconTheme(const IconTheme&) = delete;
    IconTheme& operator=(const IconTheme&) = delete;

    // The process-wide theme over the XDG data folders: Adwaita, then what it inherits, then
    // hicolor. Made once, never freed.
    static IconTheme& shared();
    // $XDG_DATA_HOME/icons, ~/.icons, $XDG_DATA_DIRS/icons (default /usr/local/share:/usr/share),
    // /usr/share/pixmaps.
    static QStringList defaultBaseFolders();

    // The file of the best icon of that name for a square of size pixels; empty when no theme
    // has it.
    QString lookupIcon(const QString& iconName, int size) const;
    // The first of the names that any theme has, drawn to fit size; null when none is found.
    QImage loadIcon(const QStringList& iconNames, QSize size) const;

    // Icon names for files of a MIME type, most specific first, ending with generic fallbacks.
    static QStringList iconNamesForMimeType(const QMimeType& type);
    // Icon names for the item at path (a folder, a file by its content type).
    static QStringList iconNamesForFile(const QString& path);

    // A PNG, XPM or SVG file decoded to fit size, keeping its shape; null when it cannot be read.
    static QImage renderFile(const QString& path, QSize size);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
