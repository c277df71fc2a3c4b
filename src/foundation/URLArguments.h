#pragma once

// The argument grammar of query URLs: "name=value" pieces joined by "&", values percent-escaped
// UTF-8. A piece without exactly one "=" is no argument and is skipped. Shared by the query
// server and the web pages it serves, which must read a query the same way.

#include "foundation/NSStringRusksAdditions.h"

#include <QString>
#include <QStringView>

#include <optional>

// Calls fn(name, rawValue) for every piece that is an argument, in order, until fn returns false.
template <typename Fn>
void forEachURLArgument(const QString& query, Fn fn)
{
    for (QStringView piece : QStringView(query).split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0 || piece.indexOf(u'=', equals + 1) >= 0)
            continue;
        if (!fn(piece.left(equals), piece.sliced(equals + 1)))
            return;
    }
}

// The raw (still escaped) text of the first argument called name, or nothing.
inline std::optional<QStringView> rawURLArgument(QStringView name, const QString& query)
{
    std::optional<QStringView> found;
    forEachURLArgument(query, [&](QStringView argName, QStringView raw) {
        if (argName != name)
            return true;
        found = raw;
        return false;
    });
    return found;
}

// The unescaped value of the first argument called name; a null string when there is none or its
// escapes are broken.
inline QString urlArgumentValue(QStringView name, const QString& query)
{
    const std::optional<QStringView> raw = rawURLArgument(name, query);
    return raw ? stringByReplacingPercentEscapesURLArgument(*raw).value_or(QString()) : QString();
}
