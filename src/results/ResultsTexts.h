#pragma once

// The results pane's texts from the default string table, with "%1" put in literally.

#include "foundation/NSStringRusksAdditions.h"
#include "platform/strings/StringTables.h"

inline QString resultsText(const char* key)
{
    return StringTables::localizedString(QString::fromLatin1(key));
}

inline QString resultsText(const char* key, const QString& one)
{
    return stringByReplacingLITERALOccurrencesOfString(resultsText(key), QStringLiteral("%1"), one);
}
