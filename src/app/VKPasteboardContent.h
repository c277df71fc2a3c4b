#pragma once

// What a drop on a browser window, or a paste into its results, holds as a search: a colour, one
// folder, files, or an image. The kinds are tried in a fixed order, so a pasteboard that holds a
// colour is always a colour and one that holds files is files, even when an image could be made
// of it too. Only local files count; an image is read only when the drop happens, never while a
// drag passes over, and only up to the decoder's pixel bound. Main thread.

#include <QImage>
#include <QString>
#include <QStringList>

class QMimeData;

struct VKPasteboardContent {
    enum class Kind { None, Colour, Folder, Files, Image };

    Kind kind = Kind::None;
    int colourIndex = -1;   // the spot colour of a colour
    QString folder;         // the one folder
    QStringList paths;      // the files (or folders, when more than one)
    QImage image;           // the image, fitted into 128 by 128

    // Whether a drag of this data would be taken: a colour, image data or files of an image
    // format, or exactly one folder. Reads no image.
    static bool acceptsDrag(const QMimeData& data);
    // The content of a drop or paste; Kind::None when none of the kinds is there.
    static VKPasteboardContent read(const QMimeData& data);
};

// A colour-search template with its "xxxColorsxxx" replaced; empty for an empty template or colours.
QString colourSearchFromTemplate(const QString& templateURL, const QString& colours);
