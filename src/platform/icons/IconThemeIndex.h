#pragma once

// One icon theme read from disk: its parents, its size directories from index.theme, and every
// icon file it holds by icon name. Private to the icon layer.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct IconThemeDirectory {
    enum class Type { Fixed, Scalable, Threshold };
    int size = 0;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    Type type = Type::Threshold;

    bool matchesSize(int wanted) const;
    int sizeDistance(int wanted) const;
};

struct IconThemeFile {
    int directory = 0;  // index into IconThemeIndex::directories
    QString path;
};

struct IconThemeIndex {
    QString name;
    QStringList parents;
    QList<IconThemeDirectory> directories;
    QHash<QString, QList<IconThemeFile>> files;  // icon name -> its files in every size

    // Reads "<base>/<name>/index.theme" from the first base that has it, then lists the files
    // of its directories in every base. Empty (no directories) when no base has the theme.
    static IconThemeIndex read(const QString& name, const QStringList& baseFolders);
};
