/*
 * Looks a key up in one of two string tables and fills in its placeholders. The null a lookup
 * gives for a missing key is turned into an empty string first.
 */
#include "tageditor/TagEditorTexts.h"

#include "foundation/TextUtils.h"
#include "platform/strings/StringTables.h"

namespace {

QString filledIn(const QString& text, const QStringList& values)
{
    // Without values the text comes back as it is, with any "%1" still in it.
    return values.isEmpty() ? text : ReplacePlaceholders(text, values);
}

} // namespace

namespace TagEditorTexts {

QString tagEditorText(const QString& key, const QStringList& values)
{
    const QString text = StringTables::stringIfPresent(key, QStringLiteral("QWTagEditorLocalizable"));
    return filledIn(text.isNull() ? QStringLiteral("") : text, values);
}

QString mainText(const QString& key, const QStringList& values)
{
    const QString text = StringTables::stringIfPresent(key, QString::fromUtf16(StringTables::kDefaultTable));
    return filledIn(text.isNull() ? QStringLiteral("") : text, values);
}

} // namespace TagEditorTexts
