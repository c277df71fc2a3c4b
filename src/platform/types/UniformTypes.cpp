/*
 * Answers questions about type identifiers from the declared table first, and falls back on
 * dynamic identifiers and Qt's MIME database for what the table lacks. Tags go in through the
 * preferredTypeFor functions and come out through preferredExtension() and preferredMimeType().
 * The functions hold no state of their own; they share the single TypeTable instance, whose index
 * of -1 means undeclared.
 */
#include "platform/types/UniformTypes.h"

#include "platform/types/DynamicTypes.h"
#include "platform/types/TypeTable.h"
#include "platform/types/UniformTypeConstants.h"

#include <QMimeDatabase>

using UniformTypesPrivate::TypeTable;

namespace {

const QString& identifierAt(int index)
{
    // The reference stays valid because the table is never freed; index must come from the table.
    return TypeTable::instance().record(index).identifier;
}

// The MIME database's entry for a dynamic type's tag, or an invalid entry.
QMimeType mimeTypeBehind(const QString& dynamicType)
{
    const QMimeDatabase db;
    const QString mime = DynamicTypes::mimeTypeOf(dynamicType);
    if (!mime.isEmpty())
        return db.mimeTypeForName(mime);
    const QString extension = DynamicTypes::extensionOf(dynamicType);
    if (extension.isEmpty())
        return QMimeType();
    // Only the name is matched, so no such file need exist: extension "txt" is looked up as
    // "x.txt". The default type means that nothing matched, hence the invalid entry.
    const QMimeType guess = db.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    return guess.isDefault() ? QMimeType() : guess;
}

} // namespace

bool UniformTypes::isDeclared(const QString& type)
{
    return TypeTable::instance().indexOf(type) >= 0;
}

bool UniformTypes::isDynamic(const QString& type)
{
    return DynamicTypes::isDynamic(type);
}

bool UniformTypes::conformsTo(const QString& type, const QString& parent)
{
    if (type.isEmpty() || parent.isEmpty())
        return false;
    // Tested before the table, so that an undeclared type still conforms to itself.
    if (type.compare(parent, Qt::CaseInsensitive) == 0)
        return true;
    const TypeTable& table = TypeTable::instance();
    const int p = table.indexOf(parent);
    if (p < 0)
        return false;
    const int t = table.indexOf(type);
    if (t >= 0)
        return table.conforms(t, p);
    if (!isDynamic(type))
        return false;
    return parent.compare(kUTTypeData, Qt::CaseInsensitive) == 0
        || parent.compare(kUTTypeItem, Qt::CaseInsensitive) == 0;
}

QStringList UniformTypes::typesForExtension(const QString& extension, const QString& conformingTo)
{
    QStringList out;
    if (extension.isEmpty())
        return out;
    const TypeTable& table = TypeTable::instance();
    const int ancestor = conformingTo.isEmpty() ? -1 : table.indexOf(conformingTo);
    // An ancestor of -1 means no restriction in the loop below, so an undeclared conformingTo has
    // to be stopped here.
    if (!conformingTo.isEmpty() && ancestor < 0)
        return out;
    for (int t : table.typesForExtension(extension)) {
        if (ancestor < 0 || table.conforms(t, ancestor))
            out.append(identifierAt(t));
    }
    return out;
}

QString UniformTypes::preferredTypeForExtension(const QString& extension, const QString& conformingTo)
{
    if (extension.isEmpty())
        return QString();
    const TypeTable& table = TypeTable::instance();
    const int ancestor = conformingTo.isEmpty() ? -1 : table.indexOf(conformingTo);
    for (int t : table.typesForExtension(extension)) {
        if (ancestor < 0 || table.conforms(t, ancestor))
            return identifierAt(t);
    }
    // Also reached when declared types claim the extension but none passes the filter.
    return DynamicTypes::forExtension(extension);
}

QString UniformTypes::preferredTypeForMimeType(const QString& mimeType)
{
    if (mimeType.isEmpty())
        return QString();
    const TypeTable& table = TypeTable::instance();
    // A direct claim wins without asking the MIME database.
    const QList<int>& direct = table.typesForMimeType(mimeType);
    if (!direct.isEmpty())
        return identifierAt(direct.first());
    const QMimeType known = QMimeDatabase().mimeTypeForName(mimeType);
    if (known.isValid()) {
        // Names first, then ancestors nearest first: "text/x-python" is plain text before it is data.
        QStringList candidates{known.name()};
        candidates += known.aliases();
        candidates += known.allAncestors();
        for (const QString& candidate : std::as_const(candidates)) {
            // This generic type is an ancestor of most others, so a declared type claiming it
            // would swallow formats that should get a dynamic identifier. Asked for by name, it is
            // still found by the direct lookup above.
            if (candidate == QLatin1String("application/octet-stream"))
                continue;
            const QList<int>& found = table.typesForMimeType(candidate);
            if (!found.isEmpty())
                return identifierAt(found.first());
        }
    }
    return DynamicTypes::forMimeType(mimeType);
}

QString UniformTypes::preferredExtension(const QString& type)
{
    const int t = TypeTable::instance().indexOf(type);
    if (t >= 0) {
        const QStringList& extensions = TypeTable::instance().record(t).extensions;
        // A declared type without extensions ends here with null; the dynamic decoding below is
        // for undeclared types only.
        return extensions.isEmpty() ? QString() : extensions.first();
    }
    return DynamicTypes::extensionOf(type);
}

QString UniformTypes::preferredMimeType(const QString& type)
{
    const int t = TypeTable::instance().indexOf(type);
    if (t >= 0) {
        const QStringList& mimeTypes = TypeTable::instance().record(t).mimeTypes;
        return mimeTypes.isEmpty() ? QString() : mimeTypes.first();
    }
    // Null unless the identifier was made from a MIME type; one made from an extension carries the
    // other tag letter.
    return DynamicTypes::mimeTypeOf(type);
}

QString UniformTypes::description(const QString& type)
{
    const int t = TypeTable::instance().indexOf(type);
    // A declared type's text is returned even when empty, and kindOfFile() then turns to the
    // file's content.
    if (t >= 0)
        return TypeTable::instance().record(t).description;
    if (!isDynamic(type))
        return QString();
    const QMimeType mime = mimeTypeBehind(type);
    return mime.isValid() ? mime.comment() : QString();
}
