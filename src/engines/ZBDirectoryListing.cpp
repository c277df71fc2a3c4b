/*
 * Lists a folder through a block reader, falling back to QDir for the whole listing when the first
 * block fails; both routes fill the same entries, which are then decoded into names and optional
 * types.
 */
#include "engines/ZBDirectoryListing.h"

#include "platform/strings/TextFromBytes.h"

#include <QDir>
#include <QFile>

namespace {

QStringList fallbackListing(const QString& path)
{
    // Hidden and System keep dot files and broken links listed; the "._" names that QDir lets
    // through are dropped afterwards.
    QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::Unsorted);
    names.removeIf([](const QString& name) { return name.startsWith(u"._"); });
    return names;
}

} // namespace

ZBDirectoryReader::ZBDirectoryReader(const QString& path, ZBDirectoryEntries& into)
    : _into(into), _reader(path, into, FolderNames::WithoutAppleDouble)
{
    if (!_reader.readBlock())
        fallback(path);
}

void ZBDirectoryReader::fallback(const QString& path)
{
    // Dropping the folder makes fd() answer -1, so later status reads go by path.
    _reader.takeFolder();
    _into.clear();
    _into.fromFallback = true;
    for (const QString& name : fallbackListing(path))
        _into.append(QFile::encodeName(name));
}

void ZBDirectoryListing::entriesAtPath(const QString& path, ZBDirectoryEntries& into, ZBOpenFolder* folder)
{
    ZBDirectoryReader reader(path, into);
    reader.readAll();
    // Taken only after readAll, which still reads from it.
    if (folder)
        *folder = reader.takeFolder();
}

QStringList ZBDirectoryListing::directoryContentsAtPath(const QString& path, QList<uint8_t>* types,
                                                        ZBOpenFolder* folder)
{
    if (types)
        types->clear();
    ZBDirectoryEntries listing;
    entriesAtPath(path, listing, folder);
    QStringList names;
    names.reserve(qsizetype(listing.entries.size()));
    // The size counts bytes, not characters: a precomposed "é.jpg" has 6 for 5 characters.
    for (const ZBDirectoryEntries::Entry& entry : listing.entries)
        names.append(TextFromBytes::fromUtf8(QByteArrayView(listing.name(entry), qsizetype(entry.size))));
    // Types thus number either as many as the names or none, so check before indexing.
    if (types && !listing.fromFallback) {
        types->reserve(qsizetype(listing.entries.size()));
        for (const ZBDirectoryEntries::Entry& entry : listing.entries)
            types->append(entry.type);
    }
    return names;
}
