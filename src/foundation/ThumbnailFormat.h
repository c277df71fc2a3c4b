#pragma once

// The format a window asks its wheel's thumbnails in, by the file's extension: JPEG for a JPEG
// photograph, the cache's own format for any other. The server renders a new search's first
// thumbnails ahead in the format the window will ask for, so both read this one rule.

#include <QStringView>

inline bool thumbnailAskedAsJPEG(QStringView extension)
{
    return extension == u"jpg" || extension == u"JPG";
}
