// Names shown for types, tree types and the pseudo types of searches.

#include "filetypes/ZBFileType.h"

#include "foundation/TextUtils.h"
#include "platform/strings/StringTables.h"
#include "platform/types/UniformTypes.h"

#include <atomic>

namespace {

// The text of key in the query server's table; the key itself when it has none.
QString serverString(const QString& key)
{
    return StringTables::localizedString(key, QStringLiteral("ServerStrings"));
}

// The number the next type without any name gets. Types are named on many threads at once; each
// must get a number of its own.
std::atomic<int> count{1};

QString stripPrefixes(QString s)
{
    s.remove(kUTITreePrefix);
    s.remove(kExtensionSearchPrefix);
    s.remove(kKindSearchPrefix);
    return s;
}

} // namespace

QString ZBFileType::displayNameForUTI(const QString& uti)
{
    const QString s = stripPrefixes(uti);
    const QString translated = serverString(s);
    if (translated != s)
        return translated;

    if (s.startsWith(QLatin1String("com.")) && s.endsWith(QLatin1String(".raw-image"))) {
        QString maker = s;
        maker.remove(QLatin1String("com."));
        maker.remove(QLatin1String(".raw-image"));
        return maker + QLatin1String(" Raw");
    }

    const QString description = UniformTypes::description(s);
    if (!description.isEmpty() && description.size() < 16)
        return description;
    if (!UniformTypes::isDynamic(s))
        return s;

    const QString extension = UniformTypes::preferredExtension(s);
    if (!extension.isEmpty()) {
        const QString key = QStringLiteral("ZBTranslationForExtension: ") + extension.toLower();
        const QString forExtension = serverString(key);
        if (forExtension != key)
            return forExtension;
        return ReplaceAllOccurrences(serverString(QStringLiteral("ZBExtensionTypeTemplate")),
                                     QStringLiteral("%1"), extension);
    }
    const int number = count.fetch_add(1, std::memory_order_relaxed);
    return serverString(QStringLiteral("ZBUnknownUTITagTemplate")) + IntToString(number);
}
