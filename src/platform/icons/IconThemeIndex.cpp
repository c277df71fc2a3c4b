/*
 * Reads one icon theme from disk and measures how well its directories suit a wanted size.
 * IconThemeIndex::read() parses the first index.theme it finds into sections, turns the listed
 * subdirectories of scale 1 into IconThemeDirectory entries, and gathers their icon files from the
 * base folders. A file refers to its directory by index, through which a caller reaches
 * matchesSize() and sizeDistance() to choose between files of one name.
 */
#include "platform/icons/IconThemeIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdlib>

namespace {

using IniSections = QHash<QString, QHash<QString, QString>>;

// index.theme is a desktop-entry style file: [Section] headers and key=value lines.
IniSections readIni(const QString& path)
{
    IniSections sections;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return sections;
    QString section;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Splits at the first equals sign, so a value may hold more of them. A line with nothing
        // before the sign is dropped, and a repeated key keeps its last value.
        if (equals > 0)
            sections[section].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return sections;
}

QStringList splitList(const QString& value)
{
    QStringList items;
    for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!item.trimmed().isEmpty())
            items.append(item.trimmed());
    }
    return items;
}

// Absent keys fall back: Size=48 alone gives a minimum and maximum of 48, a threshold of 2 and the
// type Threshold. An unknown type also stays Threshold, and a value that is not a number reads as
// 0.
IconThemeDirectory directoryFrom(const QHash<QString, QString>& keys)
{
    IconThemeDirectory dir;
    dir.size = keys.value(QStringLiteral("Size")).toInt();
    dir.minSize = keys.value(QStringLiteral("MinSize"), QString::number(dir.size)).toInt();
    dir.maxSize = keys.value(QStringLiteral("MaxSize"), QString::number(dir.size)).toInt();
    dir.threshold = keys.value(QStringLiteral("Threshold"), QStringLiteral("2")).toInt();
    const QString type = keys.value(QStringLiteral("Type"), QStringLiteral("Threshold"));
    if (type == QLatin1String("Fixed"))
        dir.type = IconThemeDirectory::Type::Fixed;
    else if (type == QLatin1String("Scalable"))
        dir.type = IconThemeDirectory::Type::Scalable;
    return dir;
}

bool isIconFile(const QString& suffix)
{
    return suffix == QLatin1String("png") || suffix == QLatin1String("svg") || suffix == QLatin1String("xpm");
}

} // namespace

bool IconThemeDirectory::matchesSize(int wanted) const
{
    switch (type) {
    case Type::Fixed:
        return size == wanted;
    case Type::Scalable:
        return minSize <= wanted && wanted <= maxSize;
    case Type::Threshold:
        return size - threshold <= wanted && wanted <= size + threshold;
    }
    return false;
}

// Pixels from the nearest edge of the accepted range, 0 inside it: Scalable 16 to 256 asked for
// 300 gives 44, and size 48 with threshold 2 asked for 40 gives 46 - 40 = 6.
int IconThemeDirectory::sizeDistance(int wanted) const
{
    switch (type) {
    case Type::Fixed:
        return std::abs(size - wanted);
    case Type::Scalable:
        if (wanted < minSize)
            return minSize - wanted;
        return wanted > maxSize ? wanted - maxSize : 0;
    case Type::Threshold:
        if (wanted < size - threshold)
            return size - threshold - wanted;
        return wanted > size + threshold ? wanted - size - threshold : 0;
    }
    return 0;
}

IconThemeIndex IconThemeIndex::read(const QString& name, const QStringList& baseFolders)
{
    IconThemeIndex theme;
    theme.name = name;
    IniSections ini;
    for (const QString& base : baseFolders) {
        const QString indexPath = base + QLatin1Char('/') + name + QStringLiteral("/index.theme");
        if (QFileInfo::exists(indexPath)) {
            ini = readIni(indexPath);
            break;
        }
    }
    const auto header = ini.value(QStringLiteral("Icon Theme"));
    theme.parents = splitList(header.value(QStringLiteral("Inherits")));
    const QStringList subdirs = splitList(header.value(QStringLiteral("Directories")));
    for (const QString& subdir : subdirs) {
        const auto keys = ini.value(subdir);
        // Directories for high-density screens hold the same icons at another scale.
        if (keys.value(QStringLiteral("Scale"), QStringLiteral("1")) != QLatin1String("1"))
            continue;
        // Taken before the append, so it is the new entry's index; directories skipped above leave
        // no gap in the numbering.
        const int dirIndex = int(theme.directories.size());
        theme.directories.append(directoryFrom(keys));
        // Files are added in base folder order, which lets the earlier folder win when IconTheme
        // finds two equally good.
        for (const QString& base : baseFolders) {
            const QDir dir(base + QLatin1Char('/') + name + QLatin1Char('/') + subdir);
            if (!dir.exists())
                continue;
            for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name)) {
                // Only the last suffix is cut from the name, so a.b.svg is filed under a.b. The
                // suffix test is case-sensitive and passes over a.PNG.
                if (isIconFile(info.suffix()))
                    theme.files[info.completeBaseName()].append({dirIndex, info.filePath()});
            }
        }
    }
    return theme;
}
