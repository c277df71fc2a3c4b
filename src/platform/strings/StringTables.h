#pragma once

// The program's user texts, looked up by key in named string tables shipped in its resources
// (":/strings/<table>.strings", see StringsFile.h for the form): the default table "Localizable"
// for the application, "ServerStrings" for the query server, "QWTagEditorLocalizable" for the tag
// editor, "NonLocalized" for texts that are never translated.
//
// Every table is read once, on the first look-up of any, and kept for the life of the process. A table
// that is missing or has malformed entries is logged once. Callable from any thread.

#include <QString>

namespace StringTables {

inline constexpr char16_t kDefaultTable[] = u"Localizable";

// The text of key in table; the key itself when the table or the key is missing.
QString localizedString(const QString& key, const QString& table = QString::fromUtf16(kDefaultTable));

// The text of key in table; a null string when the table or the key is missing, for callers
// whose missing entries must show as nothing rather than as the key.
QString stringIfPresent(const QString& key, const QString& table);

} // namespace StringTables
