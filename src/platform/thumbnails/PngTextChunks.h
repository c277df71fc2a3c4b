#pragma once

// PNG text chunks, written as plain tEXt (which the thumbnail cache's readers expect; Qt's encoder
// would compress long values) and read straight from the bytes (Qt's reader splits keys at ':',
// which breaks "Thumb::URI" before the image is decoded). Any thread.

#include <QByteArray>
#include <QHash>
#include <QSize>
#include <QList>
#include <QPair>

// The PNG with one tEXt chunk per (key, Latin-1 value) inserted right after its header chunk;
// empty when png is not a PNG, or a key is empty, longer than 79 bytes or holds a NUL.
QByteArray withTextChunks(const QByteArray& png, const QList<QPair<QByteArray, QByteArray>>& texts);

// The keys and values of the tEXt, zTXt and iTXt chunks before the image data; empty when png is
// not a PNG. Damaged chunks end the scan.
QHash<QByteArray, QByteArray> readTextChunks(const QByteArray& png);
// The pixel size in the header chunk; invalid when png is not a PNG.
QSize pngSize(const QByteArray& png);
