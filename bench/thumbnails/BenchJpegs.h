#pragma once

// The benchmark's input: count photo-like JPEGs (4000 by 3000 unless told), made once into a
// folder and kept there for later runs.

#include <QSize>
#include <QString>
#include <QStringList>

// The files in folder, made (on all cores) when missing.
QStringList benchJpegs(const QString& folder, int count, QSize size = QSize(4000, 3000));
