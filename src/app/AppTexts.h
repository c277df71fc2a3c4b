#pragma once

// A text of the application's own string table, by its key (the key itself when the table lacks it).

#include "platform/strings/StringTables.h"

inline QString appText(const char* key)
{
    return StringTables::localizedString(QString::fromLatin1(key));
}
