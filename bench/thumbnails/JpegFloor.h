#pragma once

// The floor of any JPEG thumbnailer: libjpeg-turbo asked directly for a 1/8-scale decode of the
// file, with nothing else done. Any thread.

#include <QSize>
#include <QString>

// The decoded size, or an invalid size when the file cannot be decoded.
QSize decodeEighthScale(const QString& path);
