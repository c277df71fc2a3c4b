#pragma once

// The benchmark's input: count photo-like 4000 by 3000 JPEGs, made once into a folder and kept
// there for later runs.

#include <QString>
#include <QStringList>

// The files in folder, made (on all cores) when missing.
QStringList benchJpegs(const QString& folder, int count);
