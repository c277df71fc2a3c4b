/*
 * Puts the kernel's prefix in front of a name on the way in and, on the way out, walks a raw name
 * list and cuts it off again.
 */
#include "platform/xattr/AttributeNames.h"

#include "platform/strings/TextFromBytes.h"

namespace ExtendedAttributes {

namespace {

constexpr char kUserPrefix[] = "user.";
constexpr qsizetype kUserPrefixLength = sizeof(kUserPrefix) - 1;

} // namespace

QByteArray systemName(const QString& name)
{
    return QByteArray(kUserPrefix) + name.toUtf8();
}

QStringList userNamesFromList(const QByteArray& raw)
{
    QStringList names;
    qsizetype start = 0;
    while (start < raw.size()) {
        qsizetype end = raw.indexOf('\0', start);
        if (end < 0)
            end = raw.size();
        const QByteArray entry = raw.mid(start, end - start);
        start = end + 1;
        // Strictly longer, so a bare "user." with nothing after it is dropped instead of being
        // listed as an empty name.
        if (entry.size() > kUserPrefixLength && entry.startsWith(kUserPrefix))
            names.append(TextFromBytes::fromUtf8(QByteArrayView(entry).sliced(kUserPrefixLength)));
    }
    return names;
}

} // namespace ExtendedAttributes
