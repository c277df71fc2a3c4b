#pragma once

// One shared value per distinct repeated text or text list (types, kinds, type trees, tags,
// keywords), so each is normalised and folded once and every item holding it shares its block.
// Process-wide, never destroyed, interned texts are never dropped. Thread-safe.

#include "platform/mdindex/query/MDValue.h"

#include <QString>
#include <QStringList>

namespace MDTextInterner {

MDValue text(const QString& text);
MDValue textList(const QStringList& texts);

} // namespace MDTextInterner
