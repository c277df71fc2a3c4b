#pragma once

// One shared MDTextForms per distinct repeated text (types, kinds, type trees, tags, keywords),
// so each is normalised and folded once and its characters are shared by every item holding it.
// Process-wide, never destroyed, interned texts are never dropped. Thread-safe.

#include "platform/mdindex/query/MDValue.h"

#include <QString>
#include <QStringList>

namespace MDTextInterner {

MDTextForms forms(const QString& text);
QList<MDTextForms> forms(const QStringList& texts);
MDValue text(const QString& text);
MDValue textList(const QStringList& texts);

} // namespace MDTextInterner
