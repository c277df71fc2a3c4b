#pragma once

// The benchmark's input: count photo-like JPEGs (4000 by 3000 unless told), made once into a
// folder and kept there for later runs; and copies of them that carry a preview as a camera's do.

#include <QSize>
#include <QString>
#include <QStringList>

// The files in folder, made (on all cores) when missing.
QStringList benchJpegs(const QString& folder, int count, QSize size = QSize(4000, 3000));

// Copies of the photos into folder, each carrying a 160 by 120 EXIF thumbnail of itself as
// cameras write it (with the camera's make and model), made when missing. The main images are
// byte for byte the photos', so the two sets differ only by that metadata.
QStringList benchCameraJpegs(const QString& folder, const QStringList& photos);
